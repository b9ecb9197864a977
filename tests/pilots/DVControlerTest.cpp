// The command interface, the transcript of the recorder and TerrainAhead.

#include "pilots/DVControler.h"
#include "PilotsTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Checks what a recorder writes for the commands of a pilot, what a pilot passes on to its
// airplane and its recorder, and when TerrainAhead warns. LineTexts reduces a log to its texts, so
// that a whole transcript can be compared at once. The recorder is driven directly by small
// scripts first, then attached to a pilot through Recorder, where steps and commands arrive as the
// pilot gets them. The terrain tests check the walk over sample times alone and then the pilot's
// answer built on height and descent.
std::vector<std::string> LineTexts(const TDVControlerLog& log) {
    std::vector<std::string> texts;
    for (const TDVLogLine& line : log.Lines) texts.push_back(line.Text);
    return texts;
}

// Counts what reaches it without being a TDVControler.
class TCountingControler : public TControler {
public:
    // Separate counters, so that a step and a notification can't be mistaken for each other.
    int Steps = 0, Notifications = 0;
    void Progress(double dt) override {
        TControler::Progress(dt);
        ++Steps;
    }
    void Notify(TMobile* other, unsigned char operation) override {
        TControler::Notify(other, operation);
        ++Notifications;
    }
};

} // namespace

