// Explosions, debris, blasts, sound emitter pools and playback slots of the world; hits, fire,
// smoke, wind and destruction of the airplane; the falling wreck.

#include "WorldTestSupport.h"

#include "engine/audio/SilentSoundManager.h"
#include "engine/audio/SoundDecoder.h"
#include "engine/base/RandomGenerator.h"
#include "engine/particles/ParticleSprites.h"
#include "engine/scene/Behaviours.h"
#include "engine/sound/Sound.h"
#include "voice/PlaybackChannels.h"
#include "world/DVAgonizingAirplane.h"
#include "world/DVAirplane.h"

#include <gtest/gtest.h>

#include <cmath>
#include <typeinfo>

namespace {

// A missile-like subclass: shares all of the airplane but is not exactly a TDVAirplane.
class TTestMissile : public TDVAirplane {
public:
    using TDVAirplane::TDVAirplane;
};

// The options go in before any airplane is loaded. The density is passed as text: "0" scales
// explosion counts by 0.7, the default "1" leaves 10 pieces at 10, and "2" scales by 1.25.
struct TEffectsWorld : TTestWorld {
    explicit TEffectsWorld(const char* particles = "1") {
        World.Settings().SetOptions(
            TStringList{"Difficulty=2", "Speed=0", std::string("Particles=") + particles});
        World.ApplyOptions();
    }
    // Every airplane starts along +x at 250 units per second. The tests below rely on that for
    // what counts as left and behind. The position is set after loading, so it replaces whatever
    // the load gave.
    TDVAirplane* Add(const std::string& name, int team, const TVector& position) {
        TDVAirplane* airplane = World.LoadAirplane(TStringList{
            "Type=Kestrel.type", "Name=" + name, "Team=" + std::to_string(team), "Velocity=250,0,0"});
        airplane->Position = position;
        return airplane;
    }
    // Only direct children of the root cube are counted, by exact name, so debris hung under
    // another object would be missed.
    int Debris() const {
        int n = 0;
        for (int i = 0; i < World.Scene().RootCube->Count(); ++i)
            if (World.Scene().RootCube->Children(i)->Name == "Debris") ++n;
        return n;
    }
};

// A world whose airplanes' sounds really play, on the silent manager.
struct TSoundWorld : TEffectsWorld {
    TGLSoundLibrary Library;
    TGLSMSilent Manager;
    // The clock runs on across calls of Hear, so the manager never sees time go backwards.
    double Time = 0;
    TSoundWorld() {
        InstallSoundDecoder();
        Manager.SetActive(true);
        // Each name maps to the same tone file, so the tests can tell sounds apart by name and
        // emitter but not by content.
        for (const char* name :
             {"Jet_Loop", "Fire_Loop", "Wind_Loop", "Explosion", "Explosion_Dry", "BigImpact_0",
              "BigImpact_1", "SmallImpact_0", "SmallImpact_1", "SmallImpact_2"})
            Library.AddFile(std::string(DRAVEX_TEST_DATA) + "/sounds/tone.mp3", name);
        SetScenePart(World, &TDVScene::SoundLibrary, &Library);
    }
    // Library and Manager are members of this struct and die before the base's World. Clearing the
    // world here releases its emitters while the library and the manager they use still exist.
    ~TSoundWorld() { World.Clear(); }
    // Advances only the sound manager in steps of 0.05 s; airplanes and events stand still.
    // Rounding in the sum may add one more step, so callers should not count on an exact end time.
    void Hear(double seconds) {
        for (double t = 0; t < seconds; t += 0.05) {
            Time += 0.05;
            Manager.DoProgress(TProgressTimes{0.05, Time});
        }
    }
};

int SmokeParticles(const TDravexEngine& world) {
    return world.Scene().SmokeManager->ParticleCount();
}

} // namespace

// --- Explosions and debris --------------------------------------------------------------------

TEST(WorldEffects, ExplosionScalesPuffsAndDebrisByDensity) {
    // The inputs are the requested counts, and the expected ones follow from the density: 10 puffs
    // give 10 x 0.7 = 7 at "0", and 10 x 1.25 = 12.5, rounded to the even 12, at "2". The minimum
    // of 2 applies only when puffs are asked for; a request of 0 makes none.
    struct TCase {
        const char* Particles;
        int Puffs, Debris;
        int ExpectedPuffs, ExpectedDebris;
    } cases[] = {
        {"0", 1, 0, 2, 0},   // 0.7 puffs round to 1, at least 2
        {"0", 10, 0, 7, 0},  // 7
        {"2", 0, 2, 0, 2},   // 1 and 2 pieces are taken as they are
        {"0", 0, 1, 0, 1},   //
        {"2", 0, 10, 0, 12}, // 12.5 rounds to even
        {"1", 0, 3, 0, 3},   //
        {"2", 10, 10, 12, 12},
    };
    for (const TCase& c : cases) {
        // A new world for each case starts the particle, event and sound counts from zero.
        TEffectsWorld t(c.Particles);
        const TVector at(100, 200, 300, 1);
        t.World.Effects().Explosion(at, c.Puffs, c.Debris);
        SCOPED_TRACE(std::string("particles ") + c.Particles + ", " + std::to_string(c.Puffs) + ", " +
                     std::to_string(c.Debris));
        EXPECT_EQ(SmokeParticles(t.World) - (c.Debris > 0 ? 0 : 0), c.ExpectedPuffs);
        // Every puff has a smoke and a fire particle. The debris sources have emitted nothing yet,
        // because the world has not progressed, so they do not disturb the counts.
        EXPECT_EQ(t.World.Scene().FireManager->ParticleCount(), c.ExpectedPuffs);
        EXPECT_EQ(t.Debris(), c.ExpectedDebris);
        // One terminator per non-empty group.
        EXPECT_LE(t.World.EventCount(), c.ExpectedDebris > 0 ? 2 : 0);
        // A range is checked because one of the two groups may be empty; the number of pieces
        // alone does not fix the number of events.
        EXPECT_GE(t.World.EventCount(), c.ExpectedDebris > 0 ? 1 : 0);
        for (int i = 0; i < SmokeParticles(t.World); ++i) {
            const TGLParticle* smoke = t.World.Scene().SmokeManager->Particles(i);
            // Back-dated by a second, within 3.5 units of the centre.
            EXPECT_DOUBLE_EQ(smoke->CreationTime, t.World.Scene().SmokeManager->CreationTimeNow() - 1);
            EXPECT_LE(std::fabs(smoke->Position.x - at.x), 3.5f);
            // If each component is at most 25 in size, the length is at most 25 times the root of
            // 3, about 43.3.
            EXPECT_LE(VectorLength(smoke->Velocity), 25 * std::sqrt(3.0f));
        }
        // One sound per explosion, whatever the counts, even with no puffs. Either of the two
        // names is accepted.
        ASSERT_EQ(t.World.Sound().SoundLog.size(), 1u);
        EXPECT_EQ(t.World.Sound().SoundLog[0].Kind, "point");
        EXPECT_TRUE(t.World.Sound().SoundLog[0].Name == "Explosion" ||
                    t.World.Sound().SoundLog[0].Name == "Explosion_Dry");
    }
}

