/*
 * Creates what is seen and heard of explosions, hits and fires in the world it was given, deals
 * blast damage, and builds the top-view and sprite materials. Explosion throws burning debris
 * cubes through ThrowDebris; each moves by DebrisStep as the scene progresses, until a timed world
 * event frees it. Fires are cubes with particle sources, made by CreateFireSource and changed by
 * SetFireIntensity, which relies on the order the sources were added in. Materials are looked up
 * by name in the world's library and made on first request. The world is held by reference and
 * must outlive this object.
 */
#include "world/WorldEffects.h"

#include "core/Random.h"
#include "engine/base/Errors.h"
#include "engine/base/Image.h"
#include "engine/base/RandomGenerator.h"
#include "engine/particles/ParticleManagers.h"
#include "engine/scene/Behaviours.h"
#include "engine/scene/FreeForm.h"
#include "engine/scene/MaterialLibrary.h"
#include "engine/scene/Proxy.h"
#include "engine/scene/SceneObject.h"
#include "engine/sound/Sound.h"
#include "voice/Voice.h"
#include "world/DVAirplane.h"
#include "world/DravexEngine.h"

#include <algorithm>
#include <cmath>

namespace {

// A number of particles or pieces scaled by the density: rounded half to even, at least 2.
int ScaledCount(int count, float density) {
    return std::max<int>(2, static_cast<int>(RoundHalfEven(static_cast<double>(count) * density)));
}

// (r - 0.5) x scale on each axis, a fresh r for each.
TVector RandomSpread(float scale, float w) {
    // Separate statements fix the order of the draws as x, y, z; inside one constructor call the
    // order would be unspecified and the same random sequence could give other vectors. A scale of
    // 50 gives -25 to 25 on each axis.
    const float x = static_cast<float>(Random() - 0.5) * scale;
    const float y = static_cast<float>(Random() - 0.5) * scale;
    const float z = static_cast<float>(Random() - 0.5) * scale;
    return TVector(x, y, z, w);
}

TGLSourcePFXEffect* AddSource(TGLBaseSceneObject& cube, TGLParticleFXManager* manager,
                              float positionDispersion, float velocityDispersion, double interval) {
    auto* source = cube.Effects.AddNew<TGLSourcePFXEffect>();
    source->SetManager(manager);
    source->PositionDispersion = positionDispersion;
    source->VelocityDispersion = velocityDispersion;
    source->PositionMode = spmRelative;
    source->VelocityMode = svmRelative;
    source->SetParticleInterval(interval);
    return source;
}

// The top-view and sprite materials' common settings.
void SetOverlayMaterial(TGLLibMaterial& material) {
    material.Material.BlendingMode = TBlendingMode::bmTransparency;
    material.Material.FrontProperties.Ambient = TVector(0, 0, 0, 1);
    material.Material.FrontProperties.Diffuse = TVector(0, 0, 0, 1);
    material.Texture.TextureFormat = TGLTextureFormat::tfAlpha;
    material.Texture.TextureMode = TGLTextureMode::tmModulate;
    material.Texture.TextureWrap = TGLTextureWrap::twNone;
}

// Particle intervals are divided by the density; before the options are applied it is 0 and
// counts as normal.
float DensityDivisor(float density) {
    return density > 0 ? density : 1;
}

} // namespace

TDVWorldEffects::TDVWorldEffects(TDravexEngine& world) : FWorld(world) {}

// --- Explosions and impacts -----------------------------------------------------------------

