/*
 * Drives the engine's step, collision, event, countdown and message code with small scenes, and
 * checks the outcome through a journal of strings. Probes append a line when they are hit, moved
 * or terminated, so comparing the journal with an expected list checks the order of calls as well
 * as their number. Most scenes are built by attaching new mobiles to an engine, which then owns
 * them, and are run by Progress for a whole step or by Collide for contacts without movement.
 * Engine subclasses record hooks such as CountdownChanged in the same spirit. A step of 0.01
 * advances Tick by one, so tick numbers and hundredths of a second agree.
 */
#include "core/GameEngine.h"
#include "core/Controler.h"
#include "engine/base/Errors.h"
#include "engine/base/RandomGenerator.h"
#include "support/RemovalStandIns.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A mobile that logs what happens to it into a shared journal.
struct TProbe : TMobile {
    // Passing the engine to the base constructor attaches the probe at once, and from then on the
    // engine frees it. The journal is borrowed and must exist whenever the probe writes to it.
    TProbe(TGameEngine* engine, std::vector<std::string>* journal, std::string tag)
        : TMobile(engine), Journal(journal), Tag(std::move(tag)) {}
    std::vector<std::string>* Journal;
    std::string Tag;
    TMobile* Target = nullptr; // a weak reference cleared by the removal notification
    // Runs for membership changes as well as contacts. The base call at the end must stay: it
    // passes the event on to the probe's controller, which the step order test relies on to flag a
    // hit mobile.
    void Notify(TMobile* other, unsigned char operation) override {
        // The pointer is dropped while the removal is being announced, so the probe doesn't keep
        // the address of a freed mobile. Removals of mobiles other than the target leave it alone.
        if (operation == opRemoved && other == Target) Target = nullptr;
        if (operation == opCollision) {
            auto* probe = dynamic_cast<TProbe*>(other);
            // A null mobile is logged as "ground", and a mobile that is no TProbe as "?". The cast
            // gives null in both cases, so the second test on the pointer tells them apart.
            Journal->push_back(Tag + " hit " + (probe ? probe->Tag : other ? "?" : "ground"));
        }
        TMobile::Notify(other, operation);
    }
    void Progress(double dt) override {
        // Logged before the base call, so the line stands ahead of anything the movement itself
        // might cause.
        Journal->push_back(Tag + " moves");
        TMobile::Progress(dt);
    }
    void Terminate() override {
        Journal->push_back(Tag + " terminated");
        TMobile::Terminate();
    }
};

// Logs "steer" when the engine runs the controller, which places steering among the probes' own
// lines. Journal starts null and must be set before the first step.
struct TLogControler : TControler {
    std::vector<std::string>* Journal = nullptr;
    void Progress(double dt) override {
        Journal->push_back("steer");
        TControler::Progress(dt);
    }
};

// Returns a probe already attached to the engine; the caller must not delete it directly while the
// engine lives. Its position and velocity are set after attaching, which is early enough because
// contacts are tested only when a step or Collide runs.
TProbe* MakeProbe(TGameEngine& engine, std::vector<std::string>& journal, const std::string& tag,
                  TCollisionType type, float radius, TVector position, TVector velocity) {
    auto* probe = new TProbe(&engine, &journal, tag);
    // The volume gets its mobile through the constructor, so the local pointer is needed only to
    // set it up.
    auto* volume = new TCollisionVolume(probe);
    volume->CollisionType = type;
    // The radius follows from the size, so three equal sides give exactly the radius asked for.
    volume->SetSize(VectorMake(radius, radius, radius));
    probe->Position = position;
    probe->SetVelocity(velocity);
    return probe;
}

// Stores the tick beside each announced second, so a test can check when a call came and not just
// that it came. OverAt keeps the first game over; -1 means there has been none, and the guard
// stops later calls from overwriting it.
struct TCountdownEngine : TGameEngine {
    std::vector<std::pair<int32_t, int>> Announced; // (tick, seconds)
    int32_t OverAt = -1;
    void CountdownChanged(int seconds) override { Announced.emplace_back(Tick, seconds); }
    void GameOver() override {
        if (OverAt < 0) OverAt = Tick;
        TGameEngine::GameOver();
    }
};

