/*
 * Drives a cadencer with a fake clock and checks both the game time it keeps and the steps it
 * gives out. TFixture owns the clock value and the cadencer; FrameAt moves the clock, calls
 * Progress once and returns the deltas that OnProgress recorded, which ExpectSteps compares with
 * the expected ones. TRecorder stands in for the scene and for subscribers, and its Hook lets a
 * test act in the middle of a pass. The clock has to move forward within a test, since time that
 * one frame holds back is expected in a later one.
 */
#include "engine/base/Cadencer.h"

#include "engine/base/Errors.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Records every step it is given.
class TRecorder : public TGLCadenceAbleComponent {
public:
    std::vector<TProgressTimes> Steps;
    // Runs after the step has been stored, so a step still counts in Steps when the hook throws or
    // unsubscribes its own recorder.
    std::function<void()> Hook;
    void DoProgress(const TProgressTimes& times) override {
        Steps.push_back(times);
        if (Hook) Hook();
    }
};

// A cadencer on a fake clock that records what OnProgress receives.
struct TFixture {
    double Now = 100; // any origin: game time starts at 0 on the first reading
    TGLCadencer Cadencer;
    std::vector<double> Deltas;
    std::vector<double> NewTimes;

    TFixture() {
        // The clock and the handler both capture this, so a fixture has to stay at the address
        // where it was built.
        Cadencer.SetClock([this] { return Now; });
        // A test that installs its own OnProgress replaces this recorder; FrameAt then returns
        // nothing unless the new handler fills Deltas itself.
        Cadencer.OnProgress = [this](TGLCadencer&, double delta, double newTime) {
            Deltas.push_back(delta);
            NewTimes.push_back(newTime);
        };
        Cadencer.Progress(); // starts the time base at Now
        // Whatever the starting pass recorded is dropped, so a test sees just its own frames.
        Deltas.clear();
        NewTimes.clear();
    }
    // Moves the clock to 100 + t and progresses once; returns the steps given out.
    std::vector<double> FrameAt(double t) {
        // NewTimes is left alone and grows over the frames; tests read its last entry.
        Deltas.clear();
        // t counts from the start and not from the previous frame: FrameAt(0.1) followed by
        // FrameAt(3.1) is a frame of 3 s.
        Now = 100 + t;
        Cadencer.Progress();
        return Deltas;
    }
};

void ExpectSteps(const std::vector<double>& actual, const std::vector<double>& expected,
                 const std::string& what) {
    // A wrong count leaves this helper before the loop can index past the shorter vector; the
    // calling test carries on. The tolerance below absorbs the rounding of differences such as
    // 100.016 - 100.
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-9) << what << " step " << i;
}

TEST(Cadencer, NewCadencerDefaults) {
    TGLCadencer c;
    EXPECT_TRUE(c.Enabled());
    EXPECT_EQ(c.Mode, cmASAP);
    EXPECT_EQ(c.TimeReference(), cmPerformanceCounter);
    EXPECT_EQ(c.TimeMultiplier(), 1.0);
    // Zero switches a step rule off, which the rows of the next test rely on for the rules they
    // leave out.
    EXPECT_EQ(c.MaxDeltaTime, 0.0);
    EXPECT_EQ(c.MinDeltaTime, 0.0);
    EXPECT_EQ(c.FixedDeltaTime, 0.0);
    EXPECT_EQ(c.SleepLength, -1);
    EXPECT_EQ(c.Scene(), nullptr);
}