void TDVWorldEffects::Explosion(const TVector& position, int puffs, int debris) {
    const TVector at(position.x, position.y, position.z, 1);
    if (puffs > 0) {
        const int n = ScaledCount(puffs, ParticleDensity);
        for (int i = 0; i < n; ++i) {
            if (FWorld.Scene().SmokeManager) {
                TGLParticle* smoke = FWorld.Scene().SmokeManager->CreateParticle();
                smoke->Position = at + RandomSpread(7, 0);
                smoke->Velocity = RandomSpread(50, 0);
                // The smoke starts one second into its life, already grown.
                smoke->CreationTime -= 1;
            }
            if (FWorld.Scene().FireManager) {
                TGLParticle* fire = FWorld.Scene().FireManager->CreateParticle();
                fire->Position = at + RandomSpread(7, 0);
                fire->Velocity = RandomSpread(50, 0);
            }
        }
    }
    if (debris > 0) {
        // One or two pieces are thrown as asked, because ScaledCount would raise 1 to 2; 10 pieces
        // at density 0.5 become 5.
        const int n = debris <= 2 ? debris : ScaledCount(debris, ParticleDensity);
        // The pieces are split at random into two groups, and each group shares one event, so its
        // pieces vanish together: the first after at least 200 ticks, the second after at least
        // 400.
        std::vector<TGLDummyCube*> groups[2];
        for (int i = 0; i < n; ++i) {
            const int group = Random() < 0.5 ? 0 : 1;
            groups[group].push_back(ThrowDebris(at));
        }
        for (int g = 0; g < 2; ++g) {
            if (groups[g].empty()) continue;
            auto terminator = std::make_unique<TGameEventTerminator>();
            terminator->Time =
                g == 0 ? FWorld.Tick + 200 + RandomInt(600) : FWorld.Tick + 400 + RandomInt(800);
            for (TGLDummyCube* cube : groups[g])
                // A debris cube is a child of RootCube: it leaves its parent when freed.
                terminator->Victims.emplace_back(
                    cube, [](void* p) { TGLBaseSceneObject::Free(static_cast<TGLBaseSceneObject*>(p)); });
            FWorld.AddEvent(std::move(terminator));
        }
    }
    FWorld.Sound().PlaySoundAtPoint(Random() < 0.5 ? "Explosion_Dry" : "Explosion", at);
}

TGLDummyCube* TDVWorldEffects::ThrowDebris(const TVector& position) {
    TGLDummyCube* cube = CreateFireSource(nullptr, true, 1);
    // Needs the smoke source asked for above. It replaces the intervals set at creation: at
    // density 1 smoke goes from 0.3 to 0.1 and fire from 0.015 to 0.03.
    SetFireIntensity(*cube, 1);
    cube->Name = "Debris";
    cube->Position.DirectVector() = position;
    cube->TransformationChanged();
    TGLBInertia* inertia = GetOrCreateInertia(*cube);
    inertia->Mass = 1;
    TVector direction = RandomSpread(1, 0);
    // A null vector has no direction to normalise; such a piece flies straight up.
    if (VectorIsNull(direction)) direction = TVector(0, 0, 1, 0);
    inertia->TranslationSpeed = VectorNormalize(direction) * static_cast<float>(50 + RandomInt(40));
    inertia->TranslationDamping.Linear = 0.1f;
    // The handler captures this, so the effects object must outlive the cubes still flying.
    cube->OnProgress = [this](TGLBaseSceneObject& sender, const TProgressTimes& times) {
        DebrisStep(sender, times.deltaTime);
    };
    return cube;
}

void TDVWorldEffects::DebrisStep(TGLBaseSceneObject& cube, double dt) {
    TGLBInertia* inertia = GetOrCreateInertia(cube);
    AddAcceleration(*inertia, TVector(0, 0, -10, 0), dt);
    const TVector p = cube.Position.AsVector();
    const float d = p.z - FWorld.GroundHeight(p);
    // Negative when below the ground: z 3 over a ground of 5 gives -2, and the mirrored height is
    // 3 + 4 = 7, two above it.
    if (d < 0) {
        // Below the ground: as far above it as it was below, bouncing off the horizontal.
        cube.Position.DirectVector().z = p.z - 2 * d;
        cube.TransformationChanged();
        const float down = inertia->TranslationSpeed.z;
        // Bounces run per frame: they draw from the scene's generator, so that the frame rate
        // never changes the match's own random sequence.
        TRandomGenerator& random = SceneRandom();
        // Cancels the fall and adds a random part of it upwards: falling at 20 with a draw of 0.5
        // adds 30 and leaves 10 up. A piece already rising keeps its speed.
        if (down < 0) inertia->TranslationSpeed.z += -down * (1 + static_cast<float>(random.Random()));
        inertia->TranslationDamping.Linear = static_cast<float>(random.Random());
    }
}