// Walks the allowed changes and the refused ones. Pause and Resume are assertions in Idle, Resume
// is one while Running, and Start works from Over as well as from Idle.
TEST(GameEngine, StateMachine) {
    TGameEngine engine;
    EXPECT_EQ(engine.State(), TGameState::Idle);
    EXPECT_THROW(engine.Pause(), EAssertionFailed);
    EXPECT_THROW(engine.Resume(), EAssertionFailed);
    engine.Start();
    EXPECT_THROW(engine.Resume(), EAssertionFailed);
    engine.Pause();
    EXPECT_EQ(engine.State(), TGameState::Paused);
    engine.Resume();
    engine.GameOver();
    EXPECT_EQ(engine.State(), TGameState::Over);
    engine.Start();
    EXPECT_EQ(engine.State(), TGameState::Running);
}

// The mobile already belongs to the first engine, so the second may neither take it nor remove it.
// Index 0 afterwards shows that the two refused calls left the first engine's list intact.
TEST(GameEngine, AttachingTwiceAndDetachingElsewhereAreAssertions) {
    TGameEngine a, b;
    auto* mobile = new TMobile(&a);
    EXPECT_THROW(b.AddMobile(mobile), EAssertionFailed);
    EXPECT_THROW(b.RemoveMobile(mobile), EAssertionFailed);
    EXPECT_EQ(a.IndexOfMobile(mobile), 0);
}

// Names are compared without regard to case, so "Bandit" and "BANDIT" share one entry in the
// lookup. The newer mobile hides the older one, and freeing it must bring the older one back
// instead of leaving the name unknown.
TEST(GameEngine, NamesakesFindTheNewestThenTheOther) {
    TGameEngine engine;
    auto* first = new TMobile(&engine);
    first->SetName("Bandit");
    auto* second = new TMobile(&engine);
    second->SetName("BANDIT");
    auto* other = new TMobile(&engine);
    other->SetName("Alpha");
    EXPECT_EQ(engine.FindMobile("bandit"), second);
    TMobile::Free(second);
    EXPECT_EQ(engine.FindMobile("Bandit"), first);
    EXPECT_EQ(engine.FindMobile("alpha"), other);
    // The general object lookup must reach mobiles too, not just objects of other kinds.
    EXPECT_EQ(engine.FindObject("Alpha"), other);
    EXPECT_EQ(engine.FindMobile("Charlie"), nullptr);
}

// The two stand 100 apart with radii of 1, so no contact interferes. Setting Terminated only marks
// the prey; the step then announces the removal and frees it, leaving the hunter alone in the
// list.
TEST(GameEngine, RemovalNotificationClearsReferences) {
    TGameEngine engine;
    std::vector<std::string> journal;
    auto* hunter = MakeProbe(engine, journal, "hunter", ctMobile, 1, PointMake(0, 0, 0), NullVector);
    auto* prey = MakeProbe(engine, journal, "prey", ctMobile, 1, PointMake(100, 0, 0), NullVector);
    hunter->Target = prey;
    prey->Terminated = true;
    engine.Progress(0.01);
    EXPECT_EQ(hunter->Target, nullptr);
    EXPECT_EQ(engine.MobileCount(), 1);
}

// A receiver whose answer to a removal fails (a wingman's radio call without its voice set):
// every other receiver still hears it, the mobile leaves the world whole (not found, not listed)
// and is freed, and the failure follows.
TEST(GameEngine, ARemovalWhoseAnnouncementFailsStillFreesTheMobile) {
    TGameEngine engine;
    std::vector<std::string> journal;
    // Attached before the hunter, so the hunter is among the receivers that come after the
    // failure. These two are also the mobiles counted at the end of each pass.
    new TFailingListener(&engine); // owned by the engine
    auto* hunter = MakeProbe(engine, journal, "hunter", ctMobile, 1, PointMake(0, 0, 0), NullVector);
    int freed = 0;
    // Both ways out of the world are tried: a direct Free first, then the flag handled inside a
    // step. The counter isn't reset between passes, hence 1 after the first and 2 after the
    // second.
    for (const bool byTermination : {false, true}) {
        auto* prey = new TCountedMobile(&engine, &freed);
        prey->SetName("Prey");
        hunter->Target = prey;
        if (byTermination) {
            prey->Terminated = true;
            EXPECT_THROW(engine.Progress(0.01), EFileError);
        } else {
            EXPECT_THROW(TMobile::Free(prey), EFileError);
        }
        EXPECT_EQ(freed, byTermination ? 2 : 1);
        EXPECT_EQ(hunter->Target, nullptr) << "the receivers after the failing one heard it";
        EXPECT_EQ(engine.FindMobile("Prey"), nullptr);
        EXPECT_EQ(engine.MobileCount(), 2);
    }
    // Emptying the engine must work with the failing listener still in it: an exception here would
    // fail the test.
    engine.Clear();
}

