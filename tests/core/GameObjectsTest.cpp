/*
 * Checks the objects that live in the engine one at a time: how they read and write their text
 * keys, how they compute directions and movement, and how they link to controllers and events.
 * Loading goes from "Key=value" lines to fields and saving goes back, so several tests compare the
 * saved text exactly or load it again. Objects without an engine are used where the engine doesn't
 * matter; others are attached to one, which then owns them. Times are held in ticks of a hundredth
 * of a second but written in seconds.
 */
#include "core/Controler.h"
#include "core/DVUtils.h"
#include "core/GameEngine.h"
#include "core/GameEvent.h"
#include "core/Mobile.h"
#include "engine/base/Errors.h"

#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Only the exact values "Disabled=Y" and "Enabled=N" disable an object. Lower case, longer words
// and spaces around the equals sign are ignored, which leaves it enabled. When the two keys
// disagree, either one that disables is enough.
TEST(GameEngineObject, EnabledAndDisabledKeys) {
    struct Case {
        std::vector<std::string> lines;
        bool disabled;
    } cases[] = {
        {{"Disabled=Y"}, true},
        {{"Enabled=N"}, true},
        {{"Disabled=y"}, false},
        {{"Enabled=no"}, false},
        {{"Enabled=Y"}, false},
        {{}, false},
        {{"Disabled=N", "Enabled=N"}, true},
        {{"Disabled = Y"}, false},
    };
    for (const auto& c : cases) {
        TGameEngineObject object;
        object.LoadFromStrings(TStringList(c.lines));
        // The label falls back to "(none)" because the case without lines has no first element to
        // print.
        EXPECT_EQ(object.Disabled(), c.disabled) << (c.lines.empty() ? "(none)" : c.lines[0]);
    }
}

TEST(GameEngineObject, WritesNameOnlyWhenSetAndNeverEnabled) {
    TGameEngineObject object;
    TStringList list;
    object.SaveToStrings(list);
    EXPECT_EQ(list.Lines, (std::vector<std::string>{"Disabled=N"}));
    object.SetName("Red Leader");
    object.SetDisabled(true);
    // The list is emptied first so that the comparison sees the second save alone.
    list.Clear();
    object.SaveToStrings(list);
    EXPECT_EQ(list.Lines, (std::vector<std::string>{"Name=Red Leader", "Disabled=Y"}));
}

TEST(GameEngine3DObject, VectorsFirstAndTwoDecimalRounding) {
    TGameEngine3DObject object;
    object.LoadFromStrings(TStringList{"Position=1.126,2,3", "Direction=1,0,0", "Name=Rock"});
    EXPECT_EQ(object.Position.w, 1);
    EXPECT_EQ(object.Direction.w, 0);
    EXPECT_EQ(object.Up, NullVector);
    TStringList list;
    object.SaveToStrings(list);
    EXPECT_EQ(list.Lines, (std::vector<std::string>{"Position=1.13,2.00,3.00", "Direction=1.00,0.00,0.00",
                                                    "Up=0.00,0.00,0.00", "Name=Rock", "Disabled=N"}));
    // Two components are an error, not a vector with a zero filled in.
    EXPECT_THROW(object.LoadFromStrings(TStringList{"Position=1,2"}), EConvertError);
}

// Nose along +x and Up along +z put the left side at +y. Local coordinates come out as forward,
// left and up. A point exactly abeam, with nothing ahead or behind, does not count as in front.
TEST(GameEngine3DObject, Geometry) {
    TGameEngine3DObject a;
    a.Position = PointMake(0, 0, 0);
    a.Direction = XVector;
    a.Up = ZVector;
    EXPECT_EQ(a.LeftVector(), YVector);
    EXPECT_EQ(a.RightVector(), -YVector);
    EXPECT_TRUE(a.IsInFront(PointMake(1, 5, 0)));
    EXPECT_FALSE(a.IsInFront(PointMake(0, 5, 0)));
    EXPECT_EQ(a.LocalCoordinates(PointMake(3, 4, 5)), TVector(3, 4, 5, 1));
    float yaw, pitch;
    a.AnglesTo(PointMake(0, 10, 0), yaw, pitch);
    EXPECT_FLOAT_EQ(yaw, static_cast<float>(M_PI / 2));
    a.AnglesTo(PointMake(-10, 0.001f, 0), yaw, pitch); // straight behind: clamped to 3
    EXPECT_FLOAT_EQ(yaw, 3.0f);
    // A tiny y decides the side: just right of straight behind the angle is close to minus pi and
    // is held at -3. Ten up and ten behind give a pitch of about 2.36, beyond a right angle.
    a.AnglesTo(PointMake(-10, -0.001f, 10), yaw, pitch);
    EXPECT_FLOAT_EQ(yaw, -3.0f);
    EXPECT_FLOAT_EQ(pitch, static_cast<float>(std::atan2(10.0, -10.0))); // pitch is not clamped
}

