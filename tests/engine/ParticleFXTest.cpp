// Particle managers, life colours, source effects and the particle renderer's frame building.
#include "engine/particles/ParticleFX.h"

#include "engine/base/RandomGenerator.h"
#include "engine/particles/ParticleSprites.h"
#include "engine/scene/Orvane.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// All four components are compared with EXPECT, which carries on after a mismatch, so one wrong
// colour reports each bad component. The label and age serve only the failure message.
void ExpectColor(const TVector& actual, const TVector& expected, const char* what, double age) {
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-5) << what << " component " << i << " at age " << age;
}

// Progresses a component by dt, advancing its clock.
struct TClock {
    double Now = 0;
    TProgressTimes Step(double dt) {
        // The clock moves before the pair is built, so the returned time is the end of the step: a
        // first Step(0.5) yields {0.5, 0.5}.
        Now += dt;
        return {dt, Now};
    }
};

} // namespace

TEST(LifeColors, InterpolatedAtAndBetweenKeys) {
    TGLLifeColoredPFXManager m;
    m.ColorInner = {1, 1, 0.75f, 1};
    m.ColorOuter = {0, 0, 0, 0};
    // A key holds its age, inner colour, outer colour and size scale. Birth acts as an unwritten
    // key at age 0 with the manager's colours and a scale of 1.
    m.LifeColors.Add(0.25, {1, 1, 0, 1}, {1, 0, 0, 1}, 2);
    m.LifeColors.Add(0.5, {1, 0, 0, 0}, {0, 0, 1, 0}, 5);
    struct TCase {
        double Age;
        TVector Inner, Outer;
        float Size;
    };
    // Values run linearly between neighbouring keys. Age 0.375 lies halfway between 0.25 and 0.5,
    // so the size is (2 + 5) / 2 = 3.5 and the inner green is (1 + 0) / 2 = 0.5. At 0.125 the size
    // is halfway from the birth scale 1 to 2, which is 1.5.
    const TCase cases[] = {
        {0, {1, 1, 0.75f, 1}, {0, 0, 0, 0}, 1},               // the manager's own colours at birth
        {0.125, {1, 1, 0.375f, 1}, {0.5f, 0, 0, 0.5f}, 1.5f}, // halfway to the first key
        {0.25, {1, 1, 0, 1}, {1, 0, 0, 1}, 2},                // on the first key
        {0.375, {1, 0.5f, 0, 0.5f}, {0.5f, 0, 0.5f, 0.5f}, 3.5f},
        {0.5, {1, 0, 0, 0}, {0, 0, 1, 0}, 5}, // on the last key
        {3.0, {1, 0, 0, 0}, {0, 0, 1, 0}, 5}, // beyond: the last key
    };
    for (const TCase& c : cases) {
        TPFXLifeSample s = m.ComputeLifeColors(c.Age);
        ExpectColor(s.Inner, c.Inner, "inner", c.Age);
        ExpectColor(s.Outer, c.Outer, "outer", c.Age);
        EXPECT_NEAR(s.SizeScale, c.Size, 1e-5) << "age " << c.Age;
        // Expected at age 0 too, where the scale is 1, so the flag does not depend on the sampled
        // value.
        EXPECT_TRUE(s.HasSizeScale);
    }
    // The last key's time doubles as the life span, so adding or moving the last key also changes
    // when particles die.
    EXPECT_DOUBLE_EQ(m.MaxParticleAge(), 0.5);
}

TEST(LifeColors, NoKeysGiveManagerColoursAndImmortalParticles) {
    TGLLifeColoredPFXManager m;
    m.ColorInner = {0.2f, 0.3f, 0.4f, 0.5f};
    TPFXLifeSample s = m.ComputeLifeColors(100);
    ExpectColor(s.Inner, m.ColorInner, "inner", 100);
    EXPECT_FALSE(s.HasSizeScale);
    // With no last key there is no age limit. Infinity lets an age comparison work without a
    // special case.
    EXPECT_TRUE(std::isinf(m.MaxParticleAge()));
    m.CreateParticles(3);
    TClock clock;
    // A hundred seconds pass, far beyond the short lives in the other tests, and the three
    // particles must remain.
    for (int i = 0; i < 100; ++i) m.DoProgress(clock.Step(1));
    EXPECT_EQ(m.ParticleCount(), 3);
}