// Tick goes up before events are checked, so an event whose time has long passed fires on the
// first step, at tick 1. The parent with Time 2 fires at tick 2, and the child it adds then waits
// for tick 3, although it is already due.
TEST(GameEngine, EventsFireOnTheirTickAndNotBefore) {
    struct TChainEvent : TGameEvent {
        std::vector<std::string>* Journal;
        bool Spawn = false;
        std::string Tag;
        // The journal line is written first and the base Trigger called last, after the child has
        // been handed over. The new event therefore joins the engine's list while that list is
        // being worked through.
        void Trigger() override {
            Journal->push_back(Tag + " at " + std::to_string(GameEngine->Tick));
            if (Spawn) {
                auto child = std::make_unique<TChainEvent>();
                child->Journal = Journal;
                child->Tag = "child";
                GameEngine->AddEvent(std::move(child)); // Time 0: already past
            }
            TGameEvent::Trigger();
        }
    };
    TGameEngine engine;
    std::vector<std::string> journal;
    auto make = [&](const std::string& tag, int32_t time, bool spawn, bool disabled) {
        auto e = std::make_unique<TChainEvent>();
        e->Journal = &journal;
        e->Tag = tag;
        e->Time = time;
        e->Spawn = spawn;
        // The plain pointer has to be taken before the move, because the smart pointer is empty
        // afterwards and the event still needs to be disabled once the engine owns it.
        TChainEvent* event = e.get();
        engine.AddEvent(std::move(e));
        if (disabled) event->SetDisabled(true);
    };
    make("past", -5, false, false);
    make("parent", 2, true, false);
    engine.Tick = 0;
    make("never", 1, false, true);
    // Five steps go well past tick 1, so the disabled event had several chances to fire and still
    // did not.
    for (int i = 0; i < 5; ++i) engine.Progress(0.01);
    EXPECT_EQ(journal, (std::vector<std::string>{"past at 1", "parent at 2", "child at 3"}));
    EXPECT_EQ(engine.EventCount(), 1); // the disabled one is still there
}

TEST(GameEngine, CountdownAnnouncesOnTheExactSteps) {
    TCountdownEngine engine;
    engine.Start();
    engine.Countdown = 3;
    for (int i = 0; i < 305; ++i) engine.Progress(0.01);
    ASSERT_EQ(engine.Announced.size(), 3u);
    EXPECT_EQ(engine.Announced[0], std::make_pair(1, 2));
    EXPECT_EQ(engine.Announced[1], std::make_pair(101, 1));
    EXPECT_EQ(engine.Announced[2], std::make_pair(201, 0));
    // Game over on the step that makes the countdown negative, and only then.
    TCountdownEngine replay;
    replay.Start();
    replay.Countdown = 3;
    int32_t negativeAt = -1;
    // The same countdown is run again to find its first negative tick. Taking 0.01 away 300 times
    // need not end at exactly zero, so rounding decides between tick 300 and 301, and the test
    // measures this instead of fixing one of them.
    for (int i = 0; i < 305; ++i) {
        replay.Progress(0.01);
        if (negativeAt < 0 && replay.Countdown < 0) negativeAt = replay.Tick;
    }
    EXPECT_EQ(engine.OverAt, negativeAt);
    EXPECT_GE(engine.OverAt, 300);
    EXPECT_LE(engine.OverAt, 301);
    EXPECT_LT(engine.Countdown, 0);
}

// One step is made in Idle and one in Paused. Neither may take anything off the 3 seconds or
// announce a second, although Progress itself may be called in both states.
TEST(GameEngine, CountdownStandsStillUnlessRunning) {
    TCountdownEngine engine;
    engine.Countdown = 3;
    engine.Progress(0.01);
    engine.Start();
    engine.Pause();
    engine.Progress(0.01);
    EXPECT_EQ(engine.Countdown, 3);
    EXPECT_TRUE(engine.Announced.empty());
}