// Damage runs in a straight line from the centre value to the edge value: 100 and 20 with radius
// 50 give 100 - 80 * 25 / 50 = 60 at distance 25. The team is only handed on to TakeDamage, so
// airplanes of every team inside the radius are hit.
void TDVWorldEffects::BlastDamage(const TVector& centre, int team, float radius, float centreDamage,
                                  float edgeDamage) {
    // Written so that a NaN radius returns as well; past this point the division by radius is
    // defined.
    if (!(radius > 0)) return;
    // Damage may destroy nothing here (it only flags), but a list copy keeps the walk simple.
    const std::vector<TMobile*> mobiles = FWorld.Mobiles;
    for (TMobile* mobile : mobiles) {
        auto* airplane = dynamic_cast<TDVAirplane*>(mobile);
        if (!airplane) continue;
        const float e = VectorDistance(airplane->Position, centre);
        if (e < radius)
            airplane->TakeDamage(centre, team, centreDamage + (edgeDamage - centreDamage) * e / radius);
    }
}

void TDVWorldEffects::GroundImpact(const TVector& position) {
    if (!FWorld.Scene().DustManager) return;
    const int n = 2 + RandomInt(3);
    for (int i = 0; i < n; ++i) {
        TGLParticle* dust = FWorld.Scene().DustManager->CreateParticle();
        // The dust starts 5 above GroundHeight rather than at position.z, and its vertical speed
        // below is drawn from 0 to 10, so it never starts downwards.
        dust->Position = TVector(position.x, position.y, FWorld.GroundHeight(position) + 5, 1);
        const float vx = static_cast<float>(Random() - 0.5) * 10;
        const float vy = static_cast<float>(Random() - 0.5) * 10;
        const float vz = static_cast<float>(Random()) * 10;
        dust->Velocity = TVector(vx, vy, vz, 0);
    }
}

void TDVWorldEffects::HitImpact(const TVector& position) {
    const TVector at(position.x, position.y, position.z, 1);
    const int n = 2 + RandomInt(3);
    for (int i = 0; i < n; ++i) {
        if (FWorld.Scene().SmokeManager) {
            TGLParticle* smoke = FWorld.Scene().SmokeManager->CreateParticle();
            smoke->Position = at;
            smoke->Velocity = RandomSpread(10, 0);
        }
        if (FWorld.Scene().FireManager) {
            TGLParticle* fire = FWorld.Scene().FireManager->CreateParticle();
            fire->Position = at;
            fire->Velocity = RandomSpread(10, 0);
        }
    }
}

// --- Fire sources ---------------------------------------------------------------------------

TGLDummyCube* TDVWorldEffects::CreateFireSource(TGLBaseSceneObject* parent, bool withSmoke, float intensity) {
    TGLBaseSceneObject* owner = parent ? parent : FWorld.Scene().RootCube;
    auto* cube = owner->AddNewChild<TGLDummyCube>();
    const double density = DensityDivisor(ParticleDensity);
    // Intensity and density divide the intervals below, so doubling either halves them and doubles
    // the particles; zero or negative intensity counts as 1.
    const double rate = intensity > 0 ? intensity : 1;
    // Smoke goes first because SetFireIntensity takes effect 0 as smoke and effect 1 as fire.
    // Without smoke the fire is effect 0, and that method's count check fails for such a cube.
    if (withSmoke) AddSource(*cube, FWorld.Scene().SmokeManager, 2, 8, 0.3 / (density * rate));
    AddSource(*cube, FWorld.Scene().FireManager, 1, 6, 0.015 / (rate * density));
    return cube;
}

