// Inertia, acceleration and bounces of scene objects.
#include "engine/scene/Behaviours.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(Inertia, DampingIntegratesInSubStepsOfAtMostTenMilliseconds) {
    TGLDamping damping{2, 0.5f, 0.01f};
    struct TCase {
        float Speed;
        double Frame;
    };
    // A 25 ms frame splits into steps of 10, 10 and 5 ms, a 7 ms frame is one short step, and the
    // last case comes to rest long before its 2 s are over.
    for (const TCase& c : {TCase{50, 0.025}, TCase{50, 0.5}, TCase{3, 0.007}, TCase{1, 2}}) {
        double s = c.Speed, left = c.Frame;
        // Repeated subtraction of 0.01 leaves rounding residue, so the limit is a tiny value
        // instead of zero; the speed check ends the loop once the object has stopped.
        while (left > 1e-12 && s > 0) {
            double h = std::min(left, 0.01);
            s -= (2 + 0.5 * s + 0.01 * s * s) * h;
            left -= h;
        }
        // The constant term can carry the reference's last step below zero, hence the clamp.
        EXPECT_NEAR(damping.Apply(c.Speed, c.Frame), std::max(s, 0.0), 1e-4)
            << "speed " << c.Speed << " frame " << c.Frame;
    }
    // One 25 ms frame is not one big step.
    float once = 50 - (2 + 0.5f * 50 + 0.01f * 2500) * 0.025f;
    // One step gives 50 - 52 * 0.025 = 48.7, while the three sub-steps give about 48.715, just
    // enough apart for the 0.01 margin.
    EXPECT_GT(std::fabs(damping.Apply(50, 0.025) - once), 0.01f);
    EXPECT_EQ(damping.Apply(1, 2), 0); // stops, never reverses
}

TEST(Inertia, MovesByTheDampedSpeedAndTurns) {
    TGLBaseSceneObject object;
    TGLBInertia* inertia = GetOrCreateInertia(object);
    EXPECT_EQ(GetOrCreateInertia(object), inertia);
    inertia->TranslationSpeed = VectorMake(30, 40, 0); // 50 units/s
    inertia->TranslationDamping.Linear = 0.1f;
    inertia->TurnSpeed = 90;
    inertia->DoProgress({0.5, 0.5});
    // The position checks below use this damped speed, not the initial 50, so damping has to be
    // applied before the move; 0.6 and 0.8 are 30/50 and 40/50.
    float expected = inertia->TranslationDamping.Apply(50, 0.5);
    EXPECT_NEAR(VectorLength(inertia->TranslationSpeed), expected, 1e-4);
    EXPECT_NEAR(object.Position.X(), 0.6f * expected * 0.5f, 1e-4); // direction kept
    EXPECT_NEAR(object.Position.Y(), 0.8f * expected * 0.5f, 1e-4);
    EXPECT_NEAR(object.TurnAngle(), 45, 1e-3);

    // A constant 1000 over 0.1 s would take off 100, more than the speed left, so the result must
    // be exactly null.
    inertia->TranslationDamping = {1000, 0, 0};
    inertia->DoProgress({0.1, 0.6});
    EXPECT_TRUE(VectorIsNull(inertia->TranslationSpeed));
}

TEST(Acceleration, FeedsTheInertiaEveryFrame) {
    TGLBaseSceneObject object;
    auto* gravity = GetOrCreateAcceleration(object);
    gravity->Acceleration = VectorMake(0, 0, -10);
    // The test never creates an inertia itself, so the lookup below also proves that the
    // acceleration supplies one. Ten frames of 0.1 s at -10 add up to -10.
    for (int i = 0; i < 10; ++i) object.Behaviours.DoProgress({0.1, 0.1 * (i + 1)});
    TGLBInertia* inertia = object.Behaviours.GetByClass<TGLBInertia>();
    ASSERT_NE(inertia, nullptr);
    EXPECT_NEAR(inertia->TranslationSpeed.z, -10, 1e-4);

    TGLBInertia plain;
    AddAcceleration(plain, VectorMake(1, 2, 3), 0.5);
    EXPECT_EQ(plain.TranslationSpeed, VectorMake(0.5f, 1, 1.5f));
}

TEST(SurfaceBounce, ReflectsOnlyTheSpeedIntoTheSurface) {
    struct TCase {
        TVector Speed, Normal;
        float Restitution;
        TVector Expected;
    };
    // In the second case, leaving the normal of length 2 unnormalised would turn z into -10 + 20 *
    // 2 = 30 instead of 0.
    const TCase cases[] = {
        {{5, 0, -10}, {0, 0, 1}, 0.5f, {5, 0, 5}}, // into the ground: z reflected, halved
        {{5, 0, -10}, {0, 0, 2}, 0, {5, 0, 0}},    // a normal's length does not matter
        {{5, 0, 10}, {0, 0, 1}, 0.5f, {5, 0, 10}}, // moving away: unchanged
        {{3, 0, 0}, {0, 0, 1}, 1, {3, 0, 0}},      // along the surface: unchanged
        {{-4, 0, 0}, {1, 0, 0}, 1, {4, 0, 0}},     // a wall, full restitution
        {{1, 1, -1}, {0, 0, 0}, 1, {1, 1, -1}},    // no normal: nothing
    };
    for (const TCase& c : cases) {
        // A fresh inertia for each case keeps one bounce from feeding the next.
        TGLBInertia inertia;
        inertia.TranslationSpeed = c.Speed;
        SurfaceBounce(inertia, c.Normal, c.Restitution);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(inertia.TranslationSpeed[i], c.Expected[i], 1e-5)
                << "speed (" << c.Speed.x << "," << c.Speed.y << "," << c.Speed.z << ") axis " << i;
    }
}