// The radius is the largest of the three sizes, so 3,1,2 gives 3. Size contains commas itself and
// therefore stands in quotes inside the list. An unknown type name falls back to static.
TEST(CollisionVolume, RadiusAndTypeFromKeys) {
    struct Case {
        std::string collision;
        float radius;
        TCollisionType type;
    } cases[] = {
        {"\"Size=3,1,2\",Type=Mobile", 3, ctMobile},
        {"Type=Ammo", 0, ctAmmo},
        {"\"Size=1,1,1\",Type=mobile", 1, ctStatic}, // type names are compared exactly
        {"\"Size=2,2,1\",Type=Immaterial", 2, ctImmaterial},
    };
    TGameEngine engine;
    for (const auto& c : cases) {
        TMobile* mobile = new TMobile(&engine);
        mobile->LoadFromStrings(TStringList{"Collision=" + c.collision});
        ASSERT_NE(mobile->CollisionVolume(), nullptr) << c.collision;
        EXPECT_EQ(mobile->CollisionVolume()->Radius(), c.radius) << c.collision;
        EXPECT_EQ(mobile->CollisionVolume()->CollisionType, c.type) << c.collision;
    }
    // A new volume has radius 1, whereas loading keys without a Size gives 0, as in the Ammo case.
    // Loading thus replaces the default instead of keeping it.
    TCollisionVolume fresh(nullptr);
    EXPECT_EQ(fresh.Radius(), 1);
    EXPECT_EQ(fresh.CollisionType, ctStatic);
}

TEST(CollisionVolume, BlockAndInlineFormsLoadAlikeAndRoundTrip) {
    TGameEngine engine;
    auto* inlined = new TMobile(&engine);
    inlined->LoadFromStrings(TStringList{"Collision=\"Size=2,2,1\",Type=Mobile"});
    auto* block = new TMobile(&engine);
    // What the script reader makes of a "Collision=begin ... end" block.
    block->LoadFromStrings(TStringList{"Collision=,\"Size=2,2,1\",Type=Mobile"});
    for (TMobile* m : {inlined, block}) {
        EXPECT_EQ(m->CollisionVolume()->Size(), VectorMake(2, 2, 1));
        EXPECT_EQ(m->CollisionVolume()->CollisionType, ctMobile);
    }
    TStringList saved;
    block->SaveToStrings(saved);
    EXPECT_EQ(saved.Value("Collision"), "\"Size=2.00,2.00,1.00\",Type=Mobile");
    auto* copy = new TMobile(&engine);
    copy->LoadFromStrings(saved);
    EXPECT_EQ(copy->CollisionVolume()->Radius(), 2);
    // Keys that lack Collision remove an existing volume; loading sets the whole state and doesn't
    // merge with the old one.
    copy->LoadFromStrings(TStringList{});
    EXPECT_EQ(copy->CollisionVolume(), nullptr);
}

// The fourth component is cleared when a velocity is set. If the 1 stayed in, the length of 3, 4,
// 0 could come out as the root of 26 instead of 5.
TEST(Mobile, VelocityAlignmentAndMovement) {
    TMobile mobile(nullptr);
    mobile.SetVelocity(TVector(3, 4, 0, 1));
    EXPECT_EQ(mobile.Speed(), 5);
    EXPECT_EQ(mobile.Velocity().w, 0);
    mobile.SetVelocity(VectorMake(100, 0, 0));
    mobile.AlignToVelocity();
    EXPECT_EQ(mobile.Direction, XVector);
    EXPECT_EQ(mobile.Up, ZVector);
    mobile.SetVelocity(VectorMake(0, 100, 100));
    mobile.AlignToVelocity();
    // For a slanted climb Up must be tilted back to stay at right angles to the nose while still
    // pointing upwards.
    EXPECT_NEAR(VectorDotProduct(mobile.Direction, mobile.Up), 0, 1e-6);
    EXPECT_GT(mobile.Up.z, 0);
    // Straight up or down: an Up at right angles to the nose, towards -x as after pulling up
    // from flight along +x, never a zero Up that cannot be steered.
    for (float z : {250.0f, -250.0f}) {
        mobile.SetVelocity(VectorMake(0, 0, z));
        mobile.AlignToVelocity();
        EXPECT_EQ(mobile.Direction, VectorMake(0, 0, z > 0 ? 1.0f : -1.0f)) << z;
        EXPECT_EQ(mobile.Up, VectorMake(-1, 0, 0)) << z;
    }
    mobile.SetVelocity(VectorMake(0, 100, 100));
    // Detached, a mobile moves at the plain speed; attached, at its engine's game speed.
    mobile.Position = PointMake(0, 0, 0);
    // A velocity of 100 over 0.01 moves 1 unit, and at game speed 2 it moves 2. The position keeps
    // its w of 1.
    mobile.Progress(0.01);
    EXPECT_EQ(mobile.Position, TVector(0, 1, 1, 1));
    TGameEngine engine;
    engine.GameSpeed = 2;
    auto* attached = new TMobile(&engine);
    attached->SetVelocity(VectorMake(0, 100, 100));
    attached->Progress(0.01);
    EXPECT_EQ(attached->Position, TVector(0, 2, 2, 1));
}