TEST(WorldEffects, DebrisBurnsFallsAndIsGoneWithin12Seconds) {
    TEffectsWorld t;
    t.World.Start();
    t.World.Effects().Explosion(TVector(0, 0, 500, 1), 0, 10);
    ASSERT_EQ(t.Debris(), 10);
    TGLBaseSceneObject* piece = nullptr;
    // The loop keeps the last piece found; the checks below must hold for whichever one that is.
    for (int i = 0; i < t.World.Scene().RootCube->Count(); ++i)
        if (t.World.Scene().RootCube->Children(i)->Name == "Debris")
            piece = t.World.Scene().RootCube->Children(i);
    // Thrown at 50 to 89 units per second, then falling; its two sources burn.
    const TGLBInertia* inertia = piece->Behaviours.GetByClass<TGLBInertia>();
    ASSERT_NE(inertia, nullptr);
    const float speed = VectorLength(inertia->TranslationSpeed);
    // The margins of 0.01 absorb the rounding of a float vector's length.
    EXPECT_GE(speed, 49.99f);
    EXPECT_LT(speed, 89.01f);
    EXPECT_EQ(piece->Effects.Count(), 2);
    // 199 steps of 0.01 s stop at 1.99 s, just before the earliest moment at which a group may go.
    for (int step = 0; step < 199; ++step) t.World.Progress(0.01);
    EXPECT_EQ(t.Debris(), 10); // no group goes before 2 s
    // The explosion was asked for 0 puffs, so these particles can only come from the burning
    // debris.
    EXPECT_GT(t.World.Scene().FireManager->ParticleCount(), 0);
    // 199 + 1001 steps make 12.00 s. By then both the pieces and the events that remove them must
    // be gone.
    for (int step = 0; step < 1001; ++step) t.World.Progress(0.01);
    EXPECT_EQ(t.Debris(), 0);
    EXPECT_EQ(t.World.EventCount(), 0);
}

TEST(WorldEffects, DebrisBelowTheGroundIsMirroredAndBouncesWithARandomRestitution) {
    TEffectsWorld t;
    // A hand-made cube lets DebrisStep be called directly, without the world moving or removing
    // the piece in between.
    TGLDummyCube* cube = t.World.Scene().RootCube->AddNewChild<TGLDummyCube>();
    cube->Position.SetPoint(5, 6, -3);
    TGLBInertia* inertia = GetOrCreateInertia(*cube);
    inertia->TranslationSpeed = TVector(1, 2, -20, 0);
    // Bounces run per frame: they draw from the scene's generator and leave the game's alone,
    // so that the frame rate cannot change a match.
    SceneRandom().Seed = 1234;
    // A second generator with the same seed foretells the draws. Their order matters: restitution
    // first, damping second. Swapping them in DebrisStep would fail this test.
    TRandomGenerator expected(1234);
    const double e = expected.Random();
    const double damping = expected.Random();
    // A known seed in the game's generator shows up any draw from it, since a draw would change
    // the 99.
    SetRandSeed(99);
    t.World.Effects().DebrisStep(*cube, 0); // no gravity in a step of 0
    EXPECT_EQ(GameRandom().Seed, 99u);
    // Equal seeds afterwards mean that the step drew exactly two numbers, not more.
    EXPECT_EQ(SceneRandom().Seed, expected.Seed);
    // The depth is mirrored about z = 0, so -3 becomes 3.
    EXPECT_FLOAT_EQ(cube->Position.Z(), 3);
    // The fall of -20 turns upwards and keeps the share e of its size; the sideways speed is left
    // as it was.
    EXPECT_NEAR(inertia->TranslationSpeed.z, 20 * e, 1e-4);
    EXPECT_FLOAT_EQ(inertia->TranslationSpeed.x, 1);
    EXPECT_FLOAT_EQ(inertia->TranslationDamping.Linear, static_cast<float>(damping));

    // Above the ground only gravity acts.
    inertia->TranslationSpeed = TVector(0, 0, 0, 0);
    t.World.Effects().DebrisStep(*cube, 0.5);
    // Gravity is 10 units per second squared: 0 - 10 x 0.5 = -5. The height stays at 3 because
    // this step changes only the speed, not the position.
    EXPECT_FLOAT_EQ(inertia->TranslationSpeed.z, -5);
    EXPECT_FLOAT_EQ(cube->Position.Z(), 3);
}

