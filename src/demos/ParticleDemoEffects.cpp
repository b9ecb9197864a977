/*
 * Hangs a set of animated effects under one node of the reference scene and drives them from that
 * node's progress callback. The constructor makes the renderer, then the particle managers that
 * draw through it and the objects that emit, and ends by stepping the node up to game time 0.
 * After that, progress on the node reaches Progress, which advances the managers and the sound,
 * repeats the flash, bounces or rethrows the debris and moves the orbiter. Random values come from
 * the shared SceneRandom generator, so results depend on the order of draws. The scene must
 * outlive this object, whose destructor unhooks the callback.
 */
#include "demos/ParticleDemoEffects.h"

#include "demos/SceneDemo.h"
#include "engine/base/RandomGenerator.h"
#include "engine/scene/Behaviours.h"
#include "engine/scene/FreeForm.h"
#include "engine/scene/Sphere.h"

#include <cmath>

namespace {

constexpr float Gravity = 30;      // units per second^2, a bit strong so the bounces read well
constexpr float DebrisSize = 2.5f; // half the cube's side

// A closed cube of half-side h, flat faces.
TMeshObjectList MakeCube(float h) {
    TMeshObjectList list;
    TMeshObject& mesh = list.Add("Cube");
    mesh.FaceGroups.push_back({"", {}, {}});
    TFaceGroup& g = mesh.FaceGroups[0];
    static const int faces[6][4][3] = {
        {{1, -1, -1}, {1, 1, -1}, {1, 1, 1}, {1, -1, 1}},
        {{-1, 1, -1}, {-1, -1, -1}, {-1, -1, 1}, {-1, 1, 1}},
        {{1, 1, -1}, {-1, 1, -1}, {-1, 1, 1}, {1, 1, 1}},
        {{-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1}},
        {{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}},
        {{-1, 1, -1}, {1, 1, -1}, {1, -1, -1}, {-1, -1, -1}},
    };
    for (const auto& f : faces) {
        // Faces share no corners, so the cube has 24 vertices and its edges stay sharp. The second
        // face starts at base 4 and becomes triangles 4 5 6 and 4 6 7.
        uint32_t base = static_cast<uint32_t>(mesh.Vertices.size());
        for (const auto& c : f) mesh.Vertices.push_back(PointMake(c[0] * h, c[1] * h, c[2] * h));
        g.Indices.insert(g.Indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
        // One entry per triangle, so two for the six indices just added.
        g.SmoothingGroups.insert(g.SmoothingGroups.end(), {0, 0});
    }
    mesh.BuildNormals();
    return list;
}

// One second of a low hum with a slow beat, as a mono 16-bit WAV file; loops without a click.
std::vector<uint8_t> MakeHum() {
    TSoundPCM hum;
    const int rate = hum.SampleRate;
    for (int i = 0; i < rate; ++i) {
        double t = static_cast<double>(i) / rate;
        // 110, 220 and 4 Hz all complete whole cycles in the one second written, so the end runs
        // smoothly into the start. A fractional frequency here would bring back the click.
        double v = std::sin(2 * M_PI * 110 * t) * 0.5 + std::sin(2 * M_PI * 220 * t) * 0.25;
        v *= 0.75 + 0.25 * std::sin(2 * M_PI * 4 * t);
        // The sines sum to at most 0.75 and the beat factor is at most 1, so samples stay within
        // 9000, well inside the 16-bit range.
        hum.Samples.push_back(static_cast<int16_t>(v * 12000));
    }
    return EncodeWAV(hum);
}

// A cube carrying a fire with smoke above it, as the world makes them.
TGLDummyCube* AddFireSource(TGLBaseSceneObject& parent, TMainParticleManagers& m, float intensity) {
    auto* cube = parent.AddNewChild<TGLDummyCube>();
    // Smoke goes in before fire: the constructor fetches these effects by index, 0 for smoke and 1
    // for fire, so the order must not change.
    auto* smoke = cube->Effects.AddNew<TGLSourcePFXEffect>();
    smoke->SetManager(m.Smoke.get());
    smoke->PositionDispersion = 2;
    smoke->VelocityDispersion = 8;
    smoke->PositionMode = spmRelative;
    smoke->VelocityMode = svmRelative;
    // Higher intensity means shorter intervals: 0.4 gives 0.25 here and 0.075 for the fire below.
    // Intensity must be above zero.
    smoke->SetParticleInterval(0.1 / intensity);
    auto* fire = cube->Effects.AddNew<TGLSourcePFXEffect>();
    fire->SetManager(m.Fire.get());
    fire->PositionDispersion = 1;
    fire->VelocityDispersion = 6;
    fire->PositionMode = spmRelative;
    fire->VelocityMode = svmRelative;
    fire->SetParticleInterval(0.03 / intensity);
    return cube;
}

} // namespace

TReferenceEffects::TReferenceEffects(TReferenceScene& scene, TGLSoundManager* sound, double warmUp) {
    // Without an object named "World" the effects hang directly under the scene's root.
    TGLBaseSceneObject* world = scene.Scene.Objects().FindChild("World");
    TGLBaseSceneObject& parent = world ? *world : scene.Scene.Objects();
    // The managers progress with this node, before the sources below it emit.
    FRoot = parent.AddNewChild<TGLDummyCube>();
    FRoot->Name = "Effects";
    Renderer = parent.AddNewChild<TGLParticleFXRenderer>();
    Renderer->Name = "ParticleFXRenderer";
    Renderer->ZSortAccuracy = saOneTenth;
    Renderer->ZMaxDistance = 15000;
    Main = CreateMainParticleManagers(nullptr, Renderer);

    // A smoke column rising from a strong fire.
    auto* column = AddFireSource(*FRoot, Main, 0.4f);
    column->Name = "SmokeColumn";
    column->Position.SetPoint(-55, 15, 1);
    auto* rising = static_cast<TGLSourcePFXEffect*>(column->Effects.Items(0));
    rising->InitialVelocity = VectorMake(0, 0, 7);
    auto* flames = static_cast<TGLSourcePFXEffect*>(column->Effects.Items(1));
    flames->InitialVelocity = VectorMake(0, 0, 6);
    column->Direction.SetVector(0, 0, 1); // local z up, so relative velocities rise
    column->Up.SetVector(0, 1, 0);

    // Explosion flashes: additive polygons, as the world's flash.
    Flash = std::make_unique<TGLPolygonPFXManager>();
    Flash->NbSides = 13;
    Flash->BlendingMode = TBlendingMode::bmAdditive;
    Flash->ParticleSize = 4;
    Flash->ColorInner = {1, 1, 0.8f, 1};
    Flash->ColorOuter = {1, 0.6f, 0.1f, 0.6f};
    // Both colours reach alpha 0 at age 0.9 while the size grows, so a flash has faded out before
    // the next one, 1.8 seconds later.
    Flash->LifeColors.Add(0.2, {1, 0.9f, 0.5f, 1}, {1, 0.4f, 0, 0.5f}, 3);
    Flash->LifeColors.Add(0.9, {1, 0.3f, 0, 0}, {0.6f, 0.1f, 0, 0}, 5);
    Flash->SetRenderer(Renderer);
    FFlashPoint = FRoot->AddNewChild<TGLDummyCube>();
    FFlashPoint->Name = "FlashPoint";
    FFlashPoint->Position.SetPoint(55, 25, 30);

    // A fountain of sparks as streaks.
    Sparks = std::make_unique<TGLLinePFXManager>();
    Sparks->DefaultLength = 3;
    Sparks->ParticleSize = 0.35f;
    Sparks->ColorInner = {1, 0.95f, 0.6f, 1};
    Sparks->ColorOuter = {1, 0.5f, 0.1f, 0};
    Sparks->LifeColors.Add(1.0, {1, 0.6f, 0.2f, 0.8f}, {1, 0.3f, 0, 0}, 1);
    Sparks->LifeColors.Add(1.6, {1, 0.3f, 0, 0}, {0.8f, 0.1f, 0, 0}, 0.5f);
    Sparks->SetRenderer(Renderer);
    auto* spray = FRoot->AddNewChild<TGLDummyCube>();
    spray->Name = "SparkSpray";
    spray->Position.SetPoint(20, -45, 2);
    auto* sparkSource = spray->Effects.AddNew<TGLSourcePFXEffect>();
    sparkSource->SetManager(Sparks.get());
    sparkSource->InitialVelocity = VectorMake(0, 0, 28);
    sparkSource->VelocityDispersion = 14;
    sparkSource->DispersionMode = sdmIsotropic;
    sparkSource->SetParticleInterval(0.008);

    // A burning debris cube falling and bouncing.
    Debris = FRoot->AddNewChild<TGLFreeForm>();
    Debris->Name = "Debris";
    Debris->Assign(MakeCube(DebrisSize));
    Debris->Material.FrontProperties.Diffuse = {0.3f, 0.28f, 0.25f, 1};
    Debris->Material.FrontProperties.Ambient = {0.15f, 0.14f, 0.12f, 1};
    auto* trail = AddFireSource(*Debris, Main, 0.3f);
    trail->Name = "DebrisFire";
    GetOrCreateInertia(*Debris)->TranslationDamping.Linear = 0.1f;
    GetOrCreateAcceleration(*Debris)->Acceleration = VectorMake(0, 0, -Gravity);
    ThrowDebris();

    // A sphere orbiting with a looping hum.
    Orbiter = FRoot->AddNewChild<TGLSphere>();
    Orbiter->Name = "Orbiter";
    Orbiter->Radius = 3;
    Orbiter->Material.FrontProperties.Diffuse = {0.2f, 0.9f, 0.4f, 1};
    Orbiter->Material.FrontProperties.Ambient = {0.1f, 0.4f, 0.2f, 1};
    Hum = Orbiter->Behaviours.AddNew<TGLBSoundEmitter>();
    // The emitter points into this object's own Sounds library, which is filled below only when
    // there is a sound manager; without one the emitter is never started here.
    Hum->Source.SoundLibrary = &Sounds;
    Hum->Source.SoundName = "Hum";
    Hum->Source.MaxDistance = 2000;
    Hum->Source.NbLoops = ContinuousLoops;
    if (sound) {
        Sounds.AddData("Hum", MakeHum(), "Hum.wav");
        sound->SetListener(scene.Camera);
        sound->RollOffFactor = 0.01f;
        sound->Doppler = 0.1f;
        Hum->SetPlaying(true);
    }

    FSound = sound;
    // Hooked up before the warm-up below, because the managers advance only through this callback.
    FRoot->OnProgress = [this](TGLBaseSceneObject&, const TProgressTimes& t) { Progress(t); };
    // Run the effects on their own up to game time 0, where the scene's time starts; the
    // scene's other objects stay as they are.
    int frames = static_cast<int>(warmUp * 30);
    for (int i = frames - 1; i >= 0; --i) FRoot->DoProgress({1.0 / 30, -i / 30.0});
}

TReferenceEffects::~TReferenceEffects() {
    // The node belongs to the scene and lives on, and its callback captures this; left in place,
    // the next progress would call into a destroyed object.
    if (FRoot) FRoot->OnProgress = nullptr;
}

int TReferenceEffects::ParticleCount() const {
    return Main.Smoke->ParticleCount() + Main.Fire->ParticleCount() + Main.Dust->ParticleCount() +
           Flash->ParticleCount() + Sparks->ParticleCount();
}

void TReferenceEffects::ThrowDebris() {
    TRandomGenerator& r = SceneRandom();
    // Starts 45 above the ground, within 10 units of the centre in x and 5 in y for draws between
    // 0 and 1.
    Debris->Position.SetPoint(-10 + static_cast<float>(r.Random()) * 20,
                              -5 + static_cast<float>(r.Random()) * 10, 45);
    TGLBInertia* inertia = GetOrCreateInertia(*Debris);
    // Up to 10 units per second sideways in x and y, and 10 upwards. The linear damping is not
    // reset, so a rethrown cube keeps the value drawn at its last bounce.
    inertia->TranslationSpeed =
        VectorMake(static_cast<float>(r.Random() - 0.5) * 20, static_cast<float>(r.Random() - 0.5) * 20, 10);
    inertia->TurnSpeed = 120;
    inertia->PitchSpeed = 70;
}

void TReferenceEffects::Progress(const TProgressTimes& times) {
    for (TGLParticleFXManager* m :
         {static_cast<TGLParticleFXManager*>(Main.Smoke.get()),
          static_cast<TGLParticleFXManager*>(Main.Fire.get()),
          static_cast<TGLParticleFXManager*>(Main.Dust.get()),
          static_cast<TGLParticleFXManager*>(Flash.get()), static_cast<TGLParticleFXManager*>(Sparks.get())})
        m->DoProgress(times);
    Main.Smoke->Rotation = static_cast<float>(times.newTime * 3);
    if (FSound) FSound->DoProgress(times);

    TRandomGenerator& r = SceneRandom();
    if (times.newTime >= FNextFlash) {
        // Counted from now rather than from the missed due time, so a long step gives one flash
        // and not a burst of late ones. The initial -1e9 makes the first step flash at once.
        FNextFlash = times.newTime + 1.8;
        TVector at = FFlashPoint->AbsolutePosition();
        TGLParticle* p = Flash->CreateParticles(3);
        for (int i = 0; i < Flash->ParticleCount(); ++i) {
            TGLParticle* q = Flash->Particles(i);
            // Particles with an ID below the returned one belong to earlier flashes and keep their
            // time and place; the whole list is scanned, so its order does not matter.
            if (q->ID < p->ID) continue;
            q->CreationTime = times.newTime;
            q->Position = PointMake(at.x + static_cast<float>(r.Random() - 0.5) * 6,
                                    at.y + static_cast<float>(r.Random() - 0.5) * 6,
                                    at.z + static_cast<float>(r.Random() - 0.5) * 6);
        }
    }

    // The debris bounces on the ground at height 0, as the world's burning debris does.
    TGLBInertia* inertia = GetOrCreateInertia(*Debris);
    // Height of the cube's lower side when it lies flat; its rotation is ignored.
    float d = Debris->Position.Z() - DebrisSize;
    if (d < 0) {
        // Mirrors the overshoot about the resting height: at z 2, d is -0.5 and the cube moves to
        // 3, as far above 2.5 as it was below.
        Debris->Position.SetZ(Debris->Position.Z() - 2 * d);
        // The bounce factor lies between 0.3 and 0.8, and the damping drawn next changes too, so
        // successive bounces differ.
        SurfaceBounce(*inertia, VectorMake(0, 0, 1), static_cast<float>(r.Random()) * 0.5f + 0.3f);
        inertia->TranslationDamping.Linear = static_cast<float>(r.Random());
    }
    // d still holds the height before the mirroring, so a step that ended below ground also passes
    // the first test. A slow vertical speed after the bounce then counts as come to rest.
    if (d < 0.5f && std::fabs(inertia->TranslationSpeed.z) < 3) ThrowDebris();

    // The position follows from the time alone and adds up no error; at 0.6 radians per second one
    // orbit takes about 10.5 seconds.
    float a = static_cast<float>(times.newTime) * 0.6f;
    Orbiter->Position.SetPoint(45 * std::cos(a), 45 * std::sin(a), 35);
}