TEST(ParticleManager, MovesParticlesAndRemovesThemAtMaximumAge) {
    TGLLifeColoredPFXManager m;
    // This one key fixes the maximum age at 1 second, which the steps below approach and then
    // meet.
    m.LifeColors.Add(1.0, {1, 1, 1, 1});
    TClock clock;
    TGLParticle* p = m.CreateParticle();
    // Without a cadencer a particle is dated 0. That matches the start of TClock, so here a
    // particle's age equals clock.Now.
    EXPECT_EQ(p->CreationTime, 0);
    p->Velocity = VectorMake(10, 0, -2);
    m.DoProgress(clock.Step(0.5));
    // This has to stop the test on failure, because Particles(0) throws when the list is empty.
    // The expected positions are velocity times 0.5 s: 10 gives 5 and -2 gives -1.
    ASSERT_EQ(m.ParticleCount(), 1);
    EXPECT_FLOAT_EQ(m.Particles(0)->Position.x, 5);
    EXPECT_FLOAT_EQ(m.Particles(0)->Position.z, -1);
    m.DoProgress(clock.Step(0.49));
    EXPECT_EQ(m.ParticleCount(), 1);
    // The limit is inclusive: a particle goes on reaching the maximum age, not on the first frame
    // after it.
    m.DoProgress(clock.Step(0.01)); // age reaches 1.0 exactly
    EXPECT_EQ(m.ParticleCount(), 0);
}

TEST(ParticleManager, FrictionSlowsByItsFactorPerSecond) {
    TGLParticleFXManager m;
    // The factor applies per second, not per frame. Each step of 0.25 s has to multiply the speed
    // by 0.5 to the power 0.25, about 0.841, so that four steps bring 8 down to 4 whatever the
    // frame rate.
    m.Friction = 0.5f;
    TGLParticle* p = m.CreateParticle();
    p->Velocity = VectorMake(8, 0, 0);
    TClock clock;
    for (int i = 0; i < 4; ++i) m.DoProgress(clock.Step(0.25));
    EXPECT_NEAR(p->Velocity.x, 4, 1e-4);
}

TEST(ParticleManager, CreatesManyAtOnceWithRunningIDsAndChecksIndexes) {
    TGLParticleFXManager m;
    TGLParticle* first = m.CreateParticles(5);
    ASSERT_EQ(m.ParticleCount(), 5);
    // The returned pointer is the first of the new batch, so a caller can go on to fill in the
    // particles it asked for.
    EXPECT_EQ(first, m.Particles(0));
    for (int i = 0; i < 5; ++i) EXPECT_EQ(m.Particles(i)->ID, i);
    // A request for none returns null, so a caller that passes a computed count must check before
    // using the pointer.
    EXPECT_EQ(m.CreateParticles(0), nullptr);
    EXPECT_THROW(m.Particles(5), EAssertionFailed);
    EXPECT_THROW(m.Particles(-1), EAssertionFailed);
    m.ClearParticles();
    // IDs 0 to 4 went to the cleared batch. Starting again at 0 would give two particles of one
    // manager the same ID over its life.
    EXPECT_EQ(m.CreateParticle()->ID, 5); // storage reused, numbering goes on
}

TEST(ParticleManager, DatesParticlesWithTheCadencersTime) {
    TGLCadencer cadencer;
    double now = 100;
    // The lambda captures now by reference, so assigning to the variable is all it takes to move
    // the cadencer's time.
    cadencer.SetClock([&] { return now; });
    cadencer.Mode = cmManual;
    TGLParticleFXManager m;
    m.SetCadencer(&cadencer);
    // The origin has to be taken while now is still 100. Only then does the later reading of 102.5
    // give 102.5 - 100 = 2.5.
    cadencer.CurrentTime(); // game time 0 is the first reading
    now = 102.5;
    EXPECT_DOUBLE_EQ(m.CreateParticle()->CreationTime, 2.5);
}

TEST(ParticleManager, FreeWhenEmptyWaitsForTheLastParticle) {
    TGLCadencer cadencer;
    double now = 0;
    cadencer.SetClock([&] { return now; });
    cadencer.Mode = cmManual;
    // The manager lives on the heap in a unique_ptr because FreeWhenEmpty takes it over and
    // destroys it later, from within a cadencer step.
    auto owned = std::make_unique<TGLLifeColoredPFXManager>();
    owned->LifeColors.Add(1.0, {1, 1, 1, 1});
    owned->SetCadencer(&cadencer);
    TGLParticleFXRenderer renderer;
    owned->SetRenderer(&renderer);
    // This plain pointer keeps the manager reachable after ownership is moved away. It is valid
    // only until the last particle has died.
    TGLLifeColoredPFXManager* m = owned.get();
    // Born at time 0 with a maximum age of 1, this particle is gone by the step at 1.2.
    m->CreateParticle();
    now = 0.6;
    m->CreateParticle(); // dies at 1.6
    // Two particles are alive at this point, so the call must only mark the manager and leave it
    // running.
    TGLParticleFXManager::FreeWhenEmpty(std::move(owned));
    EXPECT_TRUE(m->AutoFreeWhenEmpty());
    now = 0.8;
    cadencer.Progress();
    EXPECT_EQ(m->ParticleCount(), 2);
    // At 1.2 and 1.5 the second particle is 0.6 and 0.9 old. It is still alive, so the manager has
    // to be as well.
    for (double t : {1.2, 1.5}) {
        now = t;
        cadencer.Progress();
        // The renderer is asked first, and a failure ends the test, because reading m after an
        // early release would touch freed memory.
        ASSERT_EQ(renderer.ManagerCount(), 1) << "freed at " << t << " with a particle left";
        EXPECT_EQ(m->ParticleCount(), 1);
    }
    now = 1.7;
    cadencer.Progress();
    // The age is now 1.7 - 0.6 = 1.1, past the limit. From here on m dangles, so the release is
    // observed through the renderer instead.
    EXPECT_EQ(renderer.ManagerCount(), 0); // gone, and off its renderer
    now = 1.8;
    // A manager still registered with the cadencer would be called here after its destruction.
    cadencer.Progress(); // and off its cadencer
}