TEST(WorldEffects, BlastDamageFallsLinearlyToTheEdgeAndHitsEveryTeam) {
    TEffectsWorld t;
    // The blast has radius 50, damage 100 at the centre and 20 towards the edge. At 25 that is 100
    // - 80 x 0.5 = 60, at 49 it is 100 - 80 x 0.98 = 21.6. The edge itself is outside, so the
    // damage drops from 20 to 0 there.
    struct TCase {
        float Distance, Expected;
    } cases[] = {{0, 100}, {25, 60}, {49, 21.6f}, {50, 0}, {80, 0}};
    for (const TCase& c : cases) {
        TDVAirplane* a = t.Add("A", 1, TVector(c.Distance, 0, 1000, 1));
        // A hull far above the largest damage keeps the airplane whole, so the loss can be read
        // off directly.
        a->Hull = 1000;
        // The blast comes from team 1, the airplane's own team, and must hurt it all the same.
        t.World.Effects().BlastDamage(TVector(0, 0, 1000, 1), 1, 50, 100, 20);
        EXPECT_NEAR(1000 - a->Hull, c.Expected, 1e-3) << "distance " << c.Distance;
        // An airplane out of range keeps -1, the value for never hit, so a blast that does no
        // damage must not claim the airplane for its team.
        EXPECT_EQ(a->LastHitTeam, c.Expected > 0 ? 1 : -1);
        // The airplane goes before the next case, so that each blast meets just one. Its visual is
        // released first, then the airplane is freed.
        a->SetVisual(nullptr);
        TMobile::Free(a);
    }
}

TEST(WorldEffects, FireSourcesAndTheirIntensity) {
    TEffectsWorld t("2");
    // With no parent given the source hangs under the root cube. The flag adds the flame as a
    // second effect after the smoke; SetFireIntensity needs that pair.
    TGLDummyCube* fire = t.World.Effects().CreateFireSource(nullptr, true, 2);
    EXPECT_EQ(fire->Parent(), t.World.Scene().RootCube);
    ASSERT_EQ(fire->Effects.Count(), 2);
    auto* smoke = dynamic_cast<TGLSourcePFXEffect*>(fire->Effects.Items(0));
    auto* flame = dynamic_cast<TGLSourcePFXEffect*>(fire->Effects.Items(1));
    EXPECT_EQ(smoke->Manager(), t.World.Scene().SmokeManager);
    EXPECT_EQ(flame->Manager(), t.World.Scene().FireManager);
    // A higher density and intensity shorten the interval, so more particles come: 0.3 / 2.5 =
    // 0.12 s for smoke and 0.015 / 2.5 = 0.006 s for flame.
    EXPECT_DOUBLE_EQ(smoke->ParticleInterval(), 0.3 / (1.25 * 2));
    EXPECT_DOUBLE_EQ(flame->ParticleInterval(), 0.015 / (1.25 * 2));
    // The new intervals are 0.04 s for smoke, shorter than before, and 0.012 s for flame, longer
    // than before. Setting the intensity later therefore does not give the intervals that creation
    // would.
    t.World.Effects().SetFireIntensity(*fire, 3);
    EXPECT_DOUBLE_EQ(smoke->ParticleInterval(), 0.1 / (2 * 1.25));
    EXPECT_DOUBLE_EQ(flame->ParticleInterval(), 0.03 / (2 * 1.25));

    TGLDummyCube* bare = t.World.Effects().CreateFireSource(fire, false, 1);
    EXPECT_EQ(bare->Parent(), fire);
    EXPECT_EQ(bare->Effects.Count(), 1);
    // A source made without a flame has a single effect, and changing its intensity is refused by
    // an assertion.
    EXPECT_THROW(t.World.Effects().SetFireIntensity(*bare, 1), EAssertionFailed);
}

TEST(WorldEffects, ImpactsMakeTwoToFourPuffs) {
    TEffectsWorld t;
    // The number of puffs is random, so the impact is repeated to exercise the range.
    for (int i = 0; i < 20; ++i) {
        // Without clearing, the puffs of earlier rounds would add up and break the upper limit of
        // 4.
        t.World.Scene().DustManager->ClearParticles();
        t.World.Effects().GroundImpact(TVector(10, 20, 300, 1));
        const int n = t.World.Scene().DustManager->ParticleCount();
        EXPECT_GE(n, 2);
        EXPECT_LE(n, 4);
        const TGLParticle* dust = t.World.Scene().DustManager->Particles(0);
        // The impact is given at height 300, but the dust is placed on the ground below it.
        EXPECT_FLOAT_EQ(dust->Position.z, 5); // the flat ground of a world without terrain
        EXPECT_GE(dust->Velocity.z, 0);
    }
    t.World.Effects().HitImpact(TVector(0, 0, 100, 1));
    // Hit puffs come in pairs like those of an explosion, one smoke and one fire particle each.
    EXPECT_EQ(t.World.Scene().SmokeManager->ParticleCount(), t.World.Scene().FireManager->ParticleCount());
    EXPECT_GE(t.World.Scene().SmokeManager->ParticleCount(), 2);
}