// A new name must take the old entry out of the lookup, or the mobile would still be found under
// both. An empty name is not entered at all, so searching for it finds nothing.
TEST(Mobile, RenamingKeepsTheIndex) {
    TGameEngine engine;
    auto* a = new TMobile(&engine);
    a->SetName("Alpha");
    EXPECT_EQ(engine.FindMobile("ALPHA"), a);
    a->SetName("Alpha"); // same name: nothing
    a->SetName("Bravo");
    EXPECT_EQ(engine.FindMobile("Alpha"), nullptr);
    EXPECT_EQ(engine.FindMobile("bravo"), a);
    a->SetName("");
    EXPECT_EQ(engine.FindMobile("Bravo"), nullptr);
    EXPECT_EQ(engine.FindMobile(""), nullptr);
}

// The link is kept on both sides, and a mobile has one controller at most. Giving it another frees
// the one it had, so c must not be used once d has taken over.
TEST(Controler, LinksBothWaysAndOwnership) {
    TGameEngine engine;
    auto* m1 = new TMobile(&engine);
    auto* m2 = new TMobile(&engine);
    auto* c = new TControler;
    c->SetControlled(m1);
    EXPECT_EQ(m1->Controler(), c);
    c->SetControlled(m2); // moves over: m1 has none now
    EXPECT_EQ(m1->Controler(), nullptr);
    EXPECT_EQ(m2->Controler(), c);
    EXPECT_EQ(c->GameEngine(), &engine);
    auto* d = new TControler;
    d->SetControlled(m2); // m2's old controller c is freed (ASan would see a leak or a double free)
    EXPECT_EQ(m2->Controler(), d);
    delete d; // freeing a controller clears its mobile's link
    EXPECT_EQ(m2->Controler(), nullptr);
}

// The recorder sees the steps and notices its controller receives, without being linked to the
// mobile itself. Gravity takes 10 per second from the vertical speed, which is 0.1 in this step.
TEST(Controler, RecorderGetsCopiesAndGravityPulls) {
    struct Counting : TControler {
        int steps = 0, notes = 0;
        void Progress(double) override { ++steps; }
        void Notify(TMobile*, unsigned char) override { ++notes; }
    } recorder;
    TGameEngine engine;
    auto* mobile = new TMobile(&engine);
    auto* gravity = new TControlerGravity;
    gravity->SetControlled(mobile);
    // A plain pointer to a local object. It is declared before the engine and so is destroyed
    // after it, which keeps it valid while the engine frees the controller.
    gravity->Recorder = &recorder;
    mobile->SetVelocity(VectorMake(10, 0, 0));
    engine.Progress(0.01);
    mobile->Notify(nullptr, opCollision);
    EXPECT_EQ(recorder.steps, 1);
    EXPECT_EQ(recorder.notes, 1);
    EXPECT_FLOAT_EQ(mobile->Velocity().z, -0.1f);
    EXPECT_FLOAT_EQ(mobile->Position.x, 0.1f);
}

// Lookup gives a pointer to a factory, or null for an unknown name, so it must be checked before
// it is called. Each call of the factory hands a new controller to the caller.
TEST(ControlerRegistry, LooksUpIgnoringCase) {
    RegisterControlerClass<TControlerGravity>("TTestGravity");
    const TControlerFactory* factory = FindControlerClass("ttestgravity");
    ASSERT_NE(factory, nullptr);
    auto controler = (*factory)();
    EXPECT_NE(dynamic_cast<TControlerGravity*>(controler.get()), nullptr);
    EXPECT_EQ(FindControlerClass("TNoSuchControler"), nullptr);
}

TEST(GameEvent, TimeInHundredthsRoundedHalfToEven) {
    struct Case {
        const char* time;
        int32_t ticks;
        const char* written;
    } cases[] = {
        {"2.5", 250, "2.5"},
        {"0.125", 12, "0.12"},
        {"0.135", 14, "0.14"},
        {"", 0, "0"},
        {"x", 0, "0"},
        {"1e12", 2147483647, "21474836.47"},
        // Beyond single range: held at the counter's ends, never converted from an infinity.
        {"1e300", 2147483647, "21474836.47"},
        {"-1e300", -2147483647 - 1, "-21474836.48"},
    };
    for (const auto& c : cases) {
        TGameEvent event;
        event.LoadFromStrings(TStringList{std::string("Time=") + c.time});
        EXPECT_EQ(event.Time, c.ticks) << c.time;
        TStringList list;
        event.SaveToStrings(list);
        EXPECT_EQ(list.Value("Time"), c.written) << c.time;
    }
}