TEST(SourceEffect, EmitsAboutOneParticlePerIntervalOverUnevenFrames) {
    TGLBaseSceneObject object;
    // Locals die in reverse order, so the manager goes before the object that owns the source.
    // That is sound because a source drops its manager when the manager dies.
    TGLParticleFXManager m;
    auto* source = object.Effects.AddNew<TGLSourcePFXEffect>();
    source->SetManager(&m);
    source->SetParticleInterval(0.03);
    // Frame lengths vary on both sides of the 0.03 interval, so some frames emit nothing while
    // others owe more than one particle.
    TRandomGenerator frames(7);
    TClock clock;
    while (clock.Now < 30) source->DoProgress(clock.Step(0.001 + frames.Random() * 0.07));
    double expected = clock.Now / 0.03;
    // The margin of one particle over 30 s, about 1000 particles, holds only if the time left over
    // in a frame is carried into the next. Dropping the remainder each time would fall far short.
    EXPECT_NEAR(m.ParticleCount(), expected, 1.0);
    // Every particle is dated at the frame that emitted it.
    EXPECT_LE(m.Particles(m.ParticleCount() - 1)->CreationTime, clock.Now);
    // The manager has no cadencer and would date particles 0 by itself, so the date must come from
    // the times given to DoProgress. The frames after the last emission add up to less than one
    // interval, which leaves room within 0.08.
    EXPECT_GT(m.Particles(m.ParticleCount() - 1)->CreationTime, clock.Now - 0.08);
}

TEST(SourceEffect, EmitsNothingWithoutIntervalManagerOrWhenDisabled) {
    TGLBaseSceneObject object;
    TGLParticleFXManager m;
    auto* source = object.Effects.AddNew<TGLSourcePFXEffect>();
    source->SetManager(&m);
    // A negative interval is stored as 0, and 0 means no steady emission, so the setter keeps the
    // emission code from ever seeing a negative divisor or step.
    source->SetParticleInterval(-1);
    EXPECT_EQ(source->ParticleInterval(), 0);
    TClock clock;
    for (int i = 0; i < 100; ++i) source->DoProgress(clock.Step(0.1));
    EXPECT_EQ(m.ParticleCount(), 0);
    // The 10 s that passed without an interval are not owed afterwards. The next 0.6 s hold one
    // interval of 0.5, so exactly one particle appears rather than a backlog of 21.
    source->SetParticleInterval(0.5); // given an interval, it starts
    source->DoProgress(clock.Step(0.6));
    EXPECT_EQ(m.ParticleCount(), 1);
    source->Enabled = false;
    // Five seconds would be worth ten particles to an enabled source.
    source->DoProgress(clock.Step(5));
    EXPECT_EQ(m.ParticleCount(), 1);
    source->Burst(clock.Now, 0);
    EXPECT_EQ(m.ParticleCount(), 1);
    source->SetManager(nullptr);
    // Burst is called directly, without going through DoProgress, so it has to cope with a missing
    // manager itself.
    source->Burst(clock.Now, 3);
    EXPECT_EQ(m.ParticleCount(), 1);
}

TEST(SourceEffect, ATinyIntervalAfterALongFrameDoesNotFreeze) {
    TGLBaseSceneObject object;
    TGLParticleFXManager m;
    auto* source = object.Effects.AddNew<TGLSourcePFXEffect>();
    source->SetManager(&m);
    source->SetParticleInterval(1e-9);
    TClock clock;
    // Ten seconds at this interval would owe 10 / 1e-9 = 1e10 particles. The emission for one step
    // stops at 10000, which bounds both the time and the memory a single long frame can take.
    source->DoProgress(clock.Step(10));
    EXPECT_EQ(m.ParticleCount(), 10000);
}