// A step of length zero must return before it counts a tick. Otherwise the event would come due,
// and the probe would log a move even without changing its place.
TEST(GameEngine, ZeroStepDoesNothing) {
    TGameEngine engine;
    std::vector<std::string> journal;
    auto* probe = MakeProbe(engine, journal, "p", ctMobile, 1, PointMake(1, 2, 3), VectorMake(10, 0, 0));
    auto event = std::make_unique<TGameEvent>();
    engine.AddEvent(std::move(event));
    engine.Progress(0);
    EXPECT_EQ(engine.Tick, 0);
    EXPECT_EQ(probe->Position, PointMake(1, 2, 3));
    EXPECT_EQ(engine.EventCount(), 1);
    EXPECT_TRUE(journal.empty());
}

// The two overlap at distance 1 with radii of 1. Both sides of the contact are reported first,
// then the flagged mobile goes, then controllers steer, and movement comes last. The missing "b
// moves" shows that a mobile terminated in a step isn't moved in it.
TEST(GameEngine, StepOrderTerminatesBeforeSteeringAndMoving) {
    TGameEngine engine;
    std::vector<std::string> journal;
    auto* a = MakeProbe(engine, journal, "a", ctMobile, 1, PointMake(0, 0, 0), VectorMake(100, 0, 0));
    auto* b = MakeProbe(engine, journal, "b", ctAmmo, 1, PointMake(1, 0, 0), NullVector);
    auto* pilot = new TLogControler;
    pilot->Journal = &journal;
    pilot->SetControlled(a);
    struct TFlagOnHit : TControler {
        void Notify(TMobile*, unsigned char operation) override {
            // Only a flag is set here, while contacts are still being reported. The mobile stays
            // alive until the termination phase, so the report of the pair can finish on both
            // sides.
            if (operation == opCollision) Controlled()->Terminated = true;
        }
    };
    (new TFlagOnHit)->SetControlled(b);
    engine.Progress(0.01);
    EXPECT_EQ(journal, (std::vector<std::string>{"a hit b", "b hit a", "b terminated", "steer", "a moves"}));
}

TEST(GameEngine, SweptAndStaticContacts) {
    struct Case {
        const char* name;
        // With a static the mover's own path is measured. At speed 100 it covers 1 unit, which
        // still leaves 4 to a centre at 5, so it misses. A static 1.5 behind is within 2 at the
        // start and counts, even though the mover is leaving it.
        TCollisionType typeB;
        TVector posA, velA, posB, velB;
        float radius; // each
        bool hit;
    } cases[] = {
        // A at 300 closes in on B at 200, 4 units ahead: 100 units per second bring them to 3
        // apart by the end of the step, still more than the 2 of the two radii.
        {"closing in", ctMobile, PointMake(0, 0, 0), VectorMake(300, 0, 0), PointMake(4, 0, 0),
         VectorMake(200, 0, 0), 1, false},
        {"closing in, touching", ctMobile, PointMake(0, 0, 0), VectorMake(300, 0, 0), PointMake(2.9f, 0, 0),
         VectorMake(200, 0, 0), 1, true},
        // Head-on, 3 apart, closing at 600: they meet within the step.
        {"head-on meeting", ctMobile, PointMake(0, 0, 0), VectorMake(300, 0, 0), PointMake(3, 0, 0),
         VectorMake(-300, 0, 0), 1, true},
        {"head-on apart", ctMobile, PointMake(0, 0, 0), VectorMake(300, 0, 0), PointMake(9, 0, 0),
         VectorMake(-300, 0, 0), 1, false},
        {"head-on touching", ctMobile, PointMake(0, 0, 0), VectorMake(300, 0, 0), PointMake(1.9f, 0, 0),
         VectorMake(-300, 0, 0), 1, true},
        {"at rest apart", ctImmaterial, PointMake(0, 0, 0), NullVector, PointMake(2.5f, 0, 0), NullVector, 1,
         false},
        {"at rest inside", ctImmaterial, PointMake(0, 0, 0), NullVector, PointMake(1.5f, 0, 0), NullVector, 1,
         true},
        {"far away", ctMobile, PointMake(0, 0, 0), VectorMake(300, 0, 0), PointMake(1000, 0, 0), NullVector,
         1, false},
        // Static: the path in this step passes 1.5 from the centre.
        {"static passed", ctStatic, PointMake(0, 0, 0), VectorMake(1000, 0, 0), PointMake(5, 1.5f, 0),
         NullVector, 1, true},
        {"static beyond step", ctStatic, PointMake(0, 0, 0), VectorMake(100, 0, 0), PointMake(5, 0, 0),
         NullVector, 1, false},
        {"static behind", ctStatic, PointMake(0, 0, 0), VectorMake(100, 0, 0), PointMake(-1.5f, 0, 0),
         NullVector, 1, true},
        {"at rest by a static", ctStatic, PointMake(0, 0, 0), NullVector, PointMake(0.5f, 0, 0), NullVector,
         0.6f, true},
    };
    for (const auto& c : cases) {
        // A fresh engine per row keeps the mobiles of earlier rows out of the pair tests.
        TGameEngine engine;
        std::vector<std::string> journal;
        auto* a = MakeProbe(engine, journal, "a", ctMobile, c.radius, c.posA, c.velA);
        MakeProbe(engine, journal, "b", c.typeB, c.radius, c.posB, c.velB);
        (void)a;
        // Collide is called alone, so no movement follows and the journal holds nothing but
        // contacts.
        engine.Collide(0.01);
        bool hit = !journal.empty();
        EXPECT_EQ(hit, c.hit) << c.name;
        // A contact must be told to both partners once each, with the mover's line first.
        if (hit) EXPECT_EQ(journal, (std::vector<std::string>{"a hit b", "b hit a"})) << c.name;
    }
}