// Frames at the given clock times (seconds after the start) and the steps each must give out.
TEST(Cadencer, StepRulesOverFrames) {
    // Steps holds one list for each entry of FrameTimes. An empty list means that the frame must
    // give out nothing, which is different from a single step of 0.
    struct TCase {
        const char* Name;
        double Min, Max, Fixed;
        std::vector<double> FrameTimes;
        std::vector<std::vector<double>> Steps;
    };
    // The fixed row with a remainder: 0.035 gives three steps and keeps 0.005, 0.04 makes that
    // 0.01 and gives one, 0.041 has 0.001 and gives none, 0.05 completes another. In the exact
    // multiple row, clock subtraction can land just under 0.03, and the third step must come out
    // all the same. In the minimum row, 0.01 and 0.015 are below 0.02, so the frame at 0.025 gets
    // all 0.025 in one step.
    const TCase cases[] = {
        {"free steps follow the clock", 0, 0, 0, {0.016, 0.033, 0.050}, {{0.016}, {0.017}, {0.017}}},
        {"a 3 s pause under a 0.5 s limit gives 0.5 s, then no jump",
         0,
         0.5,
         0,
         {0.1, 3.1, 3.12},
         {{0.1}, {0.5}, {0.02}}},
        {"no limit gives the whole pause", 0, 0, 0, {0.1, 3.1}, {{0.1}, {3.0}}},
        {"fixed steps repeat and carry the remainder",
         0,
         0,
         0.01,
         {0.035, 0.04, 0.041, 0.05},
         {{0.01, 0.01, 0.01}, {0.01}, {}, {0.01}}},
        {"an exact multiple of the fixed step is given out whole", 0, 0, 0.01, {0.03}, {{0.01, 0.01, 0.01}}},
        {"fixed steps under a limit",
         0,
         0.05,
         0.01,
         {1.0, 1.02},
         {{0.01, 0.01, 0.01, 0.01, 0.01}, {0.01, 0.01}}},
        {"a fixed step longer than the limit still goes through",
         0,
         0.005,
         0.01,
         {0.012, 0.5},
         {{0.01}, {0.01}}},
        {"shorter than the minimum waits and accumulates",
         0.02,
         0,
         0,
         {0.01, 0.015, 0.025, 0.03},
         {{}, {}, {0.025}, {}}},
    };
    for (const TCase& tc : cases) {
        // A new fixture for each row keeps a remainder or dropped time from leaking into the next
        // row.
        TFixture f;
        f.Cadencer.MinDeltaTime = tc.Min;
        f.Cadencer.MaxDeltaTime = tc.Max;
        f.Cadencer.FixedDeltaTime = tc.Fixed;
        for (size_t i = 0; i < tc.FrameTimes.size(); ++i)
            ExpectSteps(f.FrameAt(tc.FrameTimes[i]), tc.Steps[i],
                        std::string(tc.Name) + ", frame " + std::to_string(i));
    }
}

TEST(Cadencer, ExcessOverMaxDeltaIsDroppedFromGameTime) {
    TFixture f;
    f.Cadencer.MaxDeltaTime = 0.5;
    // The frame gives out 0.5 s and the other 2.5 s are taken out of game time itself, so
    // CurrentTime reads 0.5 and, one clock second later, 1.5 rather than 4.
    f.FrameAt(3.0);
    EXPECT_NEAR(f.NewTimes.back(), 0.5, 1e-9);
    EXPECT_NEAR(f.Cadencer.CurrentTime(), 0.5, 1e-9);
    f.Now += 1;
    EXPECT_NEAR(f.Cadencer.CurrentTime(), 1.5, 1e-9);
}

TEST(Cadencer, ExcessIsDroppedInGameTimeUnderAMultiplier) {
    TFixture f;
    f.Cadencer.SetTimeMultiplier(2);
    f.Cadencer.MaxDeltaTime = 0.5;
    // The limit counts game seconds: 3 s of clock at multiplier 2 are 6 s of game time, cut to
    // 0.5. The next 0.1 s of clock then gives 0.2 with nothing left over from the pause.
    ExpectSteps(f.FrameAt(3.0), {0.5}, "frame after the pause");
    ExpectSteps(f.FrameAt(3.1), {0.2}, "frame after");
}

TEST(Cadencer, DisablingFreezesGameTimeAndEnablingContinuesFromThere) {
    TFixture f;
    f.FrameAt(1.0);
    f.Cadencer.SetEnabled(false);
    f.Now += 10;
    EXPECT_NEAR(f.Cadencer.CurrentTime(), 1.0, 1e-9);
    // Progress is called directly here, so the step of the first frame has to be cleared by hand
    // before the check for none.
    f.Deltas.clear();
    f.Cadencer.Progress();
    EXPECT_TRUE(f.Deltas.empty()) << "a disabled cadencer does not progress";
    f.Cadencer.SetEnabled(true);
    EXPECT_NEAR(f.Cadencer.CurrentTime(), 1.0, 1e-9);
    // Clock time 11.02 is 1 s before disabling, 10 s disabled and 0.02 s after enabling; just the
    // last part is due.
    ExpectSteps(f.FrameAt(11.02), {0.02}, "first frame after enabling");
    // Setting the flag it already has changes nothing.
    f.Cadencer.SetEnabled(true);
    ExpectSteps(f.FrameAt(11.03), {0.01}, "repeated enabling");
}