TEST(SourceEffect, BurstPlacesRelativeToTheObjectAndTurnsVelocity) {
    TGLBaseSceneObject object;
    object.Position.SetPoint(100, 200, 300);
    // These two axes turn the object so that a local z offset becomes a world x offset. The
    // initial position (0, 0, 5) thus lands at 100 + 5 = 105 in x, and the velocity (0, 0, 10)
    // becomes (10, 0, 0).
    object.Direction.SetVector(1, 0, 0); // local z along world x
    object.Up.SetVector(0, 0, 1);        // local y along world z
    TGLParticleFXManager m;
    auto* source = object.Effects.AddNew<TGLSourcePFXEffect>();
    source->SetManager(&m);
    source->InitialPosition = PointMake(0, 0, 5);
    source->InitialVelocity = VectorMake(0, 0, 10);
    source->PositionMode = spmRelative;
    source->VelocityMode = svmRelative;
    source->Burst(42, 2);
    ASSERT_EQ(m.ParticleCount(), 2);
    // This refers to the manager's own storage, so it must not be read once ClearParticles has run
    // below.
    const TGLParticle& p = *m.Particles(0);
    EXPECT_NEAR(p.Position.x, 105, 1e-4);
    EXPECT_NEAR(p.Position.y, 200, 1e-4);
    EXPECT_NEAR(p.Position.z, 300, 1e-4);
    EXPECT_NEAR(p.Velocity.x, 10, 1e-4);
    EXPECT_NEAR(p.Velocity.z, 0, 1e-4);
    // The time given to Burst is used as it stands.
    EXPECT_EQ(p.CreationTime, 42);

    // Absolute modes: offset and velocity as given; dispersion stays within its box.
    source->PositionMode = spmAbsoluteOffset;
    // The object's rotation no longer matters in these modes: the offset of 5 stays on world z,
    // giving 300 + 5 = 305, while x stays centred on 100.
    source->VelocityMode = svmAbsolute;
    source->PositionDispersion = 2;
    source->VelocityDispersion = 3;
    m.ClearParticles();
    // Two hundred samples make a dispersion that is too wide likely to show. The extra 0.0001 in
    // the limits allows for float rounding.
    source->Burst(0, 200);
    for (int i = 0; i < m.ParticleCount(); ++i) {
        const TGLParticle& q = *m.Particles(i);
        EXPECT_LE(std::fabs(q.Position.x - 100), 2.0001f);
        EXPECT_LE(std::fabs(q.Position.z - 305), 2.0001f);
        EXPECT_LE(std::fabs(q.Velocity.z - 10), 3.0001f);
        EXPECT_LE(std::fabs(q.Velocity.x), 3.0001f);
    }
}

TEST(SourceEffect, ForgetsAManagerThatDies) {
    TGLBaseSceneObject object;
    auto* source = object.Effects.AddNew<TGLSourcePFXEffect>();
    {
        // The inner scope destroys the manager while the source still refers to it, so the manager
        // has to tell the source on its way out.
        TGLParticleFXManager m;
        source->SetManager(&m);
    }
    EXPECT_EQ(source->Manager(), nullptr);
    // The interval makes the step below owe 100 particles, so a pointer that had been kept would
    // really be followed.
    source->SetParticleInterval(0.01);
    TClock clock;
    source->DoProgress(clock.Step(1)); // nothing to emit into, no crash
}

TEST(SourceEffect, RunsWithTheSceneUnderTheCadencer) {
    TOrvane scene;
    TGLCadencer cadencer;
    double now = 0;
    cadencer.SetClock([&] { return now; });
    cadencer.Mode = cmManual;
    cadencer.SetScene(&scene);
    TGLPerlinPFXManager smoke;
    // The manager and the scene run on one cadencer, so emission dates and particle ages share the
    // same game time.
    smoke.SetCadencer(&cadencer);
    auto* cube = scene.Objects().AddNewChild<TGLDummyCube>();
    auto* source = cube->Effects.AddNew<TGLSourcePFXEffect>();
    source->SetManager(&smoke);
    source->SetParticleInterval(0.1);
    for (int i = 1; i <= 100; ++i) {
        now = i * 0.02;
        cadencer.Progress();
    }
    // A hundred frames of 0.02 s make 2 s, or 20 intervals of 0.1. The margin of one covers
    // rounding and where the first reading puts time zero. No life colours are set, so no particle
    // expires meanwhile.
    EXPECT_NEAR(smoke.ParticleCount(), 20, 1);
    TGLBaseSceneObject::Free(cube); // the source goes with its object
    // The manager outlives its source and must still progress with nothing feeding it.
    now = 3;
    cadencer.Progress();
}

namespace {

// A renderer with one plain manager and a camera at the origin looking down -z (the view is
// the identity), so a particle's depth is -z.
struct TRendererFixture {
    // Declared before the managers, so it is destroyed after them and they can still leave its
    // list.
    TGLParticleFXRenderer Renderer;
    TGLPolygonPFXManager Near, Far;
    TRendererFixture() {
        for (TGLPolygonPFXManager* m : {&Near, &Far}) {
            m->SetRenderer(&Renderer);
            // Opaque white at the centre and the rim keeps particles well clear of the faintness
            // cut, so a missing depth points to sorting or clipping.
            m->ColorInner = {1, 1, 1, 1};
            m->ColorOuter = {1, 1, 1, 1};
            // Three sides give three triangles, which is 9 vertices a particle. The stride in
            // DrawOrder depends on this number.
            m->NbSides = 3;
            m->BlendingMode = TBlendingMode::bmTransparency;
        }
    }
    TGLParticle* At(TGLParticleFXManager& m, float z) {
        TGLParticle* p = m.CreateParticle();
        p->Position = PointMake(0, 0, z);
        return p;
    }
    // The depths of the particles in drawing order (one polygon of 3 triangles each).
    std::vector<float> DrawOrder(TGLParticleFXRenderer::TFrameSettings settings = {}) {
        const auto& v = Renderer.BuildFrame(settings);
        std::vector<float> depths;
        // Each particle fills 9 vertices and its centre carries its exact position, so one read
        // per stride is enough. Negating view z turns it into depth.
        for (size_t i = 0; i < v.size(); i += 9) depths.push_back(-v[i].Z); // the centre comes first
        return depths;
    }
};

} // namespace