TEST(GameEngine, ClosingFromBehindTouchesTwoStepsLater) {
    // A at 300 behind B at 200, 4 units apart, radii 1 each: 3 apart after the first step, 2
    // (not touching) after the second, and the contact comes in the third.
    TGameEngine engine;
    std::vector<std::string> journal;
    MakeProbe(engine, journal, "a", ctMobile, 1, PointMake(0, 0, 0), VectorMake(300, 0, 0));
    MakeProbe(engine, journal, "b", ctMobile, 1, PointMake(4, 0, 0), VectorMake(200, 0, 0));
    int contactStep = 0;
    for (int step = 1; step <= 4 && contactStep == 0; ++step) {
        engine.Progress(0.01);
        // Contacts are reported ahead of movement within a step, so a hit is found in the first
        // entry or not at all. The journal is cleared after each step, otherwise that first entry
        // would stay "a moves" from step one.
        if (!journal.empty() && journal[0] == "a hit b") contactStep = step;
        journal.clear();
    }
    EXPECT_EQ(contactStep, 3);
}

// Rounds (radius 3) against an airplane (radius 6) flying +x at 250: a contact whenever the
// round passes within 9 of it during the distance both move in the step.
TEST(GameEngine, RoundsMeetAnAirplaneWithinTheStepAtEveryGameSpeed) {
    struct Case {
        const char* name;
        float gameSpeed;
        TVector roundPosition, roundVelocity;
        bool hit;
    } cases[] = {
        // Head-on at 1100 against 250: 13.5 units closer per step at speed 1, 20.25 at 1.5.
        {"head-on through", 1, PointMake(15, 0, 0), VectorMake(-1100, 0, 0), true},
        {"head-on past the centre", 1, PointMake(12, 0, 0), VectorMake(-1100, 0, 0), true},
        {"head-on short", 1, PointMake(25, 0, 0), VectorMake(-1100, 0, 0), false},
        {"head-on reached at 1.5", 1.5f, PointMake(25, 0, 0), VectorMake(-1100, 0, 0), true},
        {"head-on short at 1.5", 1.5f, PointMake(35, 0, 0), VectorMake(-1100, 0, 0), false},
        // Crossing the airplane's path from its left.
        {"crossing", 1, PointMake(2.5f, 12, 0), VectorMake(0, -1100, 0), true},
        {"crossing short", 1, PointMake(2.5f, 22, 0), VectorMake(0, -1100, 0), false},
        {"crossing reached at 1.5", 1.5f, PointMake(2.5f, 22, 0), VectorMake(0, -1100, 0), true},
        {"crossing behind", 1.5f, PointMake(-40, 12, 0), VectorMake(0, -1100, 0), false},
        // Tail chase at 1150: 9 units closer per step at speed 1, 13.5 at 1.5.
        {"tail chase short", 1, PointMake(-20, 0, 0), VectorMake(1150, 0, 0), false},
        {"tail chase at 1.5", 1.5f, PointMake(-20, 0, 0), VectorMake(1150, 0, 0), true},
        {"tail chase close", 1, PointMake(-17, 0, 0), VectorMake(1150, 0, 0), true},
        // Grazing head-on past the side: 8.9 touches, 9.1 does not.
        {"grazing inside", 1.5f, PointMake(15, 8.9f, 0), VectorMake(-1100, 0, 0), true},
        {"grazing outside", 1.5f, PointMake(15, 9.1f, 0), VectorMake(-1100, 0, 0), false},
        {"grazing below", 1, PointMake(6, 0, -8.5f), VectorMake(-1100, 0, 0), true},
        {"passing far below", 1, PointMake(6, 0, -12), VectorMake(-1100, 0, 0), false},
    };
    for (const auto& c : cases) {
        TGameEngine engine;
        // The collision test must stretch the step by the same factor as the movement does.
        // Without it, a round at speed 1.5 could jump past the airplane between two steps.
        engine.GameSpeed = c.gameSpeed;
        std::vector<std::string> journal;
        MakeProbe(engine, journal, "a", ctMobile, 6, PointMake(0, 0, 0), VectorMake(250, 0, 0));
        MakeProbe(engine, journal, "b", ctAmmo, 3, c.roundPosition, c.roundVelocity);
        engine.Collide(0.01);
        const bool hit = !journal.empty();
        EXPECT_EQ(hit, c.hit) << c.name;
        if (hit) EXPECT_EQ(journal, (std::vector<std::string>{"a hit b", "b hit a"})) << c.name;
    }
}

