// Viewer cameras: placement in each mode, easing, the death camera over a wreck, ground
// clearance, the overlay's texts and the player's message lines.

#include "WorldTestSupport.h"

#include "engine/scene/Camera.h"
#include "world/DVAirplane.h"
#include "world/DVViewerCam.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A buffer of a fixed size that remembers what it was bound to.
class TFakeBuffer : public TDVCamBuffer {
public:
    // The fixed 1024 by 768 view is what the expected numbers below are worked out from, such as
    // the title's centre at 512 and the zoom taken from 768.
    int ViewportWidth() const override { return 1024; }
    int ViewportHeight() const override { return 768; }
    // Keeps the latest binding. Detaching and clearing the world are checked through Camera
    // turning null here, so a null camera has to be stored like any other.
    void Bind(TDVViewerCam* viewerCam, TGLCamera* camera) override {
        BoundCam = viewerCam;
        Camera = camera;
    }
    TDVViewerCam* BoundCam = nullptr;
    TGLCamera* Camera = nullptr;
};

struct TCamWorld : TTestWorld {
    TFakeBuffer Buffer;
    TDVViewerCam* Cam = nullptr;

    // The player flying level along +x at the height, and a camera following it.
    explicit TCamWorld(float height = 3000, const std::string& more = "") {
        // Positions and velocities are quoted because they hold commas, which would otherwise
        // split the section's fields. Further sections go after the player's own line.
        Load("airplane:Type=Kestrel.type,Name=Player,Team=1,\"Position=100,200," + std::to_string(height) +
             "\",\"Velocity=200,0,0\"\n" + more);
        Cam = World.AddViewerCam();
        // The camera follows by name and looks the airplane up, which is what lets a test swap the
        // airplane for a wreck or name one that does not exist.
        Cam->Mobile = "Player";
        Cam->SetBuffer(&Buffer);
    }
    TMobile& Player() { return *World.FindMobile("Player"); }
};