TEST(ParticleRenderer, HighAccuracyDrawsFarthestFirstAcrossManagers) {
    TRendererFixture f;
    for (float z : {-5.0f, -50.0f, -20.0f}) f.At(f.Near, z);
    for (float z : {-30.0f, -1.0f, 4.0f}) f.At(f.Far, z); // the last one is behind the eye
    // High accuracy must merge the particles of both managers into one order, because blending
    // depends on what has already been drawn, whoever owns it.
    f.Renderer.ZSortAccuracy = saHigh;
    EXPECT_EQ(f.DrawOrder(), (std::vector<float>{50, 30, 20, 5, 1}));
    // The count covers particles that are drawn: six exist, and the one behind the eye is left
    // out.
    EXPECT_EQ(f.Renderer.LastParticleCount(), 5);
    EXPECT_GE(f.Renderer.LastSortTime(), 0);
}

TEST(ParticleRenderer, CoarseAccuracyKeepsDepthClassesInOrder) {
    for (TPFXSortAccuracy accuracy : {saLow, saOneTenth, saOneHalf}) {
        TRendererFixture f;
        TRandomGenerator r(3);
        // Alternating the managers makes the classes mix both lists. The depths spread between 1
        // and 1000, the range that the class width below assumes.
        for (int i = 0; i < 400; ++i) f.At(i % 2 ? f.Near : f.Far, -static_cast<float>(1 + r.Random() * 999));
        f.Renderer.ZSortAccuracy = accuracy;
        std::vector<float> order = f.DrawOrder();
        ASSERT_EQ(order.size(), 400u);
        // Classes split the depth range evenly: nothing is drawn after something more than
        // one class width nearer.
        size_t classes = std::max<size_t>(1, 400 / (accuracy == saLow        ? 32
                                                    : accuracy == saOneTenth ? 10
                                                                             : 2));
        // The 400 particles make 12, 40 or 200 classes for the three accuracies, so the widths are
        // about 83, 25 and 5 units. The width is the largest error in drawing order that an
        // accuracy may show.
        float width = 1000.0f / static_cast<float>(classes);
        // Holds the smallest depth drawn so far. Reading order[0] relies on the size check above.
        float nearest = order[0];
        for (float d : order) {
            // Inside a class the order is free, so a particle may lie behind one already drawn,
            // but by no more than a class width. The 1% is for rounding at class borders.
            EXPECT_LE(d, nearest + width * 1.01f) << "accuracy " << accuracy;
            nearest = std::min(nearest, d);
        }
    }
}

TEST(ParticleRenderer, ParticlesBeyondZMaxDistanceComeFirstUnsorted) {
    TRendererFixture f;
    for (float z : {-10.0f, -300.0f, -20.0f, -200.0f}) f.At(f.Near, z);
    // Depths 200 and 300 lie beyond this limit and skip the sort, while 10 and 20 are sorted as
    // usual.
    f.Renderer.ZMaxDistance = 100;
    EXPECT_EQ(f.DrawOrder(), (std::vector<float>{300, 200, 20, 10}));
    f.Near.ClearParticles();
    // The far pair is now created the other way round. In the first case list order and depth
    // order agreed, so this one shows that far particles really are unsorted.
    for (float z : {-200.0f, -300.0f, -10.0f}) f.At(f.Near, z);
    EXPECT_EQ(f.DrawOrder(), (std::vector<float>{200, 300, 10})); // far ones in list order
}