TEST(Cadencer, TimeMultiplierRescalesWithoutAJump) {
    TFixture f;
    f.Now = 110;
    EXPECT_NEAR(f.Cadencer.CurrentTime(), 10, 1e-9);
    // Rescaling all the time since the start would make 10 jump to 20. The game time reached so
    // far stays, and the multiplier applies to later clock seconds: one second at 2 leads to 12,
    // then two seconds at 0.5 lead to 13.
    f.Cadencer.SetTimeMultiplier(2);
    EXPECT_NEAR(f.Cadencer.CurrentTime(), 10, 1e-9);
    f.Now = 111;
    EXPECT_NEAR(f.Cadencer.CurrentTime(), 12, 1e-9);
    f.Cadencer.SetTimeMultiplier(0.5);
    f.Now = 113;
    EXPECT_NEAR(f.Cadencer.CurrentTime(), 13, 1e-9);
}

TEST(Cadencer, ZeroMultiplierDisablesAndNegativeIsRejected) {
    TFixture f;
    f.Now = 105;
    // Zero also clears Enabled, so the 95 clock seconds up to 200 add nothing to the 5 already
    // reached.
    f.Cadencer.SetTimeMultiplier(0);
    EXPECT_FALSE(f.Cadencer.Enabled());
    f.Now = 200;
    EXPECT_NEAR(f.Cadencer.CurrentTime(), 5, 1e-9);
    // Enabled again at multiplier 0, game time stands still but the handler still runs.
    f.Cadencer.SetEnabled(true);
    // These 5 s passed before the multiplier became 0, but no Progress had handed them out yet.
    // They arrive in the first frame after enabling, and the frame after that gets 0.
    ExpectSteps(f.FrameAt(150), {5.0}, "the 5 s not yet given out");
    ExpectSteps(f.FrameAt(160), {0.0}, "time stands still");
    EXPECT_THROW(f.Cadencer.SetTimeMultiplier(-1), EAssertionFailed);
    // NaN compares false with every number, so a test for values below 0 alone would let it
    // through.
    EXPECT_THROW(f.Cadencer.SetTimeMultiplier(std::numeric_limits<double>::quiet_NaN()), EAssertionFailed);
}

TEST(Cadencer, ReplacingTheClockKeepsGameTimeContinuous) {
    TFixture f;
    f.Now = 102;
    double other = 5000;
    // The new clock reads 5000 where the old one read 102. Game time must stay at 2 and take just
    // the differences between readings from the new clock.
    f.Cadencer.SetClock([&] { return other; });
    EXPECT_NEAR(f.Cadencer.CurrentTime(), 2, 1e-9);
    other += 1;
    EXPECT_NEAR(f.Cadencer.CurrentTime(), 3, 1e-9);
    // Back to the built-in clock, then to another reference: still continuous.
    f.Cadencer.SetClock(nullptr);
    double t = f.Cadencer.CurrentTime();
    // A real clock runs on between the calls, so a range is checked: time may not fall below the 3
    // s reached, and one second is ample for these few lines.
    EXPECT_GE(t, 3.0);
    EXPECT_LT(t, 4.0);
    f.Cadencer.SetTimeReference(cmRTC);
    EXPECT_NEAR(f.Cadencer.CurrentTime(), t, 0.5);
}

TEST(Cadencer, ZeroStepCallsOnProgressButNotTheScene) {
    TFixture f;
    // Both recorders are declared after the fixture and so are destroyed before its cadencer,
    // while still linked to it. The tests rely on a component unlinking itself when it dies.
    TRecorder scene, subscriber;
    f.Cadencer.SetScene(&scene);
    f.Cadencer.Subscribe(&subscriber);
    // The fixture has already progressed at clock time 0, so this frame is 0 long.
    ExpectSteps(f.FrameAt(0), {0.0}, "two frames at the same clock reading");
    EXPECT_TRUE(scene.Steps.empty());
    ASSERT_EQ(subscriber.Steps.size(), 1u);
    EXPECT_EQ(subscriber.Steps[0].deltaTime, 0.0);
    f.FrameAt(0.02);
    ASSERT_EQ(scene.Steps.size(), 1u);
    EXPECT_NEAR(scene.Steps[0].deltaTime, 0.02, 1e-9);
    EXPECT_NEAR(scene.Steps[0].newTime, 0.02, 1e-9);
}