TEST(WorldEffects, ModelImageAndSpriteMaterialsAreMadeOnce) {
    TEffectsWorld t;
    // The material's name is built from the size and the file, so another size of the same model
    // is a separate entry.
    TGLLibMaterial& image = t.World.Effects().ModelImage("Kestrel.3ds", 64);
    EXPECT_EQ(image.Name, "TDTM-64-Kestrel.3ds");
    std::unique_ptr<TGLProxyObject> proxy = t.World.CreateModelProxy("Kestrel.3ds");
    // The tag holds the scale of the picture as an integer: 1000 divided by the model's bounding
    // radius, rounded.
    EXPECT_EQ(image.Tag, static_cast<int>(std::lround(1000 / proxy->BoundingRadius())));
    EXPECT_EQ(image.Material.BlendingMode, TBlendingMode::bmTransparency);
    EXPECT_EQ(image.Texture.TextureFormat, TGLTextureFormat::tfAlpha);
    // Comparing addresses proves that the second request returns the same material and not an
    // equal copy.
    EXPECT_EQ(&t.World.Effects().ModelImage("Kestrel.3ds", 64), &image);

    // With the front end's renderer the picture is its top view.
    int renders = 0;
    SetScenePart(t.World, &TDVScene::RenderTopView,
                 [&](const std::string& file, int size, float& inverseRadius) {
                     ++renders;
                     EXPECT_EQ(file, "Vulture.3ds");
                     inverseRadius = 0.0625f;
                     return TImage(size, size);
                 });
    // Another model is used, because the Kestrel picture already exists and would be returned
    // without rendering.
    TGLLibMaterial& top = t.World.Effects().ModelImage("Vulture.3ds", 32);
    // 1000 x 0.0625 = 62.5, and here the half goes up to 63, unlike the debris counts, where 12.5
    // goes to the even 12.
    EXPECT_EQ(top.Tag, 63); // 62.5 to the nearest
    EXPECT_FALSE(top.Texture.Disabled);
    t.World.Effects().ModelImage("Vulture.3ds", 32);
    EXPECT_EQ(renders, 1);

    EXPECT_THROW(t.World.Effects().SpriteMaterial("NoSuchSprite"), EFileError);
    // A failed load leaves no entry behind, so a later lookup by name cannot find a half-made
    // material.
    EXPECT_EQ(t.World.Materials().LibMaterialByName("SPRT-NoSuchSprite"), nullptr);
}

// --- Sounds -----------------------------------------------------------------------------------

TEST(WorldSounds, EmittersAreReusedOnceSilentAndMadeWhenAllPlay) {
    TSoundWorld t;
    TDVAirplane* a = t.Add("A", 0, TVector(0, 0, 1000, 1));
    TDVAirplane* b = t.Add("B", 0, TVector(0, 0, 1000, 1));
    // The two calls come back to back. The first emitter is still playing at the second call, so a
    // second one is made instead of cutting the first short.
    t.World.Sound().PlaySoundAt("A", "Explosion");
    t.World.Sound().PlaySoundAt("A", "Explosion");
    ASSERT_EQ(t.World.Sound().AirplaneEmitters.size(), 2u);
    TGLBSoundEmitter* first = t.World.Sound().AirplaneEmitters[0].Emitter;
    EXPECT_TRUE(first->Playing());
    EXPECT_NE(first, t.World.Sound().AirplaneEmitters[1].Emitter);
    // Ten seconds outlast the tone, so both emitters are silent and free for reuse.
    t.Hear(10);
    EXPECT_FALSE(first->Playing());
    // The third call takes the first silent one and moves it to the requesting airplane.
    t.World.Sound().PlaySoundAt("B", "explosion");
    ASSERT_EQ(t.World.Sound().AirplaneEmitters.size(), 2u);
    EXPECT_TRUE(first->Playing());
    EXPECT_EQ(first->OwnerBaseSceneObject(), b->Visual());
    // Other names have their own entries; B's release takes its emitters out of the pool.
    t.World.Sound().PlaySoundAt("B", "BigImpact_0");
    EXPECT_EQ(t.World.Sound().AirplaneEmitters.size(), 3u);
    // B holds two of the three emitters, the one moved to it and the one for BigImpact_0. Both
    // leave with its visual, and only the one on A remains.
    b->SetVisual(nullptr);
    ASSERT_EQ(t.World.Sound().AirplaneEmitters.size(), 1u);
    EXPECT_EQ(t.World.Sound().AirplaneEmitters[0].Emitter->OwnerBaseSceneObject(), a->Visual());

    EXPECT_THROW(t.World.Sound().PlaySoundAt("Nobody", "Explosion"), EAssertionFailed);
    // B is still in the world, but an emitter needs a visual to sit on, so the request is refused.
    EXPECT_THROW(t.World.Sound().PlaySoundAt("B", "Explosion"), EAssertionFailed); // no visual any more

    // Sounds at a point have a pool of their own. The first still plays when the second is asked
    // for, so two emitters exist, each at its own position.
    t.World.Sound().PlaySoundAtPoint("Explosion", TVector(1, 2, 3, 1));
    t.World.Sound().PlaySoundAtPoint("Explosion", TVector(4, 5, 6, 1));
    ASSERT_EQ(t.World.Sound().PositionalEmitters.size(), 2u);
    EXPECT_FLOAT_EQ(t.World.Sound().PositionalEmitters[1].Emitter->OwnerBaseSceneObject()->Position.X(), 4);
    t.World.Clear();
    EXPECT_TRUE(t.World.Sound().PositionalEmitters.empty());
    EXPECT_TRUE(t.World.Sound().AirplaneEmitters.empty());
}

namespace {

// Silent channels that log the order of the calls.
class TLoggingChannels : public TSilentPlaybackChannels {
public:
    std::vector<std::string> Log;
    int LoadSample(const uint8_t* data, size_t size, bool loop, const std::string& name) override {
        // The sample number is known only after the base call, so loading and playing are logged
        // after it, while freeing and stopping are logged before theirs.
        const int sample = TSilentPlaybackChannels::LoadSample(data, size, loop, name);
        Log.push_back("load " + std::to_string(sample));
        return sample;
    }
    void FreeSample(int sample) override {
        Log.push_back("free " + std::to_string(sample));
        TSilentPlaybackChannels::FreeSample(sample);
    }
    int PlaySample(int sample) override {
        const int channel = TSilentPlaybackChannels::PlaySample(sample);
        Log.push_back("play " + std::to_string(sample) + " on " + std::to_string(channel));
        return channel;
    }
    void StopChannel(int channel) override {
        Log.push_back("stop " + std::to_string(channel));
        TSilentPlaybackChannels::StopChannel(channel);
    }
};

} // namespace