TEST(ParticleRenderer, BlendsTransparentPremultipliedAndAdditiveWithoutAlphaAndFogs) {
    TRendererFixture f;
    // Premultiplying scales the colour by alpha: (1, 0.5, 0) at 0.5 becomes (0.5, 0.25, 0).
    f.Near.ColorInner = f.Near.ColorOuter = {1, 0.5f, 0, 0.5f};
    f.At(f.Near, -10);
    auto v = f.Renderer.BuildFrame({});
    ASSERT_FALSE(v.empty());
    EXPECT_FLOAT_EQ(v[0].R, 0.5f);
    EXPECT_FLOAT_EQ(v[0].G, 0.25f);
    EXPECT_FLOAT_EQ(v[0].A, 0.5f);
    f.Near.BlendingMode = TBlendingMode::bmAdditive;
    v = f.Renderer.BuildFrame({});
    // Additive colour is scaled by alpha too, 1 * 0.5, but the alpha written out is 0. Both modes
    // can then share one premultiplied blend.
    EXPECT_FLOAT_EQ(v[0].R, 0.5f);
    EXPECT_FLOAT_EQ(v[0].A, 0); // adds to what is behind
    // Beyond the fog's end a transparent particle takes the fog colour; an additive one would
    // add nothing, so it is not drawn at all.
    TGLParticleFXRenderer::TFrameSettings fog;
    fog.Fog = true;
    // The particle at depth 10 is past the end at 5, so the fog covers it completely.
    fog.FogStart = 1, fog.FogEnd = 5;
    fog.FogColor = {0, 0, 1, 1};
    v = f.Renderer.BuildFrame(fog);
    EXPECT_TRUE(v.empty());
    f.Near.BlendingMode = TBlendingMode::bmTransparency;
    v = f.Renderer.BuildFrame(fog);
    EXPECT_FLOAT_EQ(v[0].R, 0);
    // Fog replaces the colour but not the opacity: a fog blue of 1 times alpha 0.5 gives 0.5.
    EXPECT_FLOAT_EQ(v[0].B, 0.5f);
}

TEST(ParticleRenderer, ParticlesTooFaintToChangeAPixelAreNotDrawn) {
    // Half a step of an 8-bit pixel is 0.5 / 255 = 0.00196.
    struct TCase {
        TBlendingMode mode;
        TVector colour;
        bool drawn;
    } cases[] = {
        {TBlendingMode::bmTransparency, {1, 1, 1, 0.0015f}, false},
        {TBlendingMode::bmTransparency, {0, 0, 0, 0.0025f}, true}, // darkens what is behind
        {TBlendingMode::bmAdditive, {1, 1, 1, 0.0015f}, false},
        {TBlendingMode::bmAdditive, {0.1f, 0.1f, 0.1f, 0.01f}, false},
        {TBlendingMode::bmAdditive, {1, 0.1f, 0, 0.0025f}, true},
    };
    // A transparent particle is judged by its alpha, since even black darkens the background. An
    // additive one is judged by its strongest colour times alpha: 0.1 * 0.01 = 0.001 is too faint,
    // while red 1 * 0.0025 = 0.0025 passes although its green and blue would not.
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.colour.x << " " << c.colour.w);
        TRendererFixture f;
        f.Near.BlendingMode = c.mode;
        f.Near.ColorInner = f.Near.ColorOuter = c.colour;
        f.At(f.Near, -10);
        EXPECT_EQ(!f.Renderer.BuildFrame({}).empty(), c.drawn);
    }
}

TEST(ParticleRenderer, SpritesFadeOutAsTheEyeComesWithinTwiceTheirSize) {
    // Half-side 5: whole from a depth of 10, half at 7.5, gone at 5 and nearer.
    struct TCase {
        float depth;
        float alpha; // < 0: not drawn
    } cases[] = {{40, 1}, {10, 1}, {7.5f, 0.5f}, {5.5f, 0.1f}, {5, -1}, {2, -1}};
    // The fade is linear, (depth - 5) / 5, and is held at 1 from depth 10 on. Depth 5.5 gives 0.5
    // / 5 = 0.1, and at 5 it reaches 0, so no vertices are built.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.depth);
        TGLParticleFXRenderer renderer;
        TGLCustomSpritePFXManager sprites;
        sprites.SetRenderer(&renderer);
        sprites.ParticleSize = 5;
        sprites.ColorInner = {1, 1, 1, 1};
        sprites.BlendingMode = TBlendingMode::bmTransparency;
        sprites.CreateParticle()->Position = PointMake(0, 0, -c.depth);
        const auto& v = renderer.BuildFrame({});
        if (c.alpha < 0) {
            EXPECT_TRUE(v.empty());
            continue;
        }
        // A sprite is a square of two triangles, hence six vertices. The check also protects the
        // reads of v[0].
        ASSERT_EQ(v.size(), 6u);
        EXPECT_NEAR(v[0].A, c.alpha, 1e-5f);
        EXPECT_NEAR(v[0].R, c.alpha, 1e-5f); // premultiplied
    }
}

