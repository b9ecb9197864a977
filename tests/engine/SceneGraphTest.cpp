// The scene graph's frames, transforms, ownership and progression, with no GL.
#include "engine/base/Errors.h"
#include "engine/scene/Camera.h"
#include "engine/scene/HUDSprite.h"
#include "engine/scene/LightSource.h"
#include "engine/scene/Orvane.h"
#include "engine/scene/Points.h"
#include "engine/scene/Proxy.h"
#include "engine/scene/Sphere.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Suits rotations and small offsets. Checks on coordinates in the hundreds or thousands pass a
// wider tolerance, since float rounding grows with the value.
constexpr float Eps = 1e-4f;

// The w component is not compared, so tests that care whether a result is a point or a vector
// check w themselves.
void ExpectNear(const TVector& actual, const TVector& expected, float eps = Eps) {
    EXPECT_NEAR(actual.x, expected.x, eps) << "x";
    EXPECT_NEAR(actual.y, expected.y, eps) << "y";
    EXPECT_NEAR(actual.z, expected.z, eps) << "z";
}

// An airplane-like frame: nose along +X, up along +Z (the game's level flight).
void LevelFrame(TGLBaseSceneObject& o) {
    o.Direction.SetVector(1, 0, 0);
    o.Up.SetVector(0, 0, 1);
}

} // namespace

TEST(SceneFrame, ZUpWorldPutsTheLeftWingOnPlusY) {
    TGLDummyCube o;
    LevelFrame(o);
    o.Position.SetPoint(10, 20, 30);
    ExpectNear(o.LocalToAbsolute(XVector), {0, 1, 0}); // local x = Up x Direction: the left wing
    ExpectNear(o.LocalToAbsolute(YVector), {0, 0, 1});
    ExpectNear(o.LocalToAbsolute(ZVector), {1, 0, 0});
    // A point has w = 1 and picks up the translation, 20 + 1 = 21 in y, whereas the three axis
    // vectors above are only rotated.
    ExpectNear(o.LocalToAbsolute(PointMake(1, 0, 0)), {10, 21, 30});
    ExpectNear(o.AbsolutePosition(), {10, 20, 30});
}

TEST(SceneFrame, UpIsMadeOrthogonalAndScaleAppliesPerLocalAxis) {
    TGLDummyCube o;
    o.Direction.SetVector(1, 0, 0);
    o.Up.SetVector(1, 0, 1); // leans forward: only its part across Direction counts
    o.Scale.SetVector(2, 3, 4);
    // Removing the part of (1, 0, 1) along Direction leaves (0, 0, 1), which the y scale then
    // stretches to 3.
    ExpectNear(o.LocalToAbsolute(YVector), {0, 0, 3});
    ExpectNear(o.LocalToAbsolute(ZVector), {4, 0, 0});
    // The absolute axes are unit vectors, so the scale does not show here.
    ExpectNear(o.AbsoluteUp(), {0, 0, 1});
}