TEST(WorldSounds, MusicNeverOverlapsAndTheFirstOneShotStopsNothing) {
    TEffectsWorld t;
    TLoggingChannels channels;
    SetScenePart(t.World, &TDVScene::SoundChannels, &channels);
    const std::string tone = std::string(DRAVEX_TEST_DATA) + "/sounds/tone.mp3";
    t.World.Sound().PlaySound(tone);
    // Exactly two entries, load and play: with no earlier sound there is nothing to stop or free.
    ASSERT_EQ(channels.Log.size(), 2u);
    EXPECT_EQ(channels.Log[0].substr(0, 5), "load ");
    EXPECT_EQ(channels.Log[1].substr(0, 5), "play ");

    channels.Log.clear();
    t.World.Sound().PlayMusic(tone, true);
    // The numbers of the first music are kept, since the next PlayMusic overwrites both fields.
    const int oldChannel = t.World.Sound().MusicChannel, oldSample = t.World.Sound().MusicSample;
    channels.Log.clear();
    t.World.Sound().PlayMusic(tone, false);
    // The old music stops before the new starts; its sample is freed after.
    ASSERT_EQ(channels.Log.size(), 4u);
    // Loading comes first, so that a file that cannot be loaded fails while the old music is still
    // untouched.
    EXPECT_EQ(channels.Log[0], "load " + std::to_string(t.World.Sound().MusicSample));
    EXPECT_EQ(channels.Log[1], "stop " + std::to_string(oldChannel));
    EXPECT_EQ(channels.Log[2].substr(0, 5), "play ");
    EXPECT_EQ(channels.Log[3], "free " + std::to_string(oldSample));
    EXPECT_TRUE(channels.ChannelPlaying(t.World.Sound().MusicChannel));

    t.World.Sound().StopMusic();
    // Without music the channel is -1 and the sample 0. Channel 0 is a real channel, so it cannot
    // stand for none.
    EXPECT_EQ(t.World.Sound().MusicChannel, -1);
    EXPECT_EQ(t.World.Sound().MusicSample, 0);
    EXPECT_THROW(t.World.Sound().PlayMusic("NoSuchMusic.mp3", true), EFileError);
    t.World.Clear();
    // The channels are declared after the world and die before it. The world is cleared and the
    // pointer taken out first, or the world would keep a dangling one.
    SetScenePart(t.World, &TDVScene::SoundChannels, nullptr);
}

TEST(WorldSounds, MusicPlaysOnTheSoundManagersChannelsAndPausesWithTheMatch) {
    TSoundWorld t;
    // The same object serves as channels and as manager. That is what lets a pause of the match
    // reach the music.
    SetScenePart(t.World, &TDVScene::SoundChannels, &t.Manager);
    SetScenePart(t.World, &TDVScene::SoundManager, &t.Manager);
    t.World.Settings().SetOptions(TStringList{"MusicVolume=40"});
    t.World.Sound().PlayMusic(std::string(DRAVEX_TEST_DATA) + "/sounds/tone.mp3", true);
    const int channel = t.World.Sound().MusicChannel;
    ASSERT_GE(channel, 0);
    EXPECT_TRUE(t.Manager.ChannelPlaying(channel));
    EXPECT_EQ(t.Manager.ChannelVolume(channel), 102); // 40% of 255
    t.Hear(0.5);
    // The position is kept to tell a pause from a restart: it must stay equal while paused and
    // then grow from there.
    const int64_t heard = t.Manager.ChannelPosition(channel);
    EXPECT_GT(heard, 0);

    // Pausing the match pauses the device's channels; they go on where they were.
    t.World.Start();
    t.World.Pause();
    t.Hear(0.5);
    EXPECT_EQ(t.Manager.ChannelPosition(channel), heard);
    t.World.Resume();
    t.Hear(0.5);
    EXPECT_GT(t.Manager.ChannelPosition(channel), heard);

    // Data that is no sound fails naming its file, and the music playing goes on.
    const std::filesystem::path bad = TestFolder("music") / "Broken.mp3";
    // The file exists and can be read, so the failure comes from decoding, not from opening it.
    WriteFile(bad, "not a sound at all");
    try {
        t.World.Sound().PlayMusic(bad.string(), true);
        ADD_FAILURE() << "no error";
    } catch (const EFileError& e) {
        EXPECT_NE(std::string(e.what()).find("Broken.mp3"), std::string::npos) << e.what();
    }
    // The failed call changed neither the channel nor its playing, because the new sample is made
    // before the old music is stopped.
    EXPECT_EQ(t.World.Sound().MusicChannel, channel);
    EXPECT_TRUE(t.Manager.ChannelPlaying(channel));
    t.World.Sound().StopMusic();
    EXPECT_FALSE(t.Manager.ChannelPlaying(channel));
    // The manager dies before the world, being a member of the derived struct, so the world must
    // not keep pointers to it.
    SetScenePart(t.World, &TDVScene::SoundChannels, nullptr);
    SetScenePart(t.World, &TDVScene::SoundManager, nullptr);
}