// Each line starts with the number of its step, and the first Progress makes step 0. A line is
// opened only when a command is written, so steps without one leave gaps in the numbers.
TEST(ControlerRecorder, Transcripts) {
    struct TCase {
        const char* Name;
        // A plain function pointer, so the scripts can't capture anything and work only on the
        // recorder they are given.
        void (*Script)(TDVControlerRecorder& r);
        std::vector<std::string> Expected;
    };
    const TCase cases[] = {
        {"unchanged zero steer and throttle write nothing",
         [](TDVControlerRecorder& r) {
             r.Progress(0.01);
             // Zero is what a new recorder takes as the last steer and throttle, so these calls
             // count as unchanged.
             r.Steer(0, 0, 0);
             r.Throttle(0);
         },
         {"0:Start"}},
        {"step 0 extends the first line",
         [](TDVControlerRecorder& r) {
             r.Progress(0.01);
             r.Steer(0, 1, -0.5f);
         },
         {"0:Start,Steer=0,1,-0.5"}},
        {"a command before the first step opens -1:",
         [](TDVControlerRecorder& r) { r.AirBrake(); },
         {"0:Start", "-1:AirBrake=Y"}},
        {"repeated steer writes once, any change writes again",
         [](TDVControlerRecorder& r) {
             r.Progress(0.01);
             r.Progress(0.01);
             r.Steer(0.5f, -1, 0);
             r.Progress(0.01);
             r.Steer(0.5f, -1, 0);
             r.Progress(0.01);
             r.Steer(0.5f, -1, 0.25f);
         },
         {"0:Start", "1:Steer=0.5,-1,0", "3:Steer=0.5,-1,0.25"}},
        {"singles are widened exactly",
         [](TDVControlerRecorder& r) {
             r.Progress(0.01);
             // The text shows the single converted to a double, hence 0.300000011920929 and not
             // 0.3. The repeat is dropped, and 3 is written as given, without a limit at 1.
             r.Throttle(0.3f);
             r.Throttle(0.3f);
             r.Throttle(3);
         },
         {"0:Start,Throttle=0.300000011920929,Throttle=3"}},
        {"commands of one step share a line",
         [](TDVControlerRecorder& r) {
             // Steps count from 0, so thirteen calls end in step 12.
             for (int i = 0; i < 13; ++i) r.Progress(0.01);
             r.Fire(true);
             r.DropDecoy();
         },
         {"0:Start", "12:Fire=Primary,DropDecoy=Y"}},
        {"every entry",
         [](TDVControlerRecorder& r) {
             r.Progress(0.01);
             r.Progress(0.01);
             r.Fire(false);
             r.CycleTargets(true);
             r.CycleTargets(false);
             r.TargetNearestEnemy();
             r.TargetAimed();
             r.CycleWeapons(true);
             r.CycleWeapons(false);
             r.FireControl();
             r.WingLeaderOrder(0);
             r.WingLeaderOrder(1);
             r.WingLeaderOrder(2);
         },
         {"0:Start",
          "1:Fire=Alternate,CycleTargets=Next,CycleTargets=Prev,TargetNearestEnemy=Y,TargetAimed=Y,"
          "CycleWeapons=Next,CycleWeapons=Prev,FireControl=Y,WingLeaderOrder=Follow Me,"
          "WingLeaderOrder=Engage My Target,WingLeaderOrder=Cover Me"}},
        {"Reset starts over",
         [](TDVControlerRecorder& r) {
             r.Progress(0.01);
             r.Steer(1, 1, 1);
             r.Throttle(1);
             // Reset also forgets the last steer and throttle and the step reached. The zero steer
             // after it therefore writes nothing, where a written one would open a "-1:" line, and
             // Throttle(1) is written again although it was the last value before.
             r.Reset();
             r.Steer(0, 0, 0);
             r.Progress(0.01);
             r.Throttle(1);
         },
         {"0:Start,Throttle=1"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TDVControlerRecorder recorder;
        c.Script(recorder);
        EXPECT_EQ(LineTexts(recorder), c.Expected);
        // The number in the text and the Tag must agree, also for the -1 of commands given before
        // the first step.
        for (const TDVLogLine& line : recorder.Lines)
            EXPECT_EQ(line.Text.substr(0, line.Text.find(':')), std::to_string(line.Tag));
    }
}

TEST(ControlerRecorder, RecordsAPilotWhoseCommandsStillFlyTheAirplane) {
    TTestFlight flight;
    auto* pilot = new TDVControler();
    pilot->SetControlled(flight.Airplane); // owned by the airplane
    TDVControlerRecorder recorder;
    pilot->Recorder = &recorder;

    pilot->Progress(0.01);
    pilot->Steer(0, 0, 0);
    pilot->Throttle(0);
    // Nothing written, but the airplane got both.
    EXPECT_EQ(LineTexts(recorder), (std::vector<std::string>{"0:Start"}));
    EXPECT_EQ(flight.Airplane->Throttle, 0.0f);

    pilot->Progress(0.01);
    pilot->Steer(2, -0.25f, 0.5f); // not clamped
    pilot->Throttle(3);
    EXPECT_EQ(flight.Airplane->RollInput, 2.0f);
    EXPECT_EQ(flight.Airplane->PitchInput, -0.25f);
    EXPECT_EQ(flight.Airplane->YawInput, 0.5f);
    EXPECT_EQ(flight.Airplane->Throttle, 3.0f);
    EXPECT_EQ(LineTexts(recorder), (std::vector<std::string>{"0:Start", "1:Steer=2,-0.25,0.5,Throttle=3"}));

    // The inputs stay until the next Steer.
    pilot->Progress(0.01);
    flight.World.Start();
    flight.World.Progress(0.01);
    EXPECT_EQ(flight.Airplane->RollInput, 2.0f);
    // The recorder is destroyed before flight, whose airplane still owns the pilot, so the pilot
    // must let go of it here.
    pilot->Recorder = nullptr;
}

// Only a TDVControler offers the command methods, so a plain TControler as recorder is told of
// steps and notifications alone.
TEST(ControlerRecorder, AnotherKindOfRecorderGetsStepsAndNotificationsButNoCommands) {
    TDVControler pilot;
    TCountingControler other;
    pilot.Recorder = &other;
    pilot.Progress(0.01);
    pilot.Notify(nullptr, opCollision);
    pilot.Steer(1, 0, 0);
    pilot.Fire(true); // no airplane: the commands go nowhere, and nothing fails
    EXPECT_EQ(other.Steps, 1);
    EXPECT_EQ(other.Notifications, 1);

    // A recorder of a recorder: the chain carries steps and commands.
    TDVControlerRecorder first, second;
    first.Recorder = &second;
    first.Progress(0.01);
    first.CycleWeapons(true);
    EXPECT_EQ(LineTexts(second), (std::vector<std::string>{"0:Start,CycleWeapons=Next"}));
}

// The gaps start at 0.5 s and grow by a tenth each time: 0.5, 0.55, 0.605 and so on. The limit
// itself is included, which is why 0 gives one sample. With 10, the sample after 9.2656 would fall
// near 10.69 and is left out.
TEST(TerrainAhead, SampleTimes) {
    struct TCase {
        float Limit;
        std::vector<float> Expected;
    };
    const TCase cases[] = {
        {10,
         {0, 0.5f, 1.05f, 1.655f, 2.3205f, 3.0525f, 3.8578f, 4.7436f, 5.7179f, 6.7897f, 7.9687f, 9.2656f}},
        {1, {0, 0.5f}},
        {0, {0}},
        {-0.5f, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Limit);
        std::vector<float> times;
        EXPECT_FALSE(SampleTerrainAhead(c.Limit, [&](float t) {
            times.push_back(t);
            return false;
        }));
        ASSERT_EQ(times.size(), c.Expected.size());
        for (size_t i = 0; i < times.size(); ++i) EXPECT_NEAR(times[i], c.Expected[i], 1e-4) << i;
    }
    // The first sample that answers true ends the walk.
    int samples = 0;
    EXPECT_TRUE(SampleTerrainAhead(10, [&](float t) {
        ++samples;
        return t > 2;
    }));
    // The samples are 0, 0.5, 1.05, 1.655 and 2.3205; the fifth is the first above 2.
    EXPECT_EQ(samples, 5);
}

TEST(TerrainAhead, ClearanceOfRadiusAndSpeed) {
    // Flat ground at 0 (no terrain). The Kestrel descends at 100 m/s: its clearance is
    // 3 radii + 50 m, and the last sample within 10 s lies at 9.2656 s.
    TTestFlight flight;
    TDVControler* pilot = new TDVControler();
    pilot->SetControlled(flight.Airplane);
    // An airplane without a collision volume counts with radius 0, which leaves a clearance of 50
    // m.
    const float radius =
        flight.Airplane->CollisionVolume() ? flight.Airplane->CollisionVolume()->Radius() : 0.0f;
    flight.Airplane->SetVelocity(TVector(0, 0, -100, 0));
    const float clearance = 3 * radius + 50;
    struct TCase {
        float Height;
        float Limit;
        bool Expected;
    };
    // From clearance + 926, the fall of 926.56 m by the last sample ends just below the clearance;
    // from 928 it ends 1.44 m above. With a limit of 1 only 0 and 0.5 s are sampled, so 50 m of
    // descent decide between + 49 and + 51.
    const TCase cases[] = {
        {clearance + 1, 0, false},                                // only the present position counts
        {clearance - 1, 0, true},                                 // already too low
        {clearance + 926, 10, true},                              // 9.2656 s down reaches it
        {clearance + 928, 10, false},                             // just out of reach of the last sample
        {clearance + 49, 1, true},                                // 0.5 s
        {clearance + 51, 1, false},   {clearance - 1, -1, false}, // a negative limit samples nothing
    };
    for (const TCase& c : cases) {
        flight.Airplane->Position = TVector(0, 0, c.Height, 1);
        EXPECT_EQ(pilot->TerrainAhead(c.Limit), c.Expected) << c.Height << " within " << c.Limit;
    }
    // Without an airplane there is no position to sample, and the answer is false.
    TDVControler alone;
    EXPECT_FALSE(alone.TerrainAhead(10));
}