TEST(SceneFrame, TurnPitchRollFollowTheirDocumentedSense) {
    struct Case {
        const char* name;
        // A pointer to the member function lets one loop drive all three rotations.
        void (TGLBaseSceneObject::*op)(float);
        TVector direction, up;
    };
    const Case cases[] = {
        {"turn right", &TGLBaseSceneObject::Turn, {0, -1, 0}, {0, 0, 1}},
        {"pitch up", &TGLBaseSceneObject::Pitch, {0, 0, 1}, {-1, 0, 0}},
        {"roll left", &TGLBaseSceneObject::Roll, {1, 0, 0}, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TGLDummyCube o;
        // Rotations add up, so each case starts from a fresh object in level flight.
        LevelFrame(o);
        (o.*c.op)(90);
        // With the left wing on +Y, a right turn takes the nose from +X to -Y. Pitching up lifts
        // the nose to +Z and tips the up vector back to -X, and rolling left lays the up vector on
        // +Y.
        ExpectNear(o.Direction.AsVector(), c.direction);
        ExpectNear(o.Up.AsVector(), c.up);
    }
}

TEST(SceneFrame, TurnAngleTurnsByTheDifference) {
    TGLDummyCube o;
    LevelFrame(o);
    o.SetTurnAngle(30);
    // The angle is absolute, so going from 30 to -90 turns by -120. Turning by the full -90
    // instead would leave the object at -60.
    o.SetTurnAngle(-90);
    EXPECT_FLOAT_EQ(o.TurnAngle(), -90);
    ExpectNear(o.Direction.AsVector(), {0, 1, 0}); // -90: a quarter turn to the left
}

TEST(SceneFrame, ChildFollowsAMovedParentWithoutStaleCache) {
    TGLDummyCube root;
    auto* parent = root.AddNewChild<TGLDummyCube>();
    auto* child = parent->AddNewChild<TGLDummyCube>();
    child->Position.SetPoint(0, 0, 5);
    ExpectNear(child->AbsolutePosition(), {0, 0, 5}); // caches the matrices
    LevelFrame(*parent);
    parent->Position.SetPoint(100, 0, 0);
    ExpectNear(child->AbsolutePosition(), {105, 0, 0}); // local z is the parent's direction
    // The move is two levels above the child, so the invalidation must pass down through the
    // parent.
    root.Position.SetZ(-1);
    ExpectNear(child->AbsolutePosition(), {105, 0, -1});
    // Writing through DirectVector bypasses the change notice that SetPoint gives, so
    // TransformationChanged has to follow or the cached matrices stay in use.
    parent->Position.DirectVector().x = 200;
    parent->TransformationChanged();
    ExpectNear(child->AbsolutePosition(), {205, 0, -1});
}

TEST(SceneFrame, AbsoluteSetThroughARotatedScaledParentReadsBack) {
    TGLDummyCube root;
    auto* parent = root.AddNewChild<TGLDummyCube>();
    // The large offset, scale and rotation make the setters below invert a demanding parent
    // matrix, and the offset costs float precision, hence the tolerance of 0.01.
    parent->Position.SetPoint(-51200, -51200, 0);
    parent->Scale.SetVector(100, 100, 50);
    parent->Direction.SetVector(0, 1, 1);
    parent->Up.SetVector(0, 0, 1);
    parent->Turn(33);
    auto* child = parent->AddNewChild<TGLDummyCube>();

    const TVector p = PointMake(120, -45, 800);
    child->SetAbsolutePosition(p);
    ExpectNear(child->AbsolutePosition(), p, 0.01f);
    // Under a non-uniform scale the child's frame is sheared and no up can be orthogonal
    // to its direction in both frames, so directions are checked under a uniform one.
    parent->Scale.SetVector(50, 50, 50);
    // The direction is set before the up vector because up is made orthogonal to the direction in
    // force.
    child->SetAbsoluteDirection(VectorMake(0, 0, -1));
    child->SetAbsoluteUp(VectorMake(1, 0, 0));
    ExpectNear(child->AbsoluteDirection(), {0, 0, -1});
    ExpectNear(child->AbsoluteUp(), {1, 0, 0});

    // Round trips of points and vectors.
    for (TVector v : {PointMake(1, 2, 3), VectorMake(-4, 5, 0.5f)}) {
        TVector back = child->AbsoluteToLocal(child->LocalToAbsolute(v));
        ExpectNear(back, v, 1e-3f);
        // The w component must survive both conversions: 1 for the point, which takes the
        // translation, and 0 for the vector, which does not.
        EXPECT_FLOAT_EQ(back.w, v.w);
    }
}

TEST(SceneFrame, ProxyUnderRotatedParentPlacesTheMastersPointsAtTheProxy) {
    TOrvane scene;
    auto* masters = scene.Objects().AddNewChild<TGLDummyCube>();
    // Hiding the master's parent keeps the master itself from being drawn while proxies can still
    // use it.
    masters->Visible = false;
    auto* master = masters->AddNewChild<TGLSphere>();
    master->Radius = 2;
    master->Position.SetPoint(1000, 0, 0); // ignored by the proxy's drawing

    auto* parent = scene.Objects().AddNewChild<TGLDummyCube>();
    LevelFrame(*parent);
    parent->Turn(90); // nose along -Y
    parent->Position.SetPoint(0, 0, 100);
    auto* proxy = parent->AddNewChild<TGLProxyObject>();
    proxy->SetMasterObject(master);
    proxy->Position.SetPoint(0, 0, 10); // 10 ahead of the parent
    proxy->Scale.SetVector(3, 3, 3);

    // The turn sends the parent's nose from +X to -Y, so 10 ahead becomes y = -10.
    ExpectNear(proxy->AbsolutePosition(), {0, -10, 100});
    // The master's point on its own +z (its nose) is drawn ahead along the parent's nose.
    ExpectNear(proxy->LocalToAbsolute(PointMake(0, 0, 2)), {0, -16, 100});
    // The radius is the master's own and leaves out the proxy's scale of 3. The scale does act on
    // points: the nose at 2 lands 2 * 3 = 6 further ahead, at -16.
    EXPECT_FLOAT_EQ(proxy->BoundingRadius(), 2);
    EXPECT_EQ(proxy->Scene(), &scene);
}

// Counts its own destruction and the frames it was progressed.
struct TProbe : TGLBehaviour {
    // Not owned. The destructor writes to it, so the log must outlive the probe.
    std::vector<std::string>* log;
    std::string tag;
    TProbe(std::vector<std::string>* l, std::string t) : log(l), tag(std::move(t)) {}
    ~TProbe() override { log->push_back("free " + tag); }
    void DoProgress(const TProgressTimes& times) override {
        // The cast cuts the time to whole milliseconds, so a step of 0.025 s is logged as 25.
        log->push_back(tag + " " + std::to_string(static_cast<int>(times.deltaTime * 1000)));
    }
};
struct TEffectProbe : TGLObjectEffect {
    std::vector<std::string>* log;
    explicit TEffectProbe(std::vector<std::string>* l) : log(l) {}
    ~TEffectProbe() override { log->push_back("free effect"); }
    void DoProgress(const TProgressTimes&) override { log->push_back("effect"); }
};

TEST(SceneTree, ProgressRunsBehavioursEffectsEventThenChildren) {
    // Declared before the scene so that it is destroyed after it, because probes still in the tree
    // would write to it as they go.
    std::vector<std::string> log;
    TOrvane scene;
    auto* a = scene.Objects().AddNewChild<TGLDummyCube>();
    a->Behaviours.AddNew<TProbe>(&log, "a");
    a->Effects.AddNew<TEffectProbe>(&log);
    a->OnProgress = [&](TGLBaseSceneObject&, const TProgressTimes&) { log.push_back("event a"); };
    auto* b = a->AddNewChild<TGLDummyCube>();
    b->Behaviours.AddNew<TProbe>(&log, "b");

    TGLCadencer cadencer;
    double clock = 10;
    cadencer.SetClock([&] { return clock; });
    cadencer.SetScene(&scene);
    // The first call fixes the starting time. Its log entries are cleared below, so only a step of
    // known length is checked.
    cadencer.Progress();
    clock += 0.025;
    log.clear();
    cadencer.Progress();
    EXPECT_EQ(log, (std::vector<std::string>{"a 25", "effect", "event a", "b 25"}));
    // Scene time counts from the first reading, 10.025 - 10, and not from the clock's own zero.
    EXPECT_NEAR(scene.CurrentTime(), 0.025, 1e-9);

    log.clear();
    TGLBaseSceneObject::Free(a);
    // Children go before their parent's behaviours, and behaviours before effects. A child can
    // therefore still rely on its parent's parts while it is being destroyed.
    EXPECT_EQ(log, (std::vector<std::string>{"free b", "free a", "free effect"}));
    EXPECT_EQ(scene.Objects().Count(), 0);
}

TEST(SceneTree, ObjectsFreedDuringProgressionLeaveTheOthersTheirFrame) {
    // Each case: which child's event frees which child (-1: none); the others all run once.
    struct TCase {
        const char* name;
        int freeing, freed;
    } cases[] = {
        {"an earlier sibling", 1, 0}, {"itself", 1, 1}, {"a later sibling", 0, 2}, {"the last", 2, 2}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TOrvane scene;
        std::vector<TGLBaseSceneObject*> children;
        std::vector<int> runs(4, 0);
        int grandchildRuns = 0;
        for (int i = 0; i < 4; ++i) children.push_back(scene.Objects().AddNewChild<TGLDummyCube>());
        // The freed object's own child goes with it: it runs only when its parent had run
        // before it was freed, and not when its parent freed itself.
        auto* grandchild = children[c.freed]->AddNewChild<TGLDummyCube>();
        grandchild->OnProgress = [&](TGLBaseSceneObject&, const TProgressTimes&) { ++grandchildRuns; };
        for (int i = 0; i < 4; ++i)
            children[i]->OnProgress = [&, i](TGLBaseSceneObject&, const TProgressTimes&) {
                ++runs[i];
                // The run count limits the release to the first pass. The second pass calls the
                // surviving handlers again, and children[c.freed] dangles by then. Nothing follows
                // the call, because the handler may have freed its own object.
                if (i == c.freeing && runs[i] == 1) TGLBaseSceneObject::Free(children[c.freed]);
            };
        scene.Objects().DoProgress({0.01, 0.01});
        for (int i = 0; i < 4; ++i)
            if (i != c.freed) EXPECT_EQ(runs[i], 1) << "child " << i;
        // Children run in order, so one freed by itself or by a later sibling has already had its
        // turn, while one freed by an earlier sibling never gets it.
        EXPECT_EQ(runs[c.freed], c.freed <= c.freeing ? 1 : 0);
        // The comparison is strict here because an object's event comes before its children: an
        // object that frees itself takes the grandchild along before its turn.
        EXPECT_EQ(grandchildRuns, c.freed < c.freeing ? 1 : 0);
        EXPECT_EQ(scene.Objects().Count(), 3);
        // The next pass runs the three that are left.
        scene.Objects().DoProgress({0.01, 0.02});
        for (int i = 0; i < 4; ++i)
            if (i != c.freed) EXPECT_EQ(runs[i], 2) << "child " << i;
    }
}

TEST(SceneTree, ReferencesAreClearedWhenTheirTargetDies) {
    TOrvane scene;
    auto& root = scene.Objects();
    auto* target = root.AddNewChild<TGLDummyCube>();
    auto* master = root.AddNewChild<TGLSphere>();
    auto* camera = root.AddNewChild<TGLCamera>();
    auto* proxy = root.AddNewChild<TGLColorProxy>();
    camera->SetTargetObject(target);
    proxy->SetMasterObject(master);

    TGLBaseSceneObject::Free(target);
    EXPECT_EQ(camera->TargetObject(), nullptr);
    TGLBaseSceneObject::Free(proxy); // leaves the master
    // Target and proxy are gone, so the master and the camera remain. A proxy refers to its master
    // without owning it.
    EXPECT_EQ(root.Count(), 2);
    auto* proxy2 = root.AddNewChild<TGLProxyObject>();
    proxy2->SetMasterObject(master);
    TGLBaseSceneObject::Free(master);
    EXPECT_EQ(proxy2->MasterObject(), nullptr);
    // A watcher that dies first leaves no dangling entry behind (ASan checks this).
    auto* t2 = root.AddNewChild<TGLDummyCube>();
    camera->SetTargetObject(t2);
    TGLBaseSceneObject::Free(camera);
    // If the camera were still listed as a watcher, this release would notify a destroyed object.
    TGLBaseSceneObject::Free(t2);
}

TEST(SceneTree, TreeMistakesAreAssertions) {
    TGLDummyCube root;
    auto* a = root.AddNewChild<TGLDummyCube>();
    auto* b = a->AddNewChild<TGLDummyCube>();
    // b is a child of a, so the move would cut both off from the root and close a loop.
    EXPECT_THROW(a->MoveTo(b), EAssertionFailed);
    // The root is a local variable with no parent that owns it, so it must not be released this
    // way.
    EXPECT_THROW(TGLBaseSceneObject::Free(&root), EAssertionFailed);
    EXPECT_THROW(a->Position.SetCoordinate(4, 1), EAssertionFailed);
    b->MoveTo(&root);
    EXPECT_EQ(root.Count(), 2);
    // A moved object goes to the end of its new parent's list, here after a.
    EXPECT_EQ(b->Index(), 1);
    EXPECT_EQ(root.FindChild(""), a);
    TGLPoints points;
    // A new points object is empty, so even index 0 is out of range.
    EXPECT_THROW(points.SetPosition(0, PointMake(0, 0, 0)), EAssertionFailed);
}

TEST(SceneCamera, ProjectsAheadToTheCentreLeftToTheLeftUpUpwards) {
    TGLCamera camera;
    LevelFrame(camera);
    camera.DepthOfView = 1000;
    const int w = 800, h = 600;
    TVector centre = camera.WorldToScreen(PointMake(100, 0, 0), w, h);
    EXPECT_NEAR(centre.x, 400, 0.01);
    EXPECT_NEAR(centre.y, 300, 0.01);
    // Depths from 0 to 1 lie between the near and far planes, so z tells whether a point is within
    // the viewing range.
    EXPECT_GT(centre.z, 0);
    EXPECT_LT(centre.z, 1);
    EXPECT_LT(camera.WorldToScreen(PointMake(100, 10, 0), w, h).x, 400); // +Y is the left
    // Screen y grows upwards, as in GL, so a higher point gets a value above 300.
    EXPECT_GT(camera.WorldToScreen(PointMake(100, 0, 10), w, h).y, 300);
    EXPECT_GT(camera.WorldToScreen(PointMake(2000, 0, 0), w, h).z, 1); // beyond the far plane

    // A focal length of 7/60 of the height sees about 59 degrees vertically.
    camera.FocalLength = 7.0f / 60 * h;
    // Half the viewing angle at a distance of 100 gives the height of the view's upper edge,
    // tan(29.55 degrees) * 100, about 56.7. That point has to land on the top row, 600, within 2
    // pixels.
    float edge = std::tan(59.1f / 2 * 3.14159265f / 180) * 100;
    EXPECT_NEAR(camera.WorldToScreen(PointMake(100, 0, edge), w, h).y, h, 2);
    // Scene scale 2 magnifies twice.
    camera.SceneScale = 2;
    EXPECT_NEAR(camera.WorldToScreen(PointMake(100, 0, edge / 2), w, h).y, h, 2);
}

TEST(SceneCamera, TargetObjectIsLookedAtAndOrthogonalFitsOneOverScale) {
    TOrvane scene;
    auto* target = scene.Objects().AddNewChild<TGLDummyCube>();
    target->Position.SetPoint(50, 80, -20);
    auto* camera = scene.Objects().AddNewChild<TGLCamera>();
    camera->Position.SetPoint(5, 5, 5);
    camera->Up.SetVector(0, 0, 1);
    camera->DepthOfView = 1000;
    camera->SetTargetObject(target);
    // No direction is set on the camera, so the target lands in the middle of the 640 by 480 view
    // only if the camera turns towards it.
    TVector s = camera->WorldToScreen(target->AbsolutePosition(), 640, 480);
    EXPECT_NEAR(s.x, 320, 0.01);
    EXPECT_NEAR(s.y, 240, 0.01);

    // The model top view: radius r, camera 2r above, scene scale 1/r.
    TGLCamera top;
    const float r = 7;
    top.CameraStyle = csOrthogonal;
    top.Position.SetPoint(0, 0, 2 * r);
    top.Direction.SetVector(0, 0, -1);
    top.Up.SetVector(0, 1, 0);
    top.DepthOfView = 4 * r;
    top.SceneScale = 1 / r;
    // The point lies on the rim of a sphere of radius 7 and at its lowest level, 14 + 7 = 21 below
    // the camera. It must touch the top of the 128-pixel view and stay within the depth of 28.
    TVector edge = top.WorldToScreen(PointMake(0, r, -r), 128, 128);
    EXPECT_NEAR(edge.y, 128, 0.01);
    EXPECT_GT(edge.z, 0);
    EXPECT_LT(edge.z, 1);
}

TEST(SceneLight, ParallelLightShinesFromItsSpotDirection) {
    TGLDummyCube root;
    auto* sun = root.AddNewChild<TGLLightSource>();
    sun->LightStyle = lsParallel;
    sun->Position.SetPoint(-10000, 6250, 5600);
    sun->SpotDirection = VectorMake(-10, 6.25f, 5.6f);
    TVector p = sun->AbsoluteLightPosition();
    // As in GL, w = 0 marks a direction, a light infinitely far away, rather than a place.
    EXPECT_EQ(p.w, 0);
    // The vector is SpotDirection scaled to unit length with its sign kept, so it gives the side
    // the light comes from.
    ExpectNear(p, VectorNormalize(VectorMake(-10, 6.25f, 5.6f)));
    sun->LightStyle = lsOmni;
    // An omni light uses its position. The wider tolerance suits coordinates in the thousands.
    ExpectNear(sun->AbsoluteLightPosition(), {-10000, 6250, 5600}, 0.01f);
}

TEST(SceneHUDSprite, AlphaFadeByHundredthsEndsAtZeroOnTheHundredAndFirstStep) {
    TGLHUDSprite cover;
    int steps = 0;
    // The cap on steps turns a fade that never ends into a failed count instead of a hanging test.
    while (cover.AlphaChannel() > 0 && steps < 1000) {
        cover.SetAlphaChannel(cover.AlphaChannel() - 0.01f);
        ++steps;
    }
    // 0.01f is not exactly a hundredth, so after 100 subtractions a tiny positive rest remains and
    // one more step is needed. Code that times a fade by counting steps has to allow for it.
    EXPECT_EQ(steps, 101);
    cover.SetAlphaChannel(5);
    // Values above full opacity are cut to 1.
    EXPECT_EQ(cover.AlphaChannel(), 1);
}