TEST(Cadencer, SceneSubscribersAndHandlerRunInThatOrderAtEveryStep) {
    TFixture f;
    std::vector<std::string> order;
    TRecorder scene, a, b;
    scene.Hook = [&] { order.push_back("scene"); };
    a.Hook = [&] { order.push_back("a"); };
    b.Hook = [&] { order.push_back("b"); };
    f.Cadencer.SetScene(&scene);
    f.Cadencer.Subscribe(&a);
    f.Cadencer.Subscribe(&b);
    f.Cadencer.Subscribe(&a); // once only
    f.Cadencer.OnProgress = [&](TGLCadencer&, double, double) { order.push_back("handler"); };
    // Two steps fall due in one frame, so the list shows that a pass runs through to the handler
    // before the next one starts with the scene.
    f.Cadencer.FixedDeltaTime = 0.01;
    f.FrameAt(0.02);
    EXPECT_EQ(order, (std::vector<std::string>{"scene", "a", "b", "handler", "scene", "a", "b", "handler"}));
    // With a fixed step every pass carries the frame's newTime.
    ASSERT_EQ(a.Steps.size(), 2u);
    EXPECT_NEAR(a.Steps[1].newTime, 0.02, 1e-9);
    f.Cadencer.Unsubscribe(&a);
    order.clear();
    f.FrameAt(0.03);
    EXPECT_EQ(order, (std::vector<std::string>{"scene", "b", "handler"}));
}

TEST(Cadencer, SubscribersMayComeAndGoDuringAPass) {
    TFixture f;
    TRecorder a, b, late;
    auto doomed = std::make_unique<TRecorder>();
    // Runs in the first subscriber's turn and changes the list while the cadencer is walking it:
    // one entry leaves, one joins and the next in line is destroyed.
    a.Hook = [&] {
        f.Cadencer.Unsubscribe(&a);
        f.Cadencer.Subscribe(&late);
        doomed.reset(); // destroyed while subscribed, before its turn
    };
    f.Cadencer.Subscribe(&a);
    // Placed between a and b, so b is reached only if the walk gets past the entry that has
    // vanished.
    f.Cadencer.Subscribe(doomed.get());
    f.Cadencer.Subscribe(&b);
    f.FrameAt(0.01);
    EXPECT_EQ(a.Steps.size(), 1u);
    EXPECT_EQ(b.Steps.size(), 1u);
    EXPECT_EQ(late.Steps.size(), 0u) << "subscribed during the pass: waits for the next step";
    f.FrameAt(0.02);
    EXPECT_EQ(a.Steps.size(), 1u);
    EXPECT_EQ(b.Steps.size(), 2u);
    EXPECT_EQ(late.Steps.size(), 1u);
}

TEST(Cadencer, DestroyedComponentsAndCadencersLeaveNoDanglingLinks) {
    double now = 0;
    auto scene = std::make_unique<TRecorder>();
    auto cadencer = std::make_unique<TGLCadencer>();
    cadencer->SetClock([&] { return now; });
    cadencer->SetScene(scene.get());
    // One object is linked both as scene and as subscriber, so its destructor has two links to
    // undo.
    cadencer->Subscribe(scene.get());
    scene.reset();
    EXPECT_EQ(cadencer->Scene(), nullptr);
    now = 1;
    cadencer->Progress(); // would touch freed memory under ASan if still linked

    TRecorder survivor;
    cadencer->SetScene(&survivor);
    cadencer->Subscribe(&survivor);
    cadencer.reset(); // survivor's destructor must not reach the freed cadencer
}

TEST(Cadencer, ProgressIsNotReentrant) {
    TFixture f;
    int calls = 0;
    f.Cadencer.OnProgress = [&](TGLCadencer& sender, double, double) {
        ++calls;
        EXPECT_TRUE(sender.IsBusy());
        // Gives the nested call a full second to hand out. If it were not ignored, the handler
        // would run again and calls would pass 1.
        f.Now += 1;
        sender.Progress();
    };
    f.FrameAt(0.01);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(f.Cadencer.IsBusy());
}

TEST(Cadencer, DisablingInsideTheHandlerStopsTheStepsStillDue) {
    TFixture f;
    f.Cadencer.FixedDeltaTime = 0.01;
    int calls = 0;
    f.Cadencer.OnProgress = [&](TGLCadencer& sender, double delta, double) {
        // The fixture's recorder has been replaced, so this handler fills Deltas for FrameAt.
        f.Deltas.push_back(delta);
        if (++calls == 2) sender.SetEnabled(false);
    };
    // Five steps are due at 0.05 and two go out, which leaves 0.03 owed. Disabling must not
    // discard it: at 0.06 the debt is 0.04, four steps.
    ExpectSteps(f.FrameAt(0.05), {0.01, 0.01}, "stopped after the second step");
    f.Cadencer.SetEnabled(true);
    ExpectSteps(f.FrameAt(0.06), {0.01, 0.01, 0.01, 0.01}, "the three held back and one new");
}