// Seven volumes in one place could form 21 pairs, and 15 are reported. Static with static, ammo
// with ammo, and immaterial with static or ammo are left out. The order is fixed: each mover meets
// statics, later movers, ammo and immaterials, and after the movers each round meets the statics.
TEST(GameEngine, CollisionGroupsPairEachOnceAndSkipTheRest) {
    TGameEngine engine;
    std::vector<std::string> journal;
    const TVector here = PointMake(0, 0, 0);
    MakeProbe(engine, journal, "s1", ctStatic, 1, here, NullVector);
    MakeProbe(engine, journal, "s2", ctStatic, 1, here, NullVector);
    MakeProbe(engine, journal, "m1", ctMobile, 1, here, NullVector);
    MakeProbe(engine, journal, "m2", ctMobile, 1, here, NullVector);
    MakeProbe(engine, journal, "a1", ctAmmo, 1, here, NullVector);
    MakeProbe(engine, journal, "a2", ctAmmo, 1, here, NullVector);
    MakeProbe(engine, journal, "i1", ctImmaterial, 1, here, NullVector);
    new TMobile(&engine); // no volume: never collides
    engine.Collide(0.01);
    std::vector<std::string> expected{
        "m1 hit s1", "s1 hit m1", "m1 hit s2", "s2 hit m1", "m1 hit m2", "m2 hit m1",
        "m1 hit a1", "a1 hit m1", "m1 hit a2", "a2 hit m1", "m1 hit i1", "i1 hit m1",
        "m2 hit s1", "s1 hit m2", "m2 hit s2", "s2 hit m2", "m2 hit a1", "a1 hit m2",
        "m2 hit a2", "a2 hit m2", "m2 hit i1", "i1 hit m2", "a1 hit s1", "s1 hit a1",
        "a1 hit s2", "s2 hit a1", "a2 hit s1", "s1 hit a2", "a2 hit s2", "s2 hit a2",
    };
    EXPECT_EQ(journal, expected);
}