// Compares x, y and z and leaves w out, so a point and a vector with equal coordinates count as
// near.
void ExpectNear(const TVector& a, const TVector& b, float tolerance = 1e-2f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

TEST(ViewerCam, AttachCreatesTheCameraUnderTheRootAndDetachFreesIt) {
    TCamWorld t;
    ASSERT_NE(t.Cam->Camera(), nullptr);
    EXPECT_EQ(t.Buffer.Camera, t.Cam->Camera());
    EXPECT_EQ(t.Buffer.BoundCam, t.Cam);
    EXPECT_EQ(t.Cam->Camera()->DepthOfView, 80000);
    EXPECT_EQ(t.Cam->Mode, cmCockpit);
    // Detaching works from both ends: the viewer camera drops its scene camera, and the buffer is
    // told by being bound to null.
    t.Cam->Detach();
    EXPECT_EQ(t.Cam->Camera(), nullptr);
    EXPECT_EQ(t.Buffer.Camera, nullptr);
    // Clearing the world frees an attached camera, which lets its buffer go.
    t.Cam->SetBuffer(&t.Buffer);
    t.World.Clear();
    EXPECT_EQ(t.Buffer.Camera, nullptr);
}

TEST(ViewerCam, ChaseSitsThirtyBehindAndThreeAboveLookingAlongTheNose) {
    TCamWorld t;
    t.Cam->SetModeByName("Chase Camera");
    t.Cam->Progress(0.01);
    const TMobile& p = t.Player();
    // With the player at (100, 200, 3000), nose along +x and up along +z, this is (70, 200, 3003).
    ExpectNear(t.Cam->Camera()->AbsolutePosition(), p.Position - p.Direction * 30 + p.Up * 3);
    ExpectNear(t.Cam->Camera()->AbsoluteDirection(), p.Direction);
    // The zoom eases towards 7/60 of the view's height.
    EXPECT_NEAR(t.Cam->Camera()->FocalLength, 50 + (0.1166667f * 768 - 50) * 0.05f, 1e-3f);
}

TEST(ViewerCam, CockpitSitsAtTheAirplaneAndHidesItWhileDrawing) {
    TCamWorld t;
    t.World.Start();
    t.World.Progress(0.01);
    // The camera steps after the world, so it has to match the position the airplane reached in
    // this tick, not the one it was loaded with.
    t.Cam->Progress(0.01);
    auto& airplane = dynamic_cast<TDVAirplane&>(t.Player());
    ExpectNear(t.Cam->Camera()->AbsolutePosition(), airplane.Position);
    ASSERT_NE(airplane.Visual(), nullptr);
    // BeforeRender and AfterRender work as a pair around the drawing of one view. The visual
    // belongs to the airplane, so without the second call it would stay hidden outside this view
    // too.
    t.Cam->BeforeRender();
    EXPECT_FALSE(airplane.Visual()->Visible);
    t.Cam->AfterRender();
    EXPECT_TRUE(airplane.Visual()->Visible);
    // From outside the airplane has to be seen, so in this mode BeforeRender leaves the visual
    // alone.
    t.Cam->Mode = cmChase;
    t.Cam->BeforeRender();
    EXPECT_TRUE(airplane.Visual()->Visible);
}

TEST(ViewerCam, ModesByNameAndCycling) {
    // Naming and cycling modes need no world. With no airplane to ask for a target, the cycle
    // skips the target camera.
    TDVViewerCam cam(nullptr);
    const struct {
        const char* From;
        const char* To;
    } cases[] = {{"Cockpit", "Chase Camera"}, {"Chase Camera", "Cockpit"},  {"Target Camera", "Cockpit"},
                 {"Free Target", "Cockpit"},  {"Vanity Camera", "Cockpit"}, {"Death Camera", "Cockpit"}};
    for (const auto& c : cases) {
        cam.SetModeByName(c.From);
        cam.CycleMode();
        EXPECT_STREQ(DVCamModeNames[cam.Mode], c.To) << c.From;
    }
    // The target camera comes in the cycle only when the followed airplane has a target.
    TCamWorld t(3000, "airplane:Type=Vulture.type,Name=Bandit,Team=1,\"Position=0,900,3000\"\n");
    auto& player = dynamic_cast<TDVAirplane&>(t.Player());
    // Both cases start again from the chase camera, since CycleMode has moved on. Bandit is on the
    // player's own team here, so having a target is enough, whatever its side.
    for (const bool targeted : {false, true}) {
        player.Target = targeted ? t.World.FindMobile("Bandit") : nullptr;
        t.Cam->SetModeByName("Chase Camera");
        t.Cam->CycleMode();
        EXPECT_STREQ(DVCamModeNames[t.Cam->Mode], targeted ? "Target Camera" : "Cockpit");
    }
    player.Target = nullptr;
    try {
        // Mode names are matched with their case, and an unknown one raises an error that quotes
        // it.
        cam.SetModeByName("chase camera");
        FAIL() << "a mode name in the wrong case was taken";
    } catch (const EAssertionFailed& e) {
        EXPECT_STREQ(e.what(), "Unknown CamMode chase camera");
    }
}

TEST(ViewerCam, LookAroundEasesTheShortWay) {
    // Toward is the wanted angle written as the equivalent nearest to Smoothed. 270 becomes -90.
    // 180 seen from -10 becomes -180, because 170 degrees is shorter than 190, and from 0, where
    // both ways are equal, it stays 180. With the look switched off the goal is 0 whatever the
    // angle.
    const struct {
        bool Active;
        float Angle, Smoothed, Toward;
    } cases[] = {
        {true, 270, 0, -90},  {true, 90, 0, 90},   {true, 180, -10, -180},
        {true, 180, 10, 180}, {true, 180, 0, 180}, {false, 270, -60, 0},
    };
    for (const auto& c : cases) {
        TCamWorld t;
        t.Cam->LookActive = c.Active;
        t.Cam->LookAngle = c.Angle;
        t.Cam->SmoothedLookAngle = c.Smoothed;
        t.Cam->Progress(0.01);
        // Each step closes 5% of the gap: from 0 towards -90 the first step ends at -4.5.
        EXPECT_NEAR(t.Cam->SmoothedLookAngle, c.Toward + 0.95f * (c.Smoothed - c.Toward), 1e-3f)
            << c.Angle << " from " << c.Smoothed;
    }
}

TEST(ViewerCam, CockpitLooksToTheRightWithTheHat) {
    TCamWorld t;
    t.Cam->LookActive = true;
    t.Cam->LookAngle = 90;
    // After 300 steps 0.95^300 of the 90 degrees is left, far less than the tolerance below.
    for (int i = 0; i < 300; ++i) t.Cam->Progress(0.01);
    // Flying along +x with +y on the left: looking right is looking along -y.
    ExpectNear(t.Cam->Camera()->AbsoluteDirection(), TVector(0, -1, 0, 0), 2e-2f);
}

TEST(ViewerCam, DeathCameraOrbitsTheWreckBackingAwayTo500) {
    TCamWorld t;
    t.Cam->Mode = cmChase;
    // One chase step gives the camera a place to start from, about 30.15 from the airplane (30
    // behind, 3 above). The death camera backs away from there.
    t.Cam->Progress(0.01);
    // The airplane is gone; its falling wreck takes its place.
    const TVector at = t.Player().Position;
    // Freed outright, so no mobile named "Player" is left. The camera has to find the wreck by the
    // name set below.
    TMobile::Free(&t.Player());
    auto* wreck = new TMobile(&t.World);
    wreck->SetName("Player-Agonizing");
    wreck->Position = at;
    wreck->Direction = TVector(1, 0, 0, 0);
    wreck->Up = TVector(0, 0, 1, 0);

    // Position is the offset from what the camera follows, not a place in the world, so its length
    // is the distance to the wreck.
    float last = VectorLength(t.Cam->Camera()->Position.AsVector());
    t.Cam->Progress(0.01);
    float now = VectorLength(t.Cam->Camera()->Position.AsVector());
    EXPECT_NEAR(now, last * 1.02f, 1e-2f);
    EXPECT_EQ(t.Cam->Mode, cmChase); // the death camera is never stored
    // At 2% a step, 30.15 passes 500 after about 142 steps, so 400 are plenty. The last growing
    // step starts below 500 and so ends below 500 * 1.02 = 510, which is the upper bound checked
    // here.
    for (int i = 0; i < 400; ++i) t.Cam->Progress(0.01);
    now = VectorLength(t.Cam->Camera()->Position.AsVector());
    EXPECT_GE(now, 500);
    EXPECT_LT(now, 510);
    // Looking at the wreck, from a point that turns clockwise seen from above.
    const TVector before = t.Cam->Camera()->AbsolutePosition() - at;
    ExpectNear(t.Cam->Camera()->AbsoluteDirection(), VectorNormalize(before * -1), 1e-3f);
    // A step ten times as long turns the camera far enough for the sign below to be clear.
    t.Cam->Progress(0.1);
    const TVector after = t.Cam->Camera()->AbsolutePosition() - at;
    // This is the z part of the cross product, with z up: negative means clockwise from above.
    // Going from (1, 0) to (0, -1) gives -1.
    EXPECT_LT(before.x * after.y - before.y * after.x, 0);

    // A Target Camera finds no airplane in the wreck and drops to Cockpit.
    t.Cam->Mode = cmTarget;
    t.Cam->Progress(0.01);
    EXPECT_EQ(t.Cam->Mode, cmCockpit);
}

TEST(ViewerCam, TargetCameraSitsBeyondTheTargetLookingBack) {
    TCamWorld t(3000, "airplane:Type=Vulture.type,Name=Bandit,Team=2,\"Position=1100,200,3000\","
                      "\"Velocity=200,0,0\"\n");
    t.World.Start();
    t.World.Progress(0.01);
    auto& player = dynamic_cast<TDVAirplane&>(t.Player());
    // Tried first without a target. The fallback overwrites Mode, so the mode has to be set again
    // once the target is there.
    t.Cam->Mode = cmTarget;
    t.Cam->Progress(0.01);
    EXPECT_EQ(t.Cam->Mode, cmCockpit) << "no target: back to the cockpit";
    player.Target = t.World.FindMobile("Bandit");
    t.Cam->Mode = cmTarget;
    t.Cam->Progress(0.01);
    ASSERT_EQ(t.Cam->Mode, cmTarget);
    const TVector bandit = player.Target->Position;
    // The camera goes 40 past the target on the line from the player, and 4 higher. From the
    // loaded positions, 100 and 1100 along x, that would be (1140, 200, 3004).
    const TVector beyond = VectorNormalize(bandit - player.Position) * 40;
    ExpectNear(t.Cam->Camera()->AbsolutePosition(), bandit + beyond + TVector(0, 0, 4, 0), 0.05f);
    // The view back is held by aiming the scene camera at the player's visual, not by setting a
    // direction.
    EXPECT_EQ(t.Cam->Camera()->TargetObject(), player.Visual());
}

TEST(ViewerCam, NeverBelowThirtyAboveTheGround) {
    // At a height of 10 the chase place would be 13 above the ground, so the camera has to be
    // lifted to 30.
    TCamWorld t(10);
    t.Cam->Mode = cmChase;
    t.Cam->Progress(0.01);
    EXPECT_NEAR(t.Cam->Camera()->AbsolutePosition().z, 30, 1e-3f);
}

TEST(ViewerCam, FreeTargetEasesToItsPointWithoutAMobile) {
    TCamWorld t;
    // No mobile has this name. The mode works from FreePosition and FreeDirection alone.
    t.Cam->Mobile = "Nobody";
    t.Cam->Mode = cmFreeTarget;
    t.Cam->FreePosition = TVector(1000, 0, 500, 1);
    t.Cam->FreeDirection = TVector(0, 1, 0, 0);
    t.Cam->Progress(0.01);
    // 1% of the gap per step at the default tension.
    ExpectNear(t.Cam->Camera()->AbsolutePosition(), TVector(10, 0, 30, 1));
    // The clearance must not hold the camera down for good: with 0.99^2000 of the gap left, it has
    // to arrive at the full height of 500.
    for (int i = 0; i < 2000; ++i) t.Cam->Progress(0.01);
    ExpectNear(t.Cam->Camera()->AbsolutePosition(), TVector(1000, 0, 500, 1), 0.5f);
    ExpectNear(t.Cam->Camera()->AbsoluteDirection(), TVector(0, 1, 0, 0), 1e-3f);
}

TEST(ViewerCam, OverlayTexts) {
    // Stands in for the font: 10 units a character, so text positions can be worked out by
    // counting letters.
    const auto width = [](const std::string& text) { return 10.0f * static_cast<float>(text.size()); };
    // Fractions of a second are cut off, not rounded: 75.9 counts as 75 seconds, 1:15. Minutes run
    // on past 59 instead of turning into hours.
    EXPECT_EQ(TDVViewerCam::CountdownText(75.9), "- 01:15 -");
    EXPECT_EQ(TDVViewerCam::CountdownText(0.5), "- 00:00 -");
    EXPECT_EQ(TDVViewerCam::CountdownText(3600), "- 60:00 -");

    TCamWorld t;
    t.World.Scoreboard().AddTeam("Player", 3);
    EXPECT_TRUE(t.Cam->OverlayTexts(width).empty()) << "one team: no scores, cockpit: no title";
    t.World.Scoreboard().AddTeam("Red", 12);
    t.World.Scoreboard().AddTeam("Blue", 0);
    t.World.Countdown = 75.9;
    t.Cam->Mode = cmChase;
    const std::vector<TDVOverlayText> texts = t.Cam->OverlayTexts(width);
    ASSERT_EQ(texts.size(), 5u);
    EXPECT_EQ(texts[0].Text, "Chase Camera");
    // Centred: twelve characters are 120 wide, so the text starts 60 left of the middle, 512.
    EXPECT_FLOAT_EQ(texts[0].X, 512 - 60);
    EXPECT_FLOAT_EQ(texts[0].Y, 695);
    EXPECT_EQ(texts[1].Text, "- 01:15 -");
    EXPECT_FLOAT_EQ(texts[1].Y, 10);
    // Scores are padded to three digits and fill two columns from left to right, so the third team
    // starts a new row 20 lower. Their x is measured on a screen 1600 wide, not on the view's
    // 1024.
    const struct {
        const char* Text;
        float X, Y;
    } scores[] = {{"003 Player", 1150, 10}, {"012 Red", 1350, 10}, {"000 Blue", 1150, 30}};
    // The title and the countdown come first in the list, so the scores start at index 2.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(texts[2 + i].Text, scores[i].Text);
        EXPECT_FLOAT_EQ(texts[2 + i].X, scores[i].X);
        EXPECT_FLOAT_EQ(texts[2 + i].Y, scores[i].Y);
        EXPECT_FLOAT_EQ(texts[2 + i].LogicalWidth, 1600);
    }

    // Text twice as wide (a smaller screen, the same font): the columns no longer touch and
    // the right one ends inside the screen.
    const auto wide = [](const std::string& text) { return 20.0f * static_cast<float>(text.size()); };
    const std::vector<TDVOverlayText> narrow = t.Cam->OverlayTexts(wide);
    ASSERT_EQ(narrow.size(), 5u);
    // Turns widths measured in the view into the 1600 wide layout. "003 Player" is now 200 *
    // 1.5625 = 312.5 wide, so from 1150 it would run to 1462.5, over the column at 1350.
    const float scale = 1600.0f / 1024;
    const float leftEnd = narrow[2].X + wide("003 Player") * scale;
    EXPECT_GE(narrow[3].X, leftEnd + 10);
    // "012 Red" takes 218.75, so its column can start no further right than 1381.25. With the gap
    // of 10 that pushes the left column to 1058.75 or less, so both columns have to give way.
    EXPECT_LE(narrow[3].X + wide("012 Red") * scale, 1600);
    // First and third team share the left column, so they must move together.
    EXPECT_FLOAT_EQ(narrow[2].X, narrow[4].X);
    EXPECT_FLOAT_EQ(narrow[3].Y, 10);
}