void TDVWorldEffects::SetFireIntensity(TGLBaseSceneObject& cube, float intensity) {
    Assert(cube.Effects.Count() == 2,
           [&] { return "A fire source with smoke has two effects, not " + IntToStr(cube.Effects.Count()); });
    auto* smoke = dynamic_cast<TGLSourcePFXEffect*>(cube.Effects.Items(0));
    auto* fire = dynamic_cast<TGLSourcePFXEffect*>(cube.Effects.Items(1));
    Assert(smoke && fire, "A fire source's effects are particle sources");
    // Intensity 1 gives 1, 0 still gives a half, and only -1 or less stops the source. At
    // intensity 0 and density 1 the intervals are 0.1 / 0.5 = 0.2 for smoke and 0.06 for fire.
    const double f = (intensity * 0.5 + 0.5) * DensityDivisor(ParticleDensity);
    if (f <= 0) {
        // A fire turned down to nothing emits nothing.
        smoke->SetParticleInterval(0);
        fire->SetParticleInterval(0);
        return;
    }
    smoke->SetParticleInterval(0.1 / f);
    fire->SetParticleInterval(0.03 / f);
}

// --- Materials ------------------------------------------------------------------------------

namespace {

std::string ModelImageName(const std::string& modelFile, int size) {
    return "TDTM-" + IntToStr(size) + "-" + modelFile;
}

} // namespace

// Only looks: the result is null until ModelImage has made the material for this model and size.
TGLLibMaterial* TDVWorldEffects::FindModelImage(const std::string& modelFile, int size) const {
    return FWorld.Materials().LibMaterialByName(ModelImageName(modelFile, size));
}

TGLLibMaterial& TDVWorldEffects::ModelImage(const std::string& modelFile, int size) {
    const std::string name = ModelImageName(modelFile, size);
    TGLMaterialLibrary& library = FWorld.Materials();
    if (TGLLibMaterial* existing = library.LibMaterialByName(name)) return *existing;
    float inverseRadius = 0;
    TImage picture;
    bool hasPicture = false;
    if (FWorld.Scene().RenderTopView) {
        picture = FWorld.Scene().RenderTopView(modelFile, size, inverseRadius);
        hasPicture = true;
    } else {
        // Without a renderer only the radius is needed: the shared model gives it.
        std::unique_ptr<TGLProxyObject> proxy = FWorld.CreateModelProxy(modelFile);
        const float radius = proxy->BoundingRadius();
        inverseRadius = radius > 0 ? 1 / radius : 0;
    }
    // Added once the picture or radius is in hand: a failure above then leaves no empty material
    // that later calls would return as finished.
    TGLLibMaterial& material = library.Add(name);
    SetOverlayMaterial(material);
    if (hasPicture) material.Texture.SetImage(std::move(picture));
    // The tag is an integer, so the inverse radius is kept in thousandths: radius 8 gives 0.125
    // and a tag of 125; a radius of 0 gives 0.
    material.Tag = static_cast<int>(std::lround(1000.0 * inverseRadius));
    return material;
}

void TDVWorldEffects::PreparePanelPictures() {
    for (TMobile* mobile : FWorld.Mobiles)
        if (auto* airplane = dynamic_cast<TDVAirplane*>(mobile)) airplane->PrepareImages();
}

TGLLibMaterial& TDVWorldEffects::SpriteMaterial(const std::string& name) {
    const std::string materialName = "SPRT-" + name;
    TGLMaterialLibrary& library = FWorld.Materials();
    if (TGLLibMaterial* existing = library.LibMaterialByName(materialName)) return *existing;
    // Read first, so that a missing picture leaves no material behind.
    TImage picture = LoadImageFromFile(name + ".bmp");
    TGLLibMaterial& material = library.Add(materialName);
    SetOverlayMaterial(material);
    // Opacity comes from brightness, so black areas of the picture disappear and the bitmap needs
    // no alpha channel.
    material.Texture.ImageAlpha = TGLTextureImageAlpha::tiaAlphaFromIntensity;
    material.Texture.SetImage(std::move(picture));
    return material;
}