// The override replaces the real ground check and just notes who was asked about. Its cast holds
// because this scene contains probes alone. The type's number times 1000 sets the places far
// apart, so the mobiles don't meet each other.
TEST(GameEngine, GroundChecksForMoversAndAmmoOnly) {
    struct TGroundEngine : TGameEngine {
        std::vector<std::string> Checked;
        void CheckGroundCollision(TMobile* m) override { Checked.push_back(static_cast<TProbe*>(m)->Tag); }
    } engine;
    std::vector<std::string> journal;
    // The first element spells out std::pair so that the type of the list can be deduced; the
    // other braces are then converted to it.
    for (auto [tag, type] : {std::pair{"s", ctStatic}, {"m", ctMobile}, {"a", ctAmmo}, {"i", ctImmaterial}})
        MakeProbe(engine, journal, tag, type, 1,
                  PointMake(1000.0f * static_cast<float>(static_cast<int>(type)), 0, 0), NullVector);
    engine.Collide(0.01);
    EXPECT_EQ(engine.Checked, (std::vector<std::string>{"m", "a"}));
}

// Disabling stops a mobile's movement but not its contacts. The missing "a moves" shows that its
// Progress isn't called at all, while b logs a move in spite of its zero velocity.
TEST(GameEngine, DisabledMobilesCollideButDoNotMove) {
    TGameEngine engine;
    std::vector<std::string> journal;
    auto* a = MakeProbe(engine, journal, "a", ctMobile, 1, PointMake(0, 0, 0), VectorMake(10, 0, 0));
    MakeProbe(engine, journal, "b", ctMobile, 1, PointMake(1, 0, 0), NullVector);
    a->SetDisabled(true);
    engine.Progress(0.01);
    EXPECT_EQ(a->Position, PointMake(0, 0, 0));
    EXPECT_EQ(journal, (std::vector<std::string>{"a hit b", "b hit a", "b moves"}));
}

// A null recipient addresses everyone. Collecting for the player from tick 100 includes messages
// of that very tick, leaves out the older one and the one meant for the wingman, and returns the
// newest first.
TEST(GameEngine, MessagesAndCollectMessages) {
    TGameEngine engine;
    auto* player = new TMobile(&engine);
    auto* wingman = new TMobile(&engine);
    engine.AddMessage("old", nullptr, nullptr);
    engine.Tick = 100;
    engine.AddMessage("to all", wingman, nullptr);
    engine.AddMessage("to wingman", player, wingman);
    engine.Tick = 150;
    engine.AddMessage("to player", wingman, player);
    std::vector<TCollectedMessage> list;
    engine.CollectMessages(player, 100, list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].Text, "to player");
    EXPECT_EQ(list[0].Message->Sender, wingman);
    EXPECT_EQ(list[1].Text, "to all");
    // A freed mobile leaves no reference behind.
    TMobile::Free(wingman);
    for (const auto& m : engine.Messages()) {
        EXPECT_NE(m.Sender, wingman);
        EXPECT_NE(m.Recipient, wingman);
    }
    // Four messages were added and one goes with the wingman. Clearing the recipient of a message
    // meant for him would turn it into a message to everyone, while a message he sent can stay
    // without its sender.
    EXPECT_EQ(engine.Messages().size(), 3u);
}

// The step makes Tick and Countdown nonzero, so their return to zero is a real reset. The game
// state is left alone: an engine that was running goes on running with an empty world, and the
// freed mobile's name is no longer found.
TEST(GameEngine, ClearFreesEverythingAndKeepsTheState) {
    TGameEngine engine;
    std::vector<std::string> journal;
    engine.Start();
    auto* a = MakeProbe(engine, journal, "a", ctMobile, 1, PointMake(0, 0, 0), NullVector);
    (new TControlerGravity)->SetControlled(a);
    a->SetName("A");
    engine.AddEvent(std::make_unique<TGameEvent>());
    engine.AddMessage("hello", nullptr, nullptr);
    engine.Countdown = 10;
    engine.Progress(0.01);
    engine.Clear();
    EXPECT_EQ(engine.MobileCount(), 0);
    EXPECT_EQ(engine.EventCount(), 0);
    EXPECT_TRUE(engine.Messages().empty());
    EXPECT_EQ(engine.Tick, 0);
    EXPECT_EQ(engine.Countdown, 0);
    EXPECT_EQ(engine.FindMobile("A"), nullptr);
    EXPECT_EQ(engine.State(), TGameState::Running);
}