TEST(ParticleRenderer, RunsSeparateSoftSpritesFromSharpPolygonsInDrawingOrder) {
    TRendererFixture f;
    TGLCustomSpritePFXManager sprites;
    sprites.SetRenderer(&f.Renderer);
    sprites.ColorInner = {1, 1, 1, 1};
    for (float z : {-60.0f, -40.0f, -20.0f}) sprites.CreateParticle()->Position = PointMake(0, 0, z);
    f.At(f.Near, -30);
    f.At(f.Far, -50);
    // Farthest first: sprite 60, polygon 50, sprite 40, polygon 30, sprite 20.
    const auto& v = f.Renderer.BuildFrame({});
    using TRun = TGLParticleFXRenderer::TRun;
    const std::vector<TRun>& runs = f.Renderer.Runs();
    // Must stop the test on failure, since the two tables below hold exactly five entries.
    ASSERT_EQ(runs.size(), 5u);
    const bool sharp[] = {false, true, false, true, false};
    const int counts[] = {6, 9, 6, 9, 6};
    int next = 0;
    for (size_t i = 0; i < runs.size(); ++i) {
        EXPECT_EQ(runs[i].Sharp, sharp[i]) << i;
        // Runs have to follow each other without gap or overlap, because each is a range of the
        // one vertex list. The starts are 0, 6, 15, 21 and 30, ending at 36.
        EXPECT_EQ(runs[i].First, next) << i;
        EXPECT_EQ(runs[i].Count, counts[i]) << i;
        next += runs[i].Count;
    }
    EXPECT_EQ(next, static_cast<int>(v.size()));
    // Neighbours of one kind make one run.
    f.Near.ClearParticles();
    f.Far.ClearParticles();
    f.Renderer.BuildFrame({});
    ASSERT_EQ(f.Renderer.Runs().size(), 1u);
    // With the polygons gone nothing separates the three sprites, so their 3 * 6 = 18 vertices
    // form a single run.
    EXPECT_EQ(f.Renderer.Runs()[0].Count, 18);
}

TEST(ParticleRenderer, SoftCoverageCountsEachSpritesPixels) {
    TRendererFixture f;
    TGLCustomSpritePFXManager sprites;
    sprites.SetRenderer(&f.Renderer);
    sprites.ParticleSize = 5;
    sprites.ColorInner = {1, 1, 1, 1};
    sprites.CreateParticle()->Position = PointMake(0, 0, -100);
    sprites.CreateParticle()->Position = PointMake(0, 0, -50);
    f.At(f.Near, -10); // sharp: not counted
    TGLParticleFXRenderer::TFrameSettings settings;
    // The comma makes BuildFrame run before the coverage is read. With the default settings there
    // is no pixel scale, so the result is 0.
    EXPECT_EQ((f.Renderer.BuildFrame(settings), f.Renderer.LastSoftCoverage()), 0);
    // 500 pixels a unit at depth 1: a 10-unit square spans 50 pixels at 100 and 100 at 50.
    settings.PixelsPerUnit = 500;
    f.Renderer.BuildFrame(settings);
    // Both sprites are centred on the same line of sight, yet their areas are added in full. The
    // figure measures pixels filled, overlap included, not pixels covered.
    EXPECT_NEAR(f.Renderer.LastSoftCoverage(), 50 * 50 + 100 * 100, 1);
}

TEST(ParticleRenderer, AtlasHoldsSharedPicturesOnce) {
    TGLParticleFXRenderer renderer;
    TGLPerlinPFXManager smoke, fire;
    TGLCustomSpritePFXManager dust;
    fire.SetShareSprites(&smoke);
    dust.SetShareSprites(&smoke);
    dust.SpritesPerTexture = sptFour;
    // The element type is spelled out because the three pointers have different types and a plain
    // braced list could not deduce a common one.
    for (TGLParticleFXManager* m : std::initializer_list<TGLParticleFXManager*>{&smoke, &fire, &dust})
        m->SetRenderer(&renderer);
    renderer.BuildFrame({});
    EXPECT_EQ(fire.SpriteImage(), smoke.SpriteImage());
    // Three managers add one picture between them. Without sharing, the atlas would need room for
    // more.
    EXPECT_EQ(renderer.Atlas().Width, 4 + 2 + 128 + 2); // white block, one 128-pixel picture
    unsigned revision = renderer.AtlasRevision();
    renderer.BuildFrame({});
    // A frame with unchanged pictures must keep the revision, which lets a user of the atlas skip
    // work while the number stays the same.
    EXPECT_EQ(renderer.AtlasRevision(), revision);
    smoke.Gamma = 2;
    // Gamma is a plain field that cannot announce a change, so whoever writes it has to invalidate
    // the sprites as well.
    smoke.InvalidateSprites();
    renderer.BuildFrame({});
    EXPECT_NE(renderer.AtlasRevision(), revision);
    // Fire already takes its picture from smoke, so the search for the owner of the picture would
    // go round without end.
    EXPECT_THROW(smoke.SetShareSprites(&fire), EAssertionFailed); // a cycle
}