TEST(ViewerCam, SunGlareNearTheSunOnly) {
    const TVector sun = VectorNormalize(TVector(-10000, 6250, 5600, 0));
    // Looking straight at the sun gives the strongest glare checked here, about 0.949.
    EXPECT_NEAR(TDVViewerCam::SunGlare(sun), std::sqrt(0.9f), 1e-3f);
    EXPECT_EQ(TDVViewerCam::SunGlare(TVector(1, 0, 0, 0)), 0);
    // Looking exactly away is as well aligned as looking at the sun, so the sign has to count and
    // not just the angle to the line.
    EXPECT_EQ(TDVViewerCam::SunGlare(sun * -1), 0);
}

TEST(ViewerCam, MessageLinesOfTheLastTenSecondsNewestFirst) {
    TCamWorld t(3000, "airplane:Type=Kestrel.type,Name=Wingman,Team=1,\"Position=0,0,3000\"\n"
                      "airplane:Type=Vulture.type,Name=Bandit,Team=2,\"Position=0,900,3000\"\n");
    TMobile* player = &t.Player();
    // Ticks are hundredths of a second. Read at 6200, the ten seconds reach back to 5200, so tick
    // 100 is out and 6150 is in, shown as 61 seconds, 01:01.
    t.World.Tick = 100;
    t.World.AddMessage("too old", nullptr, nullptr);
    t.World.Tick = 6150;
    t.World.AddMessage("mission", nullptr, nullptr);
    // The sender comes before the receiver. A line without a receiver is for everybody, which is
    // why "enemy" is shown and the one to Wingman is not.
    t.World.AddMessage("friend", t.World.FindMobile("Wingman"), player);
    t.World.AddMessage("enemy", t.World.FindMobile("Bandit"), nullptr);
    t.World.AddMessage("not for me", nullptr, t.World.FindMobile("Wingman"));
    t.World.Tick = 6200;
    const std::vector<TDVMessageLine> lines = MessageLines(dynamic_cast<TDVAirplane&>(*player));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].Text, "01:01 - enemy");
    // The colour follows the sender's team as the reader sees it: 0x0000FF for another team,
    // 0x00FF00 for the reader's own and 0xFFFFFF when nobody sent it.
    EXPECT_EQ(lines[0].Color, 0x0000FF);
    EXPECT_EQ(lines[1].Text, "01:01 - friend");
    EXPECT_EQ(lines[1].Color, 0x00FF00);
    EXPECT_EQ(lines[2].Text, "01:01 - mission");
    EXPECT_EQ(lines[2].Color, 0xFFFFFF);
}