TEST(WorldSounds, EnginesVolumeReachesTheJetSoundsAndTheWindOnlyBlowsAfterAnAirBrake) {
    TSoundWorld t;
    TDVAirplane* a = t.Add("A", 0, TVector(0, 0, 1000, 1));
    ASSERT_NE(a->JetSound(), nullptr);
    EXPECT_TRUE(a->JetSound()->Playing());
    // The option is set while the jet sound is already playing, so it has to reach existing
    // emitters and not just later ones.
    t.World.Sound().SetEnginesVolume(0.5f);
    EXPECT_FLOAT_EQ(a->JetSound()->Source.Volume, 0.5f);
    a->Progress(0.01);
    // Pitch follows the thrust; the volume stays scaled by the option.
    TGLSoundSource* jet = a->JetSound()->PlayingSource();
    ASSERT_NE(jet, nullptr);
    // The pitch has a floor of 0.4 times 22050, that is 8820, however low the thrust.
    EXPECT_GE(jet->Frequency(), static_cast<int>(22050 * 0.4));
    EXPECT_LE(jet->Volume(), 0.5f);

    a->Progress(0.01);
    EXPECT_FALSE(a->WindSound()->Playing());
    // The brake is a request for one step: Progress takes it, starts the wind and clears the flag.
    // Without a new call the next step silences the wind again.
    a->AirBrake();
    a->Progress(0.01);
    EXPECT_TRUE(a->WindSound()->Playing());
    EXPECT_FALSE(a->AirBrakeActive);
    // The wind's volume follows the speed within limits: from 125 units per second on, 125 x 0.008
    // = 1 is the full volume, and a slow airplane still gets 0.05.
    const float v = std::clamp(a->Speed() * 0.008f, 0.05f, 1.0f);
    EXPECT_NEAR(a->WindSound()->PlayingSource()->Volume(), v, 0.01f);
    a->Progress(0.01);
    EXPECT_FALSE(a->WindSound()->Playing());
}

// --- Damage -----------------------------------------------------------------------------------

TEST(AirplaneDamage, HeavyHitsComeWithProbabilityTwoDamageOverHull) {
    TEffectsWorld t;
    TDVAirplane* a = t.Add("A", 1, TVector(0, 0, 1000, 1));
    // The chance is twice the damage over the hull, capped at 1: 10 on 100 gives 0.2, while 60 on
    // 100 would give 1.2 and is simply certain.
    struct TCase {
        float Damage, Hull;
        double Probability;
    } cases[] = {{10, 100, 0.2}, {5, 100, 0.1}, {50, 100, 1}, {60, 100, 1}, {1, 400, 0.005}};
    for (const TCase& c : cases) {
        int heavy = 0;
        const int hits = 4000;
        for (int i = 0; i < hits; ++i) {
            // Hull and fire are reset before each hit. The damage would otherwise lower the hull
            // and raise the chance from hit to hit, and an old fire would count as a new heavy
            // hit.
            a->Hull = c.Hull;
            a->FireIntensity = 0;
            a->TakeDamage(a->Position, 0, c.Damage);
            if (a->FireIntensity > 0) ++heavy;
            // A light hit on an airplane that does not burn leaves it unburnt.
            EXPECT_TRUE(a->FireIntensity == 0 || a->FireIntensity == 0.5f * c.Damage);
        }
        const double p = static_cast<double>(heavy) / hits;
        // The tolerance is four standard deviations of the measured share: for 0.2 over 4000 hits
        // about 0.025. For a chance of 1 it shrinks to 1e-9, so every hit must be heavy.
        EXPECT_NEAR(p, c.Probability, 4 * std::sqrt(c.Probability * (1 - c.Probability) / hits) + 1e-9)
            << c.Damage << " on " << c.Hull;
    }
}

TEST(AirplaneDamage, AHeavyHitSetsTheHitSideOnFire) {
    TEffectsWorld t;
    TDVAirplane* a = t.Add("A", 1, TVector(0, 0, 1000, 1)); // flying along +x, left is +y
    // Damage 100 on a hull of 100 is a certain heavy hit, so no luck is involved. The hit lies 30
    // units to the left, which is the model's +X.
    a->TakeDamage(a->Position + TVector(0, 30, 0, 0), 0, 100);
    ASSERT_NE(a->FireSource(), nullptr);
    EXPECT_EQ(a->FireSource()->Parent(), a->Visual());
    // Clamped to the collision size's first component (6), 2 units behind.
    EXPECT_FLOAT_EQ(a->FireSource()->Position.X(), 6);
    EXPECT_FLOAT_EQ(a->FireSource()->Position.Z(), -2);
    // A heavy hit sets the fire to half its damage, 100 x 0.5 = 50.
    EXPECT_FLOAT_EQ(a->FireIntensity, 50);
    EXPECT_FLOAT_EQ(a->Hull, 0);
    EXPECT_EQ(a->LastHitTeam, 0);
    ASSERT_FALSE(t.World.Sound().SoundLog.empty());
    EXPECT_EQ(t.World.Sound().SoundLog.back().Name.substr(0, 10), "BigImpact_");

    TDVAirplane* b = t.Add("B", 1, TVector(0, 0, 1000, 1));
    // An offset of 2 to the right lies within the limit of 6 and is kept as it is, with its sign.
    b->TakeDamage(b->Position + TVector(0, -2, 0, 0), 0, 100);
    EXPECT_FLOAT_EQ(b->FireSource()->Position.X(), -2);
    // Repair puts the fire out; its source goes in the next step.
    b->Repair();
    b->Progress(0.01);
    EXPECT_EQ(b->FireSource(), nullptr);
    EXPECT_FLOAT_EQ(b->Hull, 100);
}

TEST(AirplaneDamage, HullZeroIsAliveUntilFireOrAnyFurtherDamage) {
    TEffectsWorld t;
    TDVAirplane* a = t.Add("A", 1, TVector(0, 0, 1000, 1));
    // The airplane ends only when its hull falls below 0. Exactly 0 without a fire survives the
    // step.
    a->Hull = 0;
    a->Progress(0.01);
    EXPECT_FALSE(a->Terminated);
    // A hit at hull 0 is heavy (no division by zero) and destroys it in the next step.
    a->TakeDamage(a->Position, 0, 1);
    EXPECT_GT(a->FireIntensity, 0);
    EXPECT_FLOAT_EQ(a->Hull, -1);
    a->Progress(0.01);
    EXPECT_TRUE(a->Terminated);

    TDVAirplane* b = t.Add("B", 1, TVector(0, 0, 1000, 1));
    b->Hull = 0;
    b->TakeDamage(b->Position, 0, 0); // nothing at all: light and harmless
    EXPECT_FLOAT_EQ(b->FireIntensity, 0);
    // The fire burns 0.5 x 0.01 = 0.005 of hull in one step, enough to take it from 0 to below 0.
    b->FireIntensity = 0.5f;
    b->Progress(0.01);
    EXPECT_TRUE(b->Terminated);
}