TEST(PerlinSprites, MakeFourRoundPuffsThatFollowTheirSettings) {
    TGLPerlinPFXManager m;
    const TImage& image = *m.SpriteImage();
    ASSERT_EQ(image.Width, 128);
    auto alpha = [&](int x, int y) { return image.Pixel(x, y)[3]; };
    for (int q = 0; q < 4; ++q) {
        // The low bit of q picks the column and the next bit the row, so q = 2 starts at (0, 64).
        int x0 = (q & 1) * 64, y0 = (q >> 1) * 64;
        EXPECT_GT(alpha(x0 + 32, y0 + 32), 100) << "puff " << q << " has a dense centre";
        EXPECT_EQ(alpha(x0, y0), 0) << "puff " << q << " has clear corners";
    }
    auto total = [](const TImage& i) {
        long sum = 0;
        // Starting at 3 with a stride of 4 visits the alpha bytes alone, so the sum measures how
        // dense the puffs are.
        for (size_t k = 3; k < i.Pixels.size(); k += 4) sum += i.Pixels[k];
        return sum;
    };
    long plain = total(image);
    TGLPerlinPFXManager dim;
    dim.Brightness = 0.5f;
    EXPECT_LT(total(*dim.SpriteImage()), plain);
    TGLPerlinPFXManager thick;
    thick.Gamma = 2;
    // Here a Gamma above the default raises the total alpha, so a larger value means thicker
    // smoke.
    EXPECT_GT(total(*thick.SpriteImage()), plain);
}

TEST(ParticleStreaming, RoundTripsParticlesAndRejectsUnknownVersions) {
    TGLParticleFXManager m;
    TGLParticle* p = m.CreateParticle();
    p->Position = PointMake(1, 2, 3);
    p->Velocity = VectorMake(4, 5, 6);
    p->CreationTime = 7.25;
    p->EffectScale = 2;
    TParticleWriter w;
    m.WriteParticles(w);
    TGLParticleFXManager copy;
    TParticleReader r(w.Data.data(), w.Data.size());
    copy.ReadParticles(r);
    ASSERT_EQ(copy.ParticleCount(), 1);
    EXPECT_EQ(copy.Particles(0)->Position, p->Position);
    EXPECT_EQ(copy.Particles(0)->Velocity, p->Velocity);
    EXPECT_EQ(copy.Particles(0)->CreationTime, 7.25);
    EXPECT_EQ(copy.Particles(0)->EffectScale, 2);

    // Working on a copy leaves w.Data intact for the truncated read further down.
    std::vector<uint8_t> bad = w.Data;
    // The index is 4 + 4 + 11 = 19, and TGLParticle has 11 letters. A longer class name or another
    // field before the version would move the byte, and the test would then damage something else.
    bad[4 + 4 + 11] = 9; // the particle's version, after count and class name
    TParticleReader badReader(bad.data(), bad.size(), "scene.pfx");
    EXPECT_THROW(copy.ReadParticles(badReader), EFilerException);
    // Three missing bytes end the data partway through the stream, so the reader must check its
    // remaining length before it takes a value.
    TParticleReader shortReader(w.Data.data(), w.Data.size() - 3, "scene.pfx");
    try {
        copy.ReadParticles(shortReader);
        FAIL() << "a truncated stream was read";
    } catch (const EFilerException& e) {
        // The name given to the reader has to reach the message, so that a user can tell which
        // stream is damaged.
        EXPECT_NE(std::string(e.what()).find("scene.pfx"), std::string::npos);
    }
}

TEST(ParticleStreaming, ManagerPropertiesRoundTripAndBadNumbersNameTheKey) {
    TGLPerlinPFXManager m;
    m.ParticleSize = 5;
    m.Gamma = 1.2f;
    m.BlendingMode = TBlendingMode::bmTransparency;
    m.LifeColors.Add(0.3, {0.3f, 0.3f, 0.3f, 0.01f}, {}, 1);
    m.LifeColors.Add(5, {0.3f, 0.3f, 0.3f, 0}, {}, 16);
    TPFXProperties props;
    m.WriteProperties(props);
    // The lookup ignores case: the lower-case name still finds the class.
    auto copy = CreatePFXManagerByName("tglperlinpfxmanager");
    ASSERT_NE(copy, nullptr);
    copy->ReadProperties(props);
    auto& perlin = static_cast<TGLPerlinPFXManager&>(*copy);
    EXPECT_EQ(perlin.ParticleSize, 5);
    // Compared exactly, so the properties must store enough digits for 1.2f to return as the same
    // float.
    EXPECT_EQ(perlin.Gamma, 1.2f);
    EXPECT_EQ(perlin.BlendingMode, TBlendingMode::bmTransparency);
    ASSERT_EQ(perlin.LifeColors.Count(), 2);
    EXPECT_EQ(perlin.LifeColors.Items(1).SizeScale, 16);
    EXPECT_EQ(CreatePFXManagerByName("TGLNoSuchManager"), nullptr);
    try {
        // The comma is no decimal point here. Reading the 5 before it and dropping the rest would
        // silently load a wrong size, so the whole text has to be a number.
        perlin.ReadProperties({{"ParticleSize", "5,5"}});
        FAIL() << "a bad number was read";
    } catch (const EConvertError& e) {
        EXPECT_NE(std::string(e.what()).find("ParticleSize"), std::string::npos);
    }
}