// A lesson or a briefing is read long after it was logged: the mission's newest text of several
// lines (logged at one tick) stays under the recent messages until the mission logs another;
// one-line news, radio calls and lines addressed to another airplane do not replace it.
TEST(ViewerCam, TheMissionsNewestTextOfSeveralLinesStaysUntilTheNext) {
    TCamWorld t(3000, "airplane:Type=Kestrel.type,Name=Wingman,Team=0,\"Position=0,0,3000\"\n");
    TMobile* player = &t.Player();
    TMobile* wingman = t.World.FindMobile("Wingman");
    // Builds the lines afresh at each call, so the same log can be read at different ticks.
    auto texts = [&] {
        std::vector<std::string> out;
        for (const TDVMessageLine& line : MessageLines(dynamic_cast<TDVAirplane&>(*player)))
            out.push_back(line.Text);
        return out;
    };
    using TTexts = std::vector<std::string>;
    t.World.Tick = 100;
    t.World.AddMessage("an older lesson", nullptr, nullptr);
    t.World.AddMessage("Lesson 1:", nullptr, nullptr);
    t.World.Tick = 200;
    // Newer lines are listed first, so logging a text backwards puts its heading on top.
    t.World.AddMessage("second line", nullptr, nullptr); // logged last line first
    t.World.AddMessage("Lesson 2:", nullptr, nullptr);
    t.World.Tick = 900;
    t.World.AddMessage("Roger", wingman, player);
    // Two lines without a sender at one tick look just like a new text of several lines. Their
    // receiver is what keeps them from replacing Lesson 2.
    t.World.AddMessage("for the wingman", nullptr, wingman);
    t.World.AddMessage("also for the wingman", nullptr, wingman);
    t.World.Tick = 1200;
    // Lesson 2 was logged exactly ten seconds ago and is also the text that stays. It must be
    // listed once, not twice.
    EXPECT_EQ(texts(), (TTexts{"00:09 - Roger", "00:02 - Lesson 2:", "00:02 - second line"}));
    t.World.Tick = 60000;
    EXPECT_EQ(texts(), (TTexts{"00:02 - Lesson 2:", "00:02 - second line"}));
    t.World.AddMessage("Ring 1 of 5", nullptr, nullptr);
    EXPECT_EQ(texts(), (TTexts{"10:00 - Ring 1 of 5", "00:02 - Lesson 2:", "00:02 - second line"}));
    // Two minutes on, the one-line news has run out and Lesson 2 is still there.
    t.World.Tick = 72000;
    EXPECT_EQ(texts(), (TTexts{"00:02 - Lesson 2:", "00:02 - second line"}));
    t.World.AddMessage("and its second line", nullptr, nullptr);
    t.World.AddMessage("Lesson 3", nullptr, nullptr);
    // 80 seconds later these two lines are long past the ten seconds. They are shown because they
    // are now the newest text of several lines, and Lesson 2 is gone.
    t.World.Tick = 80000;
    EXPECT_EQ(texts(), (TTexts{"12:00 - Lesson 3", "12:00 - and its second line"}));
}

} // namespace
