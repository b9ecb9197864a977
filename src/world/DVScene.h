#pragma once
// What the world needs from a scene, in one value: where its objects go, what draws and sounds
// them, and the clock that moves them. The front end hands it over once with
// TDravexEngine::SetScene; headless, the world's own TDVHeadlessScene fills it.

#include "engine/base/Image.h"

#include <functional>
#include <memory>
#include <string>

class TGLBaseSceneObject;
class TGLCadencer;
class TGLCadenceAbleComponent;
class TGLCustomSpritePFXManager;
class TGLDummyCube;
class TGLMaterialLibrary;
class TGLParticleFXRenderer;
class TGLPerlinPFXManager;
class TGLSoundLibrary;
class TGLSoundManager;
class TSoundChannels;
class TSilentPlaybackChannels;
class TTerrainHeight;
struct TMainParticleManagers;

// Nothing here is owned by the world. A part left empty when the front end hands a scene over
// is taken from the world's headless scene where that has one (see SetScene).
struct TDVScene {
    // Materials of the models, top views and sprites. None headless: models load without their
    // materials, and the world keeps its top views and sprites in its headless scene's library.
    TGLMaterialLibrary* MaterialLibrary = nullptr;
    // Ground height under a point; none: flat ground at height 0.
    TTerrainHeight* TerrainRenderer = nullptr;
    // The frame clock that progresses the scene's objects, particles and sounds.
    TGLCadencer* Cadencer = nullptr;
    // Parents of every airplane visual and effect, of the objects drawn sorted, and of the
    // shared models (a hidden cube).
    TGLDummyCube* RootCube = nullptr;
    TGLDummyCube* SortedRootCube = nullptr;
    TGLBaseSceneObject* ProxyRoot = nullptr;
    // The 2D playback channels of voices, music and one-shot sounds.
    TSoundChannels* SoundChannels = nullptr;
    // Named samples of the Sounds folder and the 3D sound manager; none headless (emitters stay
    // silent).
    TGLSoundLibrary* SoundLibrary = nullptr;
    TGLSoundManager* SoundManager = nullptr;
    // The renderer of every particle manager; none headless (particles are not drawn).
    TGLParticleFXRenderer* ParticleRenderer = nullptr;
    // The shared smoke, fire and dust managers.
    TGLPerlinPFXManager* SmokeManager = nullptr;
    TGLPerlinPFXManager* FireManager = nullptr;
    TGLCustomSpritePFXManager* DustManager = nullptr;
    // The top view of a model file in a size x size picture whose alpha marks the outline, and
    // 1 / the model's bounding radius (an offscreen renderer). Empty headless: the cockpit
    // display's materials are made without a picture.
    std::function<TImage(const std::string& modelFile, int size, float& inverseRadius)> RenderTopView;
};

// The scene the world makes for itself when no front end gives one: roots outside any scene,
// a material library, the particle managers, silent playback channels, and a manual clock that
// the world's steps advance in game time.
class TDVHeadlessScene {
public:
    TDVHeadlessScene();
    ~TDVHeadlessScene();

    // Its parts (no material library, terrain, sound library or manager, particle renderer or
    // top views).
    const TDVScene& Parts() const { return FParts; }
    // The library of the world's top views and sprites when the scene gives none.
    TGLMaterialLibrary& Materials() const { return *FMaterials; }
    // Called by the world once per step of dt > 0 seconds: plays the silent channels when the
    // world uses them and moves the clock (particles, debris, emitters) when it uses that.
    void Advance(double dt, const TDVScene& inUse);

private:
    // Declared first: the managers and roots below are freed before the channels and clock.
    std::unique_ptr<TSilentPlaybackChannels> FChannels;
    std::unique_ptr<TGLCadencer> FCadencer;
    std::unique_ptr<TGLDummyCube> FRootCube, FSortedRootCube, FProxyRoot;
    std::unique_ptr<TGLMaterialLibrary> FMaterials;
    std::unique_ptr<TGLCadenceAbleComponent> FRootProgress;
    std::unique_ptr<TMainParticleManagers> FManagers;
    double FTime = 0;
    TDVScene FParts;
};