TEST(AirplaneDamage, FireBurnsTheHullAndDrifts) {
    TEffectsWorld t;
    TDVAirplane* a = t.Add("A", 1, TVector(0, 0, 1000, 1));
    a->Hull = 100;
    a->FireIntensity = 10;
    a->TakeDamage(a->Position, 0, 0.001f); // light (2 x 0.001 / 100 is tiny) while burning
    a->Progress(0.01);
    EXPECT_LT(a->Hull, 100 - 0.001f);
    // The loss is the hit's 0.001 plus the fire's intensity times the step, 10 x 0.01 = 0.1.
    EXPECT_NEAR(a->Hull, 100 - 0.001f - 0.1f, 1e-3);
    // The intensity may drift by up to 0.05 in a step, in either direction.
    EXPECT_NEAR(a->FireIntensity, 10, 0.05f + 1e-4);
}

TEST(AirplaneDamage, KillPointsForACrashAndForFriendlyFire) {
    TEffectsWorld t;
    t.World.Scoreboard().AddTeam("Player", 0);
    t.World.Scoreboard().AddTeam("Enemies", 0);
    TDVAirplane* crashed = t.Add("Crashed", 1, TVector(0, 0, 1000, 1));
    TDVAirplane* friendly = t.Add("Friendly", 1, TVector(0, 0, 1000, 1));
    crashed->KillScore = 2;
    friendly->KillScore = 3;
    // Attacker and victim are both of team 1. The hull falls to -900, but the airplane ends only
    // when a step looks at it.
    friendly->TakeDamage(friendly->Position, 1, 1000);
    crashed->Notify(nullptr, opCollision);
    t.World.Start();
    // The crash ends in the first step; the hull below 0 is found in it and ends in the next.
    t.World.Progress(0.01);
    EXPECT_EQ(t.World.Scoreboard().Teams[1].Score, -2);
    t.World.Progress(0.01);
    // The crash cost the airplane's own team its 2 points. The second loss credits 3 to the team
    // of the last hit, here also team 1, which leaves 1.
    EXPECT_EQ(t.World.Scoreboard().Teams[1].Score, -2 + 3);
    EXPECT_EQ(t.World.Scoreboard().Teams[0].Score, 0);
}

TEST(AirplaneDamage, OrdinarySmokeNeedsMoreThanHalfThrottleDenseSmokeAnyThrust) {
    TEffectsWorld t;
    TDVAirplane* a = t.Add("A", 1, TVector(0, 0, 1000, 1));
    ASSERT_EQ(a->SmokeSources().size(), 1u);
    EXPECT_EQ(a->SmokeSources()[0]->Manager(), a->SmokeTrailManager());
    struct TCase {
        bool Dense;
        float Throttle;
        bool Smokes;
    } cases[] = {{false, 0.5f, false}, {false, 0.6f, true}, {false, 3, true}, {true, 0.01f, true}};
    // One airplane runs through all cases in order. The last leaves DenseSmoke on, which the check
    // after the loop relies on.
    for (const TCase& c : cases) {
        a->DenseSmoke = c.Dense;
        a->SetThrottle(c.Throttle);
        a->Progress(0.01);
        EXPECT_EQ(a->SmokeSources()[0]->Enabled, c.Smokes) << c.Dense << " " << c.Throttle;
    }
    // A dense-smoke airplane whose engine gives nothing does not smoke.
    a->Engine(0)->Output = 0;
    a->Engine(0)->FuelLeft = 0;
    a->Engine(0)->OutputInertia = 1e9f;
    a->Progress(0.01);
    EXPECT_FALSE(a->SmokeSources()[0]->Enabled);
}

TEST(AirplaneDamage, FlamesSitBehindTheEngines) {
    TEffectsWorld t;
    TDVAirplane* a = t.Add("A", 1, TVector(100, 0, 1000, 1)); // along +x
    a->SetThrottle(1);
    for (int i = 0; i < 100; ++i) a->Progress(0.01);
    // Still three flames after 100 steps: they do not pile up from step to step.
    ASSERT_EQ(a->FlameManager()->ParticleCount(), 3);
    EXPECT_EQ(a->FlameManager()->NbSides, 13);
    // The flame size gives a factor f that also spaces the flames. At f = 0.34 they start 5, 6.7
    // and 8.4 units behind the centre, each with up to 0.5 of play.
    const float f = a->FlameManager()->ParticleSize / 5;
    EXPECT_GT(f, 0.01f);
    EXPECT_LE(f, 0.34f);
    for (int j = 0; j < 3; ++j) {
        const TVector p = a->FlameManager()->Particles(j)->Position;
        // The engine sits 5 units behind the centre; each flame further back.
        const float behind = VectorDotProduct(a->Position - p, a->Direction);
        EXPECT_GE(behind, 5 + j * 5 * f - 1e-3f);
        EXPECT_LE(behind, 5 + j * 5 * f + 0.5f + 1e-3f);
    }
}