TEST(Cadencer, ExceptionsPropagateFromProgress) {
    TFixture f;
    f.Cadencer.OnProgress = [](TGLCadencer&, double, double) { throw EFileError("boom"); };
    f.Now += 0.01;
    // The busy flag has to be cleared on the way out of a throw as well; left set, it would make
    // later calls look nested and be ignored.
    EXPECT_THROW(f.Cadencer.Progress(), EFileError);
    EXPECT_TRUE(f.Cadencer.Enabled()) << "only the platform loop disables on errors";
    EXPECT_FALSE(f.Cadencer.IsBusy());
}

TEST(Cadencer, ProgressASAPReportsAnErrorAndDisables) {
    TFixture f;
    TRecorder scene;
    std::vector<std::string> reported;
    auto onError = [&](const std::exception& e) {
        reported.push_back(e.what());
        EXPECT_TRUE(f.Cadencer.Enabled()) << "reported before disabling";
    };

    EXPECT_FALSE(f.Cadencer.ProgressASAP(onError)) << "no scene: not driven";
    f.Cadencer.SetScene(&scene);
    f.Cadencer.Mode = cmManual;
    EXPECT_FALSE(f.Cadencer.ProgressASAP(onError)) << "manual mode: not driven";
    f.Cadencer.Mode = cmASAP;
    f.Now += 0.01;
    EXPECT_TRUE(f.Cadencer.ProgressASAP(onError));
    EXPECT_EQ(scene.Steps.size(), 1u);

    scene.Hook = [] { throw EAssertionFailed("Unknown controler: Foo"); };
    // The clock has to move before a call that should fail: a step of 0 skips the scene, and its
    // hook would never throw.
    f.Now += 0.01;
    // True means that the cadencer was driven, not that the step succeeded; the error goes to
    // onError instead of to the caller.
    EXPECT_TRUE(f.Cadencer.ProgressASAP(onError));
    EXPECT_EQ(reported, (std::vector<std::string>{"Unknown controler: Foo"}));
    EXPECT_FALSE(f.Cadencer.Enabled());
    EXPECT_FALSE(f.Cadencer.ProgressASAP(onError)) << "disabled: no longer driven";

    // An int has no what(), so it must reach onError as some std::exception. Its text is left open
    // and just the count is checked.
    scene.Hook = [] { throw 42; };
    f.Cadencer.SetEnabled(true);
    f.Now += 0.01;
    f.Cadencer.ProgressASAP(onError);
    EXPECT_EQ(reported.size(), 2u) << "non-standard exceptions are reported too";
    EXPECT_FALSE(f.Cadencer.Enabled());
}

TEST(Cadencer, ProgressAllASAPDrivesEveryEligibleCadencerNewestFirst) {
    double now = 0;
    std::vector<int> order;
    TRecorder scene;
    TGLCadencer first, second, idle;
    int id = 0;
    for (TGLCadencer* c : {&first, &second}) {
        c->SetClock([&] { return now; });
        c->SetScene(&scene);
        // n is copied when the handler is built, so first logs 1 and second logs 2.
        c->OnProgress = [&order, n = ++id](TGLCadencer&, double, double) { order.push_back(n); };
    }
    idle.Mode = cmManual;
    idle.SetScene(&scene);
    idle.OnProgress = [&](TGLCadencer&, double, double) { order.push_back(99); };
    // The call takes no list and finds the cadencers itself, so another one alive here with a
    // scene and cmASAP would change the count. The clock may stay at 0, because OnProgress runs on
    // a step of 0 too.
    EXPECT_EQ(TGLCadencer::ProgressAllASAP(nullptr), 2);
    EXPECT_EQ(order, (std::vector<int>{2, 1}));
}

TEST(Cadencer, SleepsBeforeEachProgressionWhenAsked) {
    TFixture f;
    std::vector<int> slept;
    // FrameAt empties Deltas before it calls Progress, so an entry found here could only come from
    // a step that ran before the sleep.
    f.Cadencer.SetSleep([&](int ms) {
        slept.push_back(ms);
        EXPECT_TRUE(f.Deltas.empty()) << "sleep comes before the step";
    });
    f.FrameAt(0.01);
    EXPECT_TRUE(slept.empty()) << "-1 means no sleep";
    // Zero is a real request and reaches the sleep function, unlike -1.
    f.Cadencer.SleepLength = 0;
    f.FrameAt(0.02);
    f.Cadencer.SleepLength = 7;
    f.FrameAt(0.03);
    EXPECT_EQ(slept, (std::vector<int>{0, 7}));
}

} // namespace