// The element type of the list selects the class. A TProbe is also a TMobile, yet it must not
// appear among the plain mobiles.
TEST(GameEngine, CollectMobilesMatchesTheExactClass) {
    TGameEngine engine;
    std::vector<std::string> journal;
    auto* plain = new TMobile(&engine);
    new TProbe(&engine, &journal, "p");
    std::vector<TMobile*> mobiles;
    engine.CollectMobiles(mobiles);
    EXPECT_EQ(mobiles, std::vector<TMobile*>{plain});
    std::vector<TProbe*> probes;
    engine.CollectMobiles(probes);
    EXPECT_EQ(probes.size(), 1u);
}

} // namespace

TEST(GameEngine, MobilesThatDoNotHearMembershipStillCollide) {
    TGameEngine engine;
    std::vector<std::string> journal;
    auto* deaf = MakeProbe(engine, journal, "deaf", ctAmmo, 1, PointMake(0, 0, 0), NullVector);
    // Switches off the announcements of mobiles joining and leaving; contacts are still delivered.
    deaf->HearsMembership = false;
    auto* other = MakeProbe(engine, journal, "other", ctMobile, 1, PointMake(10, 0, 0), NullVector);
    deaf->Target = other;
    TMobile::Free(other);
    // The target has been freed by now, so the pointer is compared as an address and must not be
    // followed. It is unchanged because the removal notice that would have cleared it never
    // reached this probe.
    EXPECT_EQ(deaf->Target, other) << "the removal was not announced to it";
    auto* mover = MakeProbe(engine, journal, "mover", ctMobile, 1, PointMake(1, 0, 0), NullVector);
    (void)mover;
    engine.Collide(0.01);
    // The mover comes first although the deaf probe was attached earlier: order follows the
    // collision groups, with movers ahead of ammo.
    EXPECT_EQ(journal, (std::vector<std::string>{"mover hit deaf", "deaf hit mover"}));
}

TEST(GameEngine, ManyRoundsMeetTheSameMobilesInTheSameOrderAsOneByOne) {
    // Hundreds of rounds go through the cell index; what it reports must be exactly what
    // testing every pair in group order reports.
    for (float gameSpeed : {1.0f, 1.5f}) {
        TGameEngine engine;
        engine.GameSpeed = gameSpeed;
        std::vector<std::string> journal;
        TRandomGenerator random;
        // A fixed seed gives the same scene in each run, and the same starting layout for both
        // game speeds.
        random.Seed = 7;
        auto spread = [&](float size) { return static_cast<float>(random.Random() - 0.5) * size; };
        std::vector<TMobile*> movers, rounds;
        for (int i = 0; i < 6; ++i)
            movers.push_back(MakeProbe(engine, journal, "m" + std::to_string(i), ctMobile, 20,
                                       PointMake(spread(150), spread(150), 1000 + spread(30)),
                                       VectorMake(spread(600), spread(600), spread(100))));
        // The rounds are scattered over twice the width of the movers' area, so some pass close by
        // and many don't. Contact distance is 20 plus 3, or 23.
        for (int j = 0; j < 600; ++j)
            rounds.push_back(MakeProbe(engine, journal, "r" + std::to_string(j), ctAmmo, 3,
                                       PointMake(spread(300), spread(300), 1000 + spread(60)),
                                       VectorMake(spread(2400), spread(2400), spread(200))));
        engine.Collide(0.01);
        // A copy is needed because the second pass writes into the same journal. Collide moved
        // nothing, so that pass starts from identical positions.
        const std::vector<std::string> indexed = journal;
        journal.clear();
        // Rebuilds the group order by hand: each mover against the later movers, then against all
        // rounds. The scene has no statics or immaterials, so nothing else could be paired.
        // SweptTest reports contacts itself and fills the journal in the same way.
        for (size_t i = 0; i < movers.size(); ++i) {
            for (size_t j = i + 1; j < movers.size(); ++j) engine.SweptTest(movers[i], movers[j], 0.01);
            for (TMobile* round : rounds) engine.SweptTest(movers[i], round, 0.01);
        }
        EXPECT_EQ(indexed, journal) << "GameSpeed " << gameSpeed;
        // Keeps the comparison from passing on two empty lists. A contact writes two lines, so
        // more than 20 lines means at least 11 contacts.
        EXPECT_GT(journal.size(), 20u) << "some rounds hit";
    }
}
