/*
 * Assembles scene parts that need no front end and steps them by hand. The constructor hooks the
 * root's objects to a manual clock that reads FTime, creates the particle managers on that clock
 * and lists the parts in FParts by raw pointer. Advance then moves only the parts the world really
 * uses.
 */
#include "world/DVScene.h"

#include "engine/base/Cadencer.h"
#include "engine/particles/ParticleManagers.h"
#include "engine/scene/MaterialLibrary.h"
#include "engine/scene/SceneObject.h"
#include "voice/PlaybackChannels.h"

namespace {

// Progresses the roots' objects (debris, sound cubes, airplane visuals) when no scene does it.
class TRootProgress : public TGLCadenceAbleComponent {
public:
    explicit TRootProgress(TGLBaseSceneObject& root) : FRoot(root) {}
    void DoProgress(const TProgressTimes& times) override { FRoot.DoProgress(times); }

private:
    TGLBaseSceneObject& FRoot;
};

} // namespace

TDVHeadlessScene::TDVHeadlessScene()
    : FChannels(std::make_unique<TSilentPlaybackChannels>()), FCadencer(std::make_unique<TGLCadencer>()),
      FRootCube(std::make_unique<TGLDummyCube>()), FSortedRootCube(std::make_unique<TGLDummyCube>()),
      FProxyRoot(std::make_unique<TGLDummyCube>()), FMaterials(std::make_unique<TGLMaterialLibrary>()) {
    FCadencer->Mode = cmManual;
    FCadencer->SetClock([this] { return FTime; });
    FRootProgress = std::make_unique<TRootProgress>(*FRootCube);
    FCadencer->Subscribe(FRootProgress.get());
    FManagers = std::make_unique<TMainParticleManagers>(CreateMainParticleManagers(FCadencer.get(), nullptr));

    FParts.Cadencer = FCadencer.get();
    FParts.RootCube = FRootCube.get();
    FParts.SortedRootCube = FSortedRootCube.get();
    FParts.ProxyRoot = FProxyRoot.get();
    FParts.SoundChannels = FChannels.get();
    FParts.SmokeManager = FManagers->Smoke.get();
    FParts.FireManager = FManagers->Fire.get();
    FParts.DustManager = FManagers->Dust.get();
}

// Defined here, where the types the header only declares are complete, as the unique_ptr members
// need.
TDVHeadlessScene::~TDVHeadlessScene() = default;

void TDVHeadlessScene::Advance(double dt, const TDVScene& inUse) {
    if (dt <= 0) return;
    // Checked apart from the clock because a scene may replace one part and keep the other.
    if (inUse.SoundChannels == FChannels.get()) FChannels->Advance(dt);
    if (inUse.Cadencer == FCadencer.get()) {
        // Time moves first, since Progress reads FTime through the clock's lambda.
        FTime += dt;
        FCadencer->Progress();
    }
}