// While disabled, Time holds how long is left; enabling adds the current tick, so 250 at tick 1000
// becomes 1250. This happens only on a real change, otherwise a second call at tick 1100 would
// push it to 2350.
TEST(GameEvent, DisabledEventKeepsTheTimeLeft) {
    TGameEngine engine;
    auto owned = std::make_unique<TGameEvent>();
    TGameEvent* event = owned.get();
    engine.AddEvent(std::move(owned));
    event->LoadFromStrings(TStringList{"Disabled=Y", "Time=2.5"});
    EXPECT_EQ(event->Time, 250); // a loaded Time is not re-based
    engine.Tick = 1000;
    event->SetDisabled(false);
    EXPECT_EQ(event->Time, 1250);
    engine.Tick = 1100;
    event->SetDisabled(false); // again: nothing changes
    EXPECT_EQ(event->Time, 1250);
    engine.Tick = 1248;
    engine.Progress(0.01);
    // The lookup with an empty name finds the unnamed event, unlike the lookup for mobiles. After
    // the next step the pointer is no longer valid.
    EXPECT_EQ(engine.FindEvent(""), event); // tick 1249: not yet
    engine.Progress(0.01);
    EXPECT_EQ(engine.EventCount(), 0); // fired and freed at tick 1250
}

// Victims belong to the event as soon as they are added. The inner scope shows that an event that
// never fired frees them when it is destroyed.
TEST(Terminator, FreesItsVictims) {
    static int alive = 0;
    struct Victim {
        Victim() { ++alive; }
        ~Victim() { --alive; }
    };
    {
        TGameEventTerminator unfired;
        unfired.AddVictim(new Victim);
    }
    EXPECT_EQ(alive, 0);
    TGameEventTerminator event;
    event.AddVictim(new Victim);
    event.AddVictim(new Victim);
    EXPECT_EQ(alive, 2);
    event.Trigger();
    EXPECT_EQ(alive, 0);
    EXPECT_TRUE(event.Done);
    // The list must be empty after firing, because the destructor would otherwise free the same
    // victims a second time.
    EXPECT_TRUE(event.Victims.empty());
}

// The speed gets 0.1 added before dividing, which makes 1000 here and k 0.001. The first guess is
// 1 second; the target has then moved to 1100, giving 1.1, and next to 1110, giving 1.11. Asking
// for 5 refinements gives the same 1.11, so the work stops at two.
TEST(InterceptTime, Refinements) {
    const TVector shooter = PointMake(0, 0, 0), target = PointMake(1000, 0, 0),
                  velocity = VectorMake(100, 0, 0);
    const float k = 1 / (999.9f + 0.1f);
    EXPECT_FLOAT_EQ(InterceptTime(0, shooter, target, velocity, 999.9f), 1000 * k);
    EXPECT_FLOAT_EQ(InterceptTime(1, shooter, target, velocity, 999.9f), 1100 * k);
    EXPECT_FLOAT_EQ(InterceptTime(2, shooter, target, velocity, 999.9f), 1110 * k);
    EXPECT_FLOAT_EQ(InterceptTime(5, shooter, target, velocity, 999.9f), 1110 * k);
}

} // namespace

#include "engine/base/FileService.h"

#include <filesystem>
#include <fstream>

namespace {
// Covers the way from a file to fields: the comment line is dropped, Windows line ends are
// accepted, and the indented begin and end block becomes the Collision key.
TEST(GameEngineObject, LoadFromFileRunsTheScriptReader) {
    const auto dir = TestFolder("loadfromfile");
    const std::string file = (dir / "rock.txt").string();
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before it is loaded.
    std::ofstream(file) << "; a rock\r\nName=Rock\r\nPosition=1,2,3\r\nCollision=begin\r\n  Size=3,1,2\r\n  "
                           "Type=Mobile\r\nend\r\n";
    TGameEngine engine;
    auto* rock = new TMobile(&engine);
    rock->LoadFromFile(file);
    EXPECT_EQ(rock->Name(), "Rock");
    EXPECT_EQ(rock->Position, TVector(1, 2, 3, 1));
    ASSERT_NE(rock->CollisionVolume(), nullptr);
    EXPECT_EQ(rock->CollisionVolume()->Radius(), 3);
    EXPECT_EQ(rock->CollisionVolume()->CollisionType, ctMobile);
    EXPECT_THROW(rock->LoadFromFile((dir / "missing.txt").string()), EFileError);
    std::filesystem::remove_all(dir);
}
} // namespace