TEST(AirplaneDamage, VisualAssertionsAndTheTrailOutlivingTheAirplane) {
    TEffectsWorld t;
    TDVAirplane* a = t.Add("A", 1, TVector(0, 0, 1000, 1));
    // The airplane got its visual when it was added, and building a second one is refused.
    EXPECT_THROW(a->BuildVisual(), EAssertionFailed);
    a->SetThrottle(1);
    for (int i = 0; i < 50; ++i) t.World.Progress(0.01);
    // The pointer is taken before the release, because afterwards the airplane no longer gives its
    // trail away.
    TGLPerlinPFXManager* trail = a->SmokeTrailManager();
    ASSERT_GT(trail->ParticleCount(), 0);
    a->SetVisual(nullptr);
    EXPECT_THROW(a->ReleaseVisual(), EAssertionFailed);
    EXPECT_EQ(a->SmokeTrailManager(), nullptr);
    // The trail's particles outlive the airplane, and the manager frees itself once the last of
    // them is gone.
    EXPECT_TRUE(trail->AutoFreeWhenEmpty());
    EXPECT_EQ(a->JetSound(), nullptr);
    EXPECT_TRUE(a->SmokeSources().empty());
}

// --- Destruction and the wreck ----------------------------------------------------------------

TEST(AirplaneDamage, DestructionExplodesAndLeavesAWreckOnlyForExactAirplanes) {
    TEffectsWorld t;
    t.World.Start();
    TDVAirplane* a = t.Add("Player", 0, TVector(0, 0, 1000, 1));
    auto* missile = new TTestMissile(&t.World);
    missile->LoadFromFile("Kestrel.type");
    missile->SetName("Missile");
    missile->Position = TVector(0, 500, 1000, 1);
    missile->SetVisual(t.World.Scene().RootCube->AddNewChild<TGLDummyCube>());
    // Both are marked directly, without damage, so that only the ending itself is tested; the next
    // step carries it out.
    a->Terminated = true;
    missile->Terminated = true;
    t.World.Progress(0.01);
    // Both airplanes are gone after a single step, and the wreck has already joined the world in
    // the same one.
    ASSERT_EQ(t.World.MobileCount(), 1);
    auto* wreck = dynamic_cast<TDVAgonizingAirplane*>(t.World.MobileByIndex(0));
    ASSERT_NE(wreck, nullptr);
    EXPECT_EQ(wreck->Name(), "Player-Agonizing");
    // Airplanes explode with debris 10; missiles leave nothing.
    EXPECT_EQ(t.Debris(), 10);
    // The missile leaves no wreck and no debris, but its end is logged like the airplane's.
    EXPECT_EQ(t.World.Scoreboard().KillLog.size(), 2u);
}

// The lowest density gets the most sources, 3 instead of 2; the count does not grow with the
// density.
TEST(Wreck, FireSourcesFollowTheParticleDensity) {
    struct TCase {
        const char* Particles;
        size_t Sources;
    } cases[] = {{"0", 3}, {"1", 2}, {"2", 2}};
    for (const TCase& c : cases) {
        TEffectsWorld t(c.Particles);
        TDVAirplane* a = t.Add("A", 1, TVector(0, 0, 1000, 1));
        auto* wreck = new TDVAgonizingAirplane(&t.World);
        wreck->InitFromAirplane(*a, 1.5f);
        ASSERT_EQ(wreck->FireSources().size(), c.Sources) << c.Particles;
        for (TGLDummyCube* source : wreck->FireSources()) {
            EXPECT_EQ(source->Parent(), wreck->ModelProxy());
            EXPECT_LE(std::fabs(source->Position.X()), 3.0f); // half the radius 6
        }
        // The model hangs under the root cube and not under the airplane's visual, so it stays
        // when that visual is released.
        EXPECT_EQ(wreck->ModelProxy()->Parent(), t.World.Scene().RootCube);
        EXPECT_FLOAT_EQ(wreck->LifeLeft, 15);
        EXPECT_LE(std::fabs(wreck->SpinRate), 150);
        EXPECT_EQ(wreck->CollisionVolume()->CollisionType, ctMobile);
        EXPECT_FLOAT_EQ(wreck->CollisionVolume()->Radius(), 6);
        EXPECT_EQ(VectorDistance(wreck->Velocity(), a->Velocity()), 0);
    }
}

TEST(Wreck, FallsExplodesOnTheGroundAndStaysInvisibleFor15Seconds) {
    TEffectsWorld t;
    t.World.Start();
    TDVAirplane* a = t.Add("A", 1, TVector(0, 0, 300, 1));
    auto* wreck = new TDVAgonizingAirplane(&t.World);
    wreck->InitFromAirplane(*a, 1.5f);
    wreck->SetName("A-Agonizing");
    // The wreck is already initialised, so the airplane can go. Its visual is released before it
    // is freed.
    a->SetVisual(nullptr);
    TMobile::Free(a);
    const float vz0 = wreck->Velocity().z;
    t.World.Progress(0.01);
    // One step keeps 0.999 of the vertical speed and takes 1 off it, so level flight at 0 becomes
    // -1.
    EXPECT_NEAR(wreck->Velocity().z, vz0 * 0.999f - 1, 1e-3);
    int landed = -1;
    // The limit of 1600 steps lies beyond the life of 1500 and only keeps a wreck that never ends
    // from looping forever. The first step without a model is taken as the landing; once it is
    // known, the pointer is not followed again, so the wreck may be freed.
    for (int step = 1; step < 1600 && t.World.FindMobile("A-Agonizing"); ++step) {
        t.World.Progress(0.01);
        if (landed < 0 && !wreck->ModelProxy()) landed = step;
    }
    EXPECT_GT(landed, 0);
    EXPECT_EQ(t.World.FindMobile("A-Agonizing"), nullptr);
    // 15 s at 0.01 s a step are 1500 ticks; the two extra allow for rounding as the life is
    // counted down.
    EXPECT_GE(t.World.Tick, 1500);
    EXPECT_LE(t.World.Tick, 1502);
    int explosions = 0;
    for (const TDVSoundRecord& sound : t.World.Sound().SoundLog)
        if (sound.Kind == "point" && sound.Name.starts_with("Explosion")) ++explosions;
    // The landing is the only explosion; the end of the invisible wreck adds none.
    EXPECT_EQ(explosions, 1);
}
