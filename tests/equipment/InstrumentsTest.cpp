// The cockpit instruments: the flight data, the target marker, the status panel with the weapon
// panel, the radar and the missile alert, drawn on recording canvases.

#include "EquipmentTestSupport.h"
#include "core/HudDrawing.h"
#include "core/ScriptReader.h"
#include "engine/audio/SilentSoundManager.h"
#include "engine/audio/SoundDecoder.h"
#include "engine/base/Cadencer.h"
#include "engine/base/FileService.h"
#include "engine/scene/Camera.h"
#include "engine/scene/MaterialLibrary.h"
#include "engine/sound/Sound.h"
#include "engine/terrain/TerrainHeight.h"
#include "equipment/DVEqptDecoys.h"
#include "equipment/DVEqptGun.h"
#include "equipment/DVEqptInstruments.h"
#include "equipment/DVEqptMissile.h"
#include "equipment/DVMissile.h"
#include "mission/DVMobiles.h"
#include "mission/MissionScript.h"

#include <array>
#include <cmath>

namespace {

// Builds the settings of one guided missile launcher; the callers vary just the group and the
// position. The status panel tests look up the top view of "aim9.3ds" by name, so a change of the
// model here has to be made there too.
TStringList LauncherKeys(const std::string& group, const std::string& position) {
    return TStringList{"Group=" + group,
                       "Model=aim9.3ds",
                       "AmmoType=aim9.type",
                       "Position=" + position,
                       "MaxRange=2000",
                       "OptimalRange=1000",
                       "Controler=TDVControlerMissileTracker"};
}

// The player's airplane flying along +x with nothing but the instruments, a cadencer whose
// time the test sets, and the HUD's canvases recorded.
struct TCockpit : TArmedWorld {
    // Gathers what the HUD draws. Commands pile up until somebody clears them, so a test that
    // draws without going through Render has to clear the list itself.
    TCanvasRecorder Canvas;
    TGLCadencer Cadencer;
    double Now = 0;
    TDVAirplane* Me;
    TDVEqptInstruments* Instruments;

    TCockpit() {
        // The clock reads Now at each call, so SetTime takes effect at once. The lambda holds the
        // address of this fixture, which therefore must not be copied or moved.
        Cadencer.SetClock([this] { return Now; });
        Cadencer.CurrentTime(); // game time 0 now
        // The world gets a plain pointer to a member of this struct. Members die before the base
        // struct that holds World, which is why the destructor has to empty the world first.
        SetScenePart(World, &TDVScene::Cadencer, &Cadencer);
        Me = Add("Player", 0, PointMake(0, 0, 1500));
        Me->Direction = TVector(1, 0, 0, 0);
        Me->Up = TVector(0, 0, 1, 0);
        // An airplane fresh from Add carries its shipped weapons and instruments, as the last HUD
        // test shows. Stripping must come before Equip, so that Instruments is the one fitting
        // left and the tests can count strokes and pictures exactly.
        Strip(*Me);
        Instruments = Equip<TDVEqptInstruments>(*Me, "TDVEqptInstruments", {});
    }
    // Runs while Cadencer and Canvas still exist, so the mobiles are gone before the parts they
    // draw with and read the time from.
    ~TCockpit() { World.Clear(); }
    void SetTime(double seconds) { Now = seconds; }
    // The commands of one HUD over a 1024 x 768 view without a camera.
    std::vector<TCanvasCommand> Render(int width = 1024, int height = 768) {
        // Each call starts from an empty list, so the result and the later Text lookups describe
        // this frame alone.
        Canvas.Commands.clear();
        Me->PrepareImages();
        Instruments->RenderHUD(TDVRenderInfo{width, height, nullptr});
        // Returns a copy, which stays valid when a later Render clears the recorder. Text reads
        // the recorder itself and so sees the latest frame.
        return Canvas.Commands;
    }
    // The text written on the canvas with its top-left corner there.
    std::string Text(float x, float y) const {
        for (const TCanvasCommand& c : Canvas.Commands)
            if (c.Op == TCanvasOp::coText && c.X1 == x && c.Y1 == y) {
                EXPECT_NE(c.Font, nullptr);
                return c.Text;
            }
        return "<none>";
    }
};

// The cast turns the iterator difference into an int, so that the result compares with plain int
// literals without a sign or width mismatch.
int Count(const std::vector<TCanvasCommand>& commands, TCanvasOp op) {
    return static_cast<int>(std::count_if(commands.begin(), commands.end(),
                                          [op](const TCanvasCommand& c) { return c.Op == op; }));
}

// Matches the four coordinates exactly. For an ellipse they hold the centre and the two radii, as
// in 924, 668, 90, 90 for the radar's outer ring.
bool HasCommand(const std::vector<TCanvasCommand>& commands, TCanvasOp op, float x1, float y1, float x2,
                float y2) {
    return std::any_of(commands.begin(), commands.end(), [&](const TCanvasCommand& c) {
        return c.Op == op && c.X1 == x1 && c.Y1 == y1 && c.X2 == x2 && c.Y2 == y2;
    });
}

} // namespace

// --- Formats -----------------------------------------------------------------------------------

TEST(InstrumentTexts, NumbersAreRoundedHalfToEvenAndPadded) {
    // The formatters run while the array is filled, so the loop merely compares strings. Padding
    // counts digits and not the sign: -12.2 gives "-0012". A climb of -0.2 rounds to zero and
    // reads "+000", not a minus zero. Throttle above 1 reads " AB" whatever its size, NaN becomes
    // zero and 1e30 stops at nine digits.
    struct TCase {
        std::string Got, Expected;
    } cases[] = {
        {TDVEqptInstruments::SpeedText(45.4), "045"},
        {TDVEqptInstruments::SpeedText(0), "000"},
        {TDVEqptInstruments::SpeedText(1234.4), "1234"},
        {TDVEqptInstruments::SpeedText(2.5), "002"}, // half to even
        {TDVEqptInstruments::ThrottleText(1.0), "100%"},
        {TDVEqptInstruments::ThrottleText(0.05), "  5%"},
        {TDVEqptInstruments::ThrottleText(0), "  0%"},
        {TDVEqptInstruments::ThrottleText(1.5), " AB"},
        {TDVEqptInstruments::ThrottleText(3), " AB"},
        {TDVEqptInstruments::AltitudeText(7), "0007"},
        {TDVEqptInstruments::AltitudeText(-12.2), "-0012"},
        {TDVEqptInstruments::ClimbText(-3.6), "-004"},
        {TDVEqptInstruments::ClimbText(2), "+002"},
        {TDVEqptInstruments::ClimbText(-0.2), "+000"},
        {TDVEqptInstruments::DistanceText(999), "0999"},
        {TDVEqptInstruments::DistanceText(42.4), "0042"},
        {TDVEqptInstruments::DistanceText(1000), "1.0k"},
        {TDVEqptInstruments::DistanceText(2500), "2.5k"},
        {TDVEqptInstruments::DistanceText(12300), "12.3k"},
        // Nonsense stays short.
        {TDVEqptInstruments::SpeedText(NAN), "000"},
        {TDVEqptInstruments::SpeedText(1e30), "999999999"},
    };
    for (const TCase& c : cases) EXPECT_EQ(c.Got, c.Expected);
}

// --- Flight data -------------------------------------------------------------------------------

TEST(FlightData, CrossTicksAndBoxesThenTheTextsOfTheState) {
    TCockpit t;
    // The centre cross, the horizon ticks and the two boxes, white and one pixel wide.
    TRecordingCanvas canvas(1024, 768, 1024, 768);
    // Calls the one drawing method on a canvas of its own. Through Render the status panel and the
    // radar would add their strokes, and neither the count of four lines nor the check of each pen
    // would hold.
    t.Instruments->RenderFlightData(TDVRenderInfo{1024, 768, nullptr}, canvas);
    // The cross sits on the centre 512, 384. Each horizon tick is 75 units long and starts 75
    // units from the centre: 512 - 75 = 437 and 512 + 75 = 587.
    for (const auto& [x1, y1, x2, y2] : std::vector<std::array<float, 4>>{
             {512, 374, 512, 395}, {502, 384, 523, 384}, {362, 384, 437, 384}, {587, 384, 662, 384}})
        EXPECT_TRUE(HasCommand(canvas.Commands, TCanvasOp::coLine, x1, y1, x2, y2)) << x1 << "," << y1;
    // The boxes are 40 by 20 and stand symmetrically, their middles 200 units to either side of
    // the centre at 312 and 712.
    EXPECT_TRUE(HasCommand(canvas.Commands, TCanvasOp::coRectangle, 292, 374, 332, 394));
    EXPECT_TRUE(HasCommand(canvas.Commands, TCanvasOp::coRectangle, 692, 374, 732, 394));
    EXPECT_EQ(Count(canvas.Commands, TCanvasOp::coLine), 4);
    for (const TCanvasCommand& c : canvas.Commands) {
        EXPECT_EQ(c.PenColor, 0xFFFFFF);
        EXPECT_EQ(c.PenWidth, 1);
        EXPECT_EQ(c.PenAlpha, 1);
    }

    // A mesa top 612.4 high under the airplane.
    TTerrainHeight mesa;
    // Altitude is measured above the ground and not above zero: 619.4 - 612.4 gives "0007", and
    // 2000 - 612.4 = 1387.6 gives "1388".
    mesa.SetPosition(PointMake(0, 0, 612.4f));
    SetScenePart(t.World, &TDVScene::TerrainRenderer, &mesa);
    TDVAirplane* target = t.Add("Bogey", 1, PointMake(-12300, 0, 1500), 0);
    // Speed and climb are shown multiplied by the game speed. In the second case 999 x 1.5 =
    // 1498.5 rounds to the even 1498, and -2 x 1.5 gives "-003". In the third, 10.5 rounds to the
    // even 10, and the target 12300 behind and 500 below is 12310 away, shown as "12.3k".
    struct TCase {
        const char* Name;
        float GameSpeed, Speed, Throttle, Z, Climb;
        TMobile* Target;
        const char *SpeedText, *ThrottleText, *Altitude, *ClimbText, *TargetName, *Distance;
    } cases[] = {
        {"standing", 1.5f, 0, 0, 619.4f, 0, nullptr, "000", "  0%", "0007", "+000", "No Target", "<none>"},
        {"fast", 1.5f, 999, 1, 619.4f, -2, nullptr, "1498", "100%", "0007", "-003", "No Target", "<none>"},
        {"afterburner, target far behind", 1, 300, 3, 2000, 10.5f, target, "300", " AB", "1388", "+010",
         "Bogey", "12.3k"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        t.World.GameSpeed = c.GameSpeed;
        t.Me->Position = PointMake(0, 0, c.Z);
        // Takes the climb out of the speed so that the whole vector keeps the length Speed: for
        // 300 with a climb of 10.5 the level part is about 299.8. A climb larger than the speed
        // would put a negative number under the root.
        t.Me->SetVelocity(VectorMake(std::sqrt(c.Speed * c.Speed - c.Climb * c.Climb), 0, c.Climb));
        t.Me->Throttle = c.Throttle;
        t.Me->Target = c.Target;
        t.Render();
        EXPECT_EQ(t.Text(302, 376), c.SpeedText);
        EXPECT_EQ(t.Text(297, 408), c.ThrottleText);
        EXPECT_EQ(t.Text(699, 376), c.Altitude);
        EXPECT_EQ(t.Text(699, 396), c.ClimbText);
        EXPECT_EQ(t.Text(600, 600), c.TargetName);
        EXPECT_EQ(t.Text(600, 615), c.Distance);
        // The limits pick out the flight data and target texts. They leave out the status panel,
        // whose texts stand left of 250, and its group label at height 733, because those have
        // colours of their own.
        for (const TDVHudText& text : t.Instruments->Texts())
            if (text.Y < 700 && text.X > 250) EXPECT_EQ(text.Colour, TVector(1, 1, 1, 1)) << text.Text;
    }
    // The mesa is declared after the cockpit and dies before it, so the world must let go of it
    // here. The cast gives the template a typed null pointer to deduce from; a bare nullptr has a
    // type of its own.
    SetScenePart(t.World, &TDVScene::TerrainRenderer, static_cast<TTerrainHeight*>(nullptr));
}

// --- Target marker ----------------------------------------------------------------------------

TEST(TargetMarker, BracketsWithTheHullBarAheadAndNothingBehind) {
    TCockpit t;
    TGLCamera camera;
    // The camera takes the airplane's place and attitude and looks along +x, so the offsets in the
    // cases read directly as ahead (+900) or behind (-900).
    camera.Position.DirectVector() = t.Me->Position;
    camera.Direction.DirectVector() = t.Me->Direction;
    camera.Up.DirectVector() = t.Me->Up;
    camera.DepthOfView = 100000;
    const TDVRenderInfo info{1280, 1024, &camera};
    struct TCase {
        const char* Name;
        int Team;
        TVector Offset;
        float Hull; // of 140
        bool Marked;
        // Pen colours keep red in the lowest byte: 0x0000FF is red for an enemy and 0x00FF00 green
        // for a friend.
        int Colour;
    } cases[] = {
        {"enemy ahead, half hull", 1, VectorMake(900, 0, 0), 70, true, 0x0000FF},
        {"friend ahead, full hull", 0, VectorMake(900, 50, 20), 140, true, 0x00FF00},
        {"enemy behind", 1, VectorMake(-900, 0, 0), 140, false, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TDVAirplane* target = t.Add(c.Name, c.Team, t.Me->Position + c.Offset, 0, "Vulture.type");
        target->Hull = c.Hull;
        t.Me->Target = target;
        // RenderTargetMarker is called directly here, without the clearing that Render does, so
        // strokes of the previous case would spoil the count.
        t.Canvas.Commands.clear();
        t.Instruments->RenderTargetMarker(info);
        if (!c.Marked) {
            EXPECT_TRUE(t.Canvas.Commands.empty());
        } else {
            const auto lines = t.Canvas.Lines();
            // Two sets of eight bracket strokes around the bar.
            ASSERT_EQ(lines.size(), 17u);
            // Half the width of the bracket square, a 64th of the view's width: 1280 / 64 = 20
            // pixels. The brackets, the bar's place and its length are all multiples of it.
            const int a = 1280 / 64;
            const TVector screen = info.Project(target->Position);
            // The projection counts height upwards from the bottom edge and the canvas downwards
            // from the top, hence the subtraction from the view's height of 1024.
            const float x = screen.x, y = 1024 - screen.y;
            // The order of drawing matters: strokes 0 to 7 are the wide coloured set, 8 is the
            // hull bar and 9 to 16 are the thin white set, which comes last and so lies on top of
            // the coloured one.
            for (size_t i = 0; i < 8; ++i) {
                EXPECT_EQ(lines[i].PenColor, c.Colour);
                EXPECT_EQ(lines[i].PenWidth, 5);
                EXPECT_EQ(lines[9 + i].PenColor, 0xFFFFFF);
                EXPECT_EQ(lines[9 + i].PenWidth, 1);
                // Both sets stand at the same place.
                EXPECT_EQ(lines[i].X1, lines[9 + i].X1);
                EXPECT_EQ(lines[i].Y1, lines[9 + i].Y1);
            }
            EXPECT_FLOAT_EQ(lines[0].X1, x - a);
            EXPECT_FLOAT_EQ(lines[0].Y1, y + a / 2);
            const TCanvasCommand& bar = lines[8];
            EXPECT_EQ(bar.PenColor, c.Colour);
            EXPECT_EQ(bar.PenWidth, 5);
            EXPECT_FLOAT_EQ(bar.X1, x - a);
            EXPECT_FLOAT_EQ(bar.Y1, y - 1.5f * a);
            // A full hull spans the whole bracket, 2 x 20 = 40 pixels. With 70 of 140 points left
            // the bar is 20 pixels long; its left end stays where it is.
            EXPECT_FLOAT_EQ(bar.X2 - bar.X1, 2 * a * c.Hull / 140);
            EXPECT_FLOAT_EQ(bar.Y2, bar.Y1);
        }
        // Its name and distance are shown all the same.
        t.Render();
        EXPECT_EQ(t.Text(600, 600), c.Name);
        // The distance is the length of the whole offset, height included: the friend at 900, 50,
        // 20 is 901.6 away and reads "0902". The target behind still gets its text although it has
        // no marker.
        EXPECT_EQ(t.Text(600, 615), TDVEqptInstruments::DistanceText(VectorLength(c.Offset)));
        TMobile::Free(target);
    }
}

// --- Status panel -----------------------------------------------------------------------------

TEST(StatusPanel, TopViewStoresGroupDecoysChargesAndHull) {
    TCockpit t;
    // On the panel the first coordinate of a position runs to the left and the third runs up,
    // towards the nose. This gun at 0.5, 0, 5 therefore stands half a unit left of the centre line
    // and five units ahead of the middle.
    auto* gun = t.Equip<TDVEqptGun>(
        *t.Me, "TDVEqptGun",
        {"Group=!Guns", "Position=0.5,0,5", "AmmoMaxCapacity=350", "MaxRange=1500", "OptimalRange=700"});
    auto* left =
        t.Equip<TDVEqptGuidedMissile>(*t.Me, "TDVEqptGuidedMissile", LauncherKeys("AIM-9", "4,0,-2"));
    auto* right =
        t.Equip<TDVEqptGuidedMissile>(*t.Me, "TDVEqptGuidedMissile", LauncherKeys("AIM-9", "-4,0,-2"));
    auto* centre =
        t.Equip<TDVEqptGuidedMissile>(*t.Me, "TDVEqptGuidedMissile", LauncherKeys("AIM-9", "0,0,-1"));
    // Two launchers, to show that the panel adds up their stocks: 7 + 5 gives "x012".
    t.Equip<TDVEqptDecoyLauncher>(*t.Me, "TDVEqptDecoyLauncher", {"MaxCapacity=7"});
    t.Equip<TDVEqptDecoyLauncher>(*t.Me, "TDVEqptDecoyLauncher", {"MaxCapacity=5"});
    // The charges are shown as strokes, so a capacity of 3 reads "///".
    t.Equip<TDVEqptDamageControl>(*t.Me, "TDVEqptDamageControl", {"MaxCapacity=3"});
    // Two pylons empty, one full.
    left->Deplete();
    centre->Deplete();
    // The colours below depend on this selection: the stations of the selected group are drawn red
    // and the others white.
    ASSERT_EQ(t.Me->CurrentWeaponGroup, "!Guns");

    const auto commands = t.Render();
    const TGLLibMaterial* body = t.World.Effects().FindModelImage(t.Me->Model, 256);
    // Pictures are looked up by file and size: 256 pixels for the airplane's body, 128 for a
    // store.
    const TGLLibMaterial* missile = t.World.Effects().FindModelImage("aim9.3ds", 128);
    ASSERT_NE(body, nullptr);
    ASSERT_NE(missile, nullptr);
    // The tags must be positive before they are used: the missile's divides below, and the body's
    // sets the scale of each position on the panel.
    ASSERT_GT(body->Tag, 0);
    ASSERT_GT(missile->Tag, 0);
    // Tag is a thousand times the inverse of the model's radius, so the body's radius takes 80
    // units on the panel and scale is panel units per model unit. With a tag of 100 the radius is
    // 10 and the scale 8. The centre lies 100 units from the left and bottom edges of the 1024 x
    // 768 layout.
    const float cx = 100, cy = 668, scale = 80 * body->Tag / 1000.0f;

    // The panel's square, black and half transparent, and its grey outline.
    auto fill = std::find_if(commands.begin(), commands.end(), [](const TCanvasCommand& c) {
        return c.Op == TCanvasOp::coFillRect && c.X1 == 10 && c.Y1 == 578 && c.X2 == 190 && c.Y2 == 758;
    });
    ASSERT_NE(fill, commands.end());
    EXPECT_EQ(fill->PenColor, 0);
    EXPECT_EQ(fill->PenAlpha, 0.5f);
    EXPECT_TRUE(HasCommand(commands, TCanvasOp::coRectangle, 10, 578, 190, 758));

    // The top view, then only the missile still on its pylon, white: its group is not selected.
    std::vector<TCanvasCommand> quads;
    for (const TCanvasCommand& c : commands)
        if (c.Op == TCanvasOp::coTexturedQuad) quads.push_back(c);
    // Checked before the indexing below. The body comes first, so that the stores are painted over
    // it.
    ASSERT_EQ(quads.size(), 2u);
    EXPECT_EQ(quads[0].Material, body);
    EXPECT_EQ(quads[0].Colour, TVector(0.753f, 0.753f, 0.753f, 1));
    EXPECT_FLOAT_EQ(quads[0].Vertices[0].X, cx - 80);
    EXPECT_FLOAT_EQ(quads[0].Vertices[2].X, cx + 80);
    // Vertex 0 is the lower left corner and vertex 2 the one diagonally opposite, since heights
    // grow downwards on the canvas.
    EXPECT_FLOAT_EQ(quads[0].Vertices[0].Y, cy + 80);
    EXPECT_EQ(quads[1].Material, missile);
    EXPECT_EQ(quads[1].Colour, TVector(1, 1, 1, 1));
    // At the body's scale a missile's picture would measure two of its own radii across. It is
    // drawn three radii wide, half as large again.
    const float side = 3 * scale * 1000 / missile->Tag;
    // The mean of two opposite corners is the middle of the quad. The position -4 lands right of
    // the centre because the first coordinate runs to the left.
    EXPECT_FLOAT_EQ((quads[1].Vertices[0].X + quads[1].Vertices[2].X) / 2,
                    cx + 4 * scale); // right of the body
    EXPECT_FLOAT_EQ((quads[1].Vertices[0].Y + quads[1].Vertices[2].Y) / 2, cy + 2 * scale); // aft
    EXPECT_FLOAT_EQ(quads[1].Vertices[2].X - quads[1].Vertices[0].X, side);

    // The selected gun: a thin red tick above its station, a thick one below.
    const auto lines = t.Canvas.Lines();
    const float gx = cx - 0.5f * scale, gy = cy - 5 * scale;
    // The station is worked out in floats here and in the panel separately, so the stroke is
    // searched for with a small tolerance instead of an exact match.
    auto tick = std::find_if(lines.begin(), lines.end(), [&](const TCanvasCommand& c) {
        return std::fabs(c.X1 - gx) < 1e-3f && std::fabs(c.Y1 - (gy - 16)) < 1e-3f;
    });
    ASSERT_NE(tick, lines.end());
    EXPECT_EQ(tick->PenColor, 0x0000FF);
    EXPECT_EQ(tick->PenWidth, 2);
    EXPECT_FLOAT_EQ(tick->Y2, gy);
    // The thick lower stroke has to follow the thin one directly. The check keeps the next two
    // lines from reading past the end of the list.
    ASSERT_NE(tick + 1, lines.end());
    EXPECT_EQ((tick + 1)->PenWidth, 4);
    EXPECT_FLOAT_EQ((tick + 1)->Y2, gy + 16);

    // The texts: the group without its "!", decoys of both launchers, the charges, the hull.
    const TVector panel(0.9f, 0.91f, 0.98f, 1);
    // Remembers that the label was met at all. Without it the loop would pass silently when no
    // text matches.
    bool group = false;
    for (const TDVHudText& text : t.Instruments->Texts())
        if (text.Text == "Guns x350") {
            group = true;
            EXPECT_TRUE(text.Centred);
            // For a centred text X is the middle of the label, whereas the canvas command carries
            // its left edge, which is checked separately below.
            EXPECT_EQ(text.X, cx);
            EXPECT_EQ(text.Y, 733);
        }
    EXPECT_TRUE(group);
    // On the canvas it starts half its width left of the centre.
    for (const TCanvasCommand& c : t.Canvas.Commands)
        if (c.Op == TCanvasOp::coText && c.Text == "Guns x350") {
            TRecordingCanvas measure(1024, 768, 1024, 768);
            // The width is cut to whole units before it is halved, and the half is cut again, so a
            // label 61.7 wide starts 30 units left of the centre.
            EXPECT_EQ(c.X1, cx - static_cast<int>(measure.TextWidth(*c.Font, c.Text)) / 2);
            EXPECT_GT(c.X1, cx - 60);
            EXPECT_LT(c.X1, cx - 20);
        }
    for (const TDVHudText& text : t.Instruments->Texts()) {
        // These colour checks say nothing when a text is absent; the four Text lookups that follow
        // prove that each is there.
        if (text.Text == "Decoy" || text.Text == "x012" || text.Text == "100%") EXPECT_EQ(text.Colour, panel);
        if (text.Text == "///") EXPECT_EQ(text.Colour, TVector(1, 0.25f, 0, 1));
    }
    EXPECT_EQ(t.Text(cx + 45, cy - 85), "Decoy");
    EXPECT_EQ(t.Text(cx + 55, cy - 70), "x012");
    EXPECT_EQ(t.Text(cx - 45, cy - 85), "///");
    EXPECT_EQ(t.Text(cx - 85, cy - 85), "100%");

    // Selecting the missiles turns the one on its pylon red and the gun white.
    t.Me->CycleWeapons(true);
    ASSERT_EQ(t.Me->CurrentWeaponGroup, "AIM-9");
    t.Render();
    for (const TCanvasCommand& c : t.Canvas.Commands)
        if (c.Op == TCanvasOp::coTexturedQuad && c.Material == missile)
            EXPECT_EQ(c.Colour, TVector(1, 0, 0, 1));
    for (const TCanvasCommand& c : t.Canvas.Lines())
        if (std::fabs(c.X1 - gx) < 1e-3f) EXPECT_EQ(c.PenColor, 0xFFFFFF);
    bool aim9 = false;
    // Only loaded launchers count: three are fitted, two were emptied, so the label says 1.
    for (const TDVHudText& text : t.Instruments->Texts()) aim9 = aim9 || text.Text == "AIM-9 x1";
    EXPECT_TRUE(aim9);
    (void)gun, (void)right;
}

// The top views come from the front end's offscreen renderer: never asked for in a world step,
// made once each by PreparePanelPictures after the steps.
TEST(StatusPanel, TopViewsAreDrawnAfterTheStepsNeverInThem) {
    TCockpit t;
    t.Equip<TDVEqptGuidedMissile>(*t.Me, "TDVEqptGuidedMissile", LauncherKeys("AIM-9", "4,0,-2"));
    std::vector<std::string> drawn;
    // Stands in for the renderer, notes each request as file and size, and reports the inverse
    // radius through its last parameter. The value 0.1 comes back as a Tag of 100 at the end of
    // the test.
    SetScenePart(t.World, &TDVScene::RenderTopView,
                 [&](const std::string& file, int size, float& inverseRadius) {
                     drawn.push_back(file + " " + std::to_string(size));
                     inverseRadius = 0.1f;
                     return TImage(size, size);
                 });
    t.World.Start();
    for (int i = 0; i < 3; ++i) t.World.Progress(0.01);
    EXPECT_EQ(drawn, std::vector<std::string>{});
    // Looking a picture up does not make it: the result is null as long as PreparePanelPictures
    // has not run.
    EXPECT_EQ(t.World.Effects().FindModelImage(t.Me->Model, 256), nullptr);

    t.World.Effects().PreparePanelPictures();
    t.World.Progress(0.01);
    // The second call, after one more step, must find nothing left to draw. The list therefore
    // holds two entries and not four.
    t.World.Effects().PreparePanelPictures();
    EXPECT_EQ(drawn, (std::vector<std::string>{t.Me->Model + " 256", "aim9.3ds 128"}));
    ASSERT_NE(t.World.Effects().FindModelImage(t.Me->Model, 256), nullptr);
    EXPECT_EQ(t.World.Effects().FindModelImage(t.Me->Model, 256)->Tag, 100);
}

TEST(StatusPanel, HullGaugeRisesAndChangesColourWithTheHull) {
    TCockpit t;
    t.Me->HullResistance = 100;
    struct TCase {
        float Hull;
        // Neither the text nor the height of the gauge is limited to 0 to 100 percent: too many
        // hull points read "150%" and a negative hull "-20%".
        const char* Text;
    } cases[] = {{100, "100%"}, {50, " 50%"}, {0, "  0%"}, {150, "150%"}, {-20, "-20%"}};
    const float cy = 668;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        t.Me->Hull = c.Hull;
        const auto commands = t.Render();
        EXPECT_EQ(t.Text(15, cy - 85), c.Text);
        auto gauge = std::find_if(commands.begin(), commands.end(),
                                  [](const TCanvasCommand& q) { return q.Op == TCanvasOp::coColoredQuad; });
        ASSERT_NE(gauge, commands.end());
        const float f = c.Hull / 100;
        // The base is fixed at cy + 80 = 748 and a full hull is 145 units high. The top is at 603
        // for 100 points, at 675.5 for 50, on the base for 0, and at 777, below the base, for -20.
        const float top = cy + 80 - 145 * f;
        EXPECT_FLOAT_EQ(gauge->Vertices[0].X, 20);
        EXPECT_FLOAT_EQ(gauge->Vertices[1].X, 30);
        EXPECT_FLOAT_EQ(gauge->Vertices[0].Y, top);
        EXPECT_FLOAT_EQ(gauge->Vertices[1].Y, top);
        EXPECT_FLOAT_EQ(gauge->Vertices[2].Y, cy + 80);
        EXPECT_FLOAT_EQ(gauge->Vertices[3].Y, cy + 80);
        EXPECT_EQ(gauge->Vertices[2].Colour, TVector(1, 0.6f, 0.6f, 1));
        // The top colour runs from red 1, blue 0.6 when empty to red 0.6, blue 1 when full. Here
        // the range is limited: at 150% blue would be 1.2 and stays at 1, and at -20% red would be
        // 1.08 and stays at 1.
        const float red = std::clamp(1 - 0.4f * f, 0.0f, 1.0f),
                    blue = std::clamp(0.6f + 0.4f * f, 0.0f, 1.0f);
        EXPECT_NEAR(gauge->Vertices[0].Colour.x, red, 1e-6f);
        EXPECT_NEAR(gauge->Vertices[0].Colour.z, blue, 1e-6f);
    }
    // No hull points at all reads as an empty hull rather than a division by zero.
    t.Me->HullResistance = 0;
    t.Render();
    EXPECT_EQ(t.Text(15, cy - 85), "  0%");
}

TEST(StatusPanel, FlameBlinksWhileBurningAndNoGroupNoLabel) {
    TCockpit t;
    // Recognises the flame as a textured quad in pure red. A loaded missile of the selected group
    // has the same colour, so this counts correctly only on an airplane without missiles. The
    // flame is 32 units wide, 40 units left of and above the panel's centre.
    auto flames = [&](const std::vector<TCanvasCommand>& commands) {
        int n = 0;
        for (const TCanvasCommand& c : commands)
            if (c.Op == TCanvasOp::coTexturedQuad && c.Colour == TVector(1, 0, 0, 1)) {
                ++n;
                EXPECT_FLOAT_EQ((c.Vertices[0].X + c.Vertices[2].X) / 2, 60);
                EXPECT_FLOAT_EQ((c.Vertices[0].Y + c.Vertices[2].Y) / 2, 628);
                EXPECT_FLOAT_EQ(c.Vertices[2].X - c.Vertices[0].X, 32);
            }
        return n;
    };
    // The flame needs both a fire and the second half of a second, with the half itself left out:
    // nothing at 0.5, a flame at 0.75 and at 3.9, and none at 4.1, which is again in a first half.
    struct TCase {
        float Fire;
        double Time;
        int Flames;
    } cases[] = {{0, 0.75, 0}, {5, 0.25, 0}, {5, 0.5, 0}, {5, 0.75, 1}, {5, 3.9, 1}, {5, 4.1, 0}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Time);
        t.Me->FireIntensity = c.Fire;
        t.SetTime(c.Time);
        EXPECT_EQ(flames(t.Render()), c.Flames);
    }
    // No weapons, no group: no label under the panel.
    for (const TDVHudText& text : t.Instruments->Texts()) EXPECT_NE(text.Y, 733) << text.Text;
}

// --- Radar ------------------------------------------------------------------------------------

TEST(Radar, PlacesMobilesAheadWithinAndBehindBetweenTheRings) {
    // The outer radius R is the rim for things exactly behind, and r = 0.666 x 90 is the ring for
    // things abeam.
    const float cx = 924, cy = 668, R = 90, r = 59.94f;
    // Only the direction counts, not the distance. Ahead, the sideways parts of the unit vector
    // are multiplied by r: 300, 400, 0 gives 0.8 x 59.94 = 47.95 to the left. Behind, the radius
    // is R less that share of R - r: 90 - 0.6 x 30.06 = 71.96. Both meet at r for a mobile abeam.
    // Exactly behind has no sideways direction and goes to the bottom; a mobile on the owner goes
    // to the centre.
    struct TCase {
        const char* Name;
        TVector Local; // forward, left, up
        float X, Y;
    } cases[] = {
        {"straight ahead", VectorMake(500, 0, 0), cx, cy},
        {"ahead, left", VectorMake(300, 400, 0), cx - 0.8f * r, cy},
        {"ahead, above", VectorMake(300, 0, 400), cx, cy - 0.8f * r},
        {"abeam right", VectorMake(0, -700, 0), cx + r, cy},
        {"nearly behind", VectorMake(-1000, 0, -1), cx, cy + R - 0.001f * (R - r)},
        // Behind and to the left: |n.left| = 0.6, at R - 0.6 x (R - r) from the centre.
        {"behind, left", VectorMake(-800, 600, 0), cx - (R - 0.6f * (R - r)), cy},
        {"exactly behind", VectorMake(-300, 0, 0), cx, cy + R},
        {"on the owner", VectorMake(0, 0, 0), cx, cy},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        float x = 0, y = 0;
        TDVEqptInstruments::RadarPoint(c.Local, cx, cy, R, r, x, y);
        EXPECT_NEAR(x, c.X, 2e-3f);
        EXPECT_NEAR(y, c.Y, 2e-3f);
    }
}

TEST(Radar, RingsThenAirplanesMissilesHoopsAndBonusesInTheirPens) {
    TCockpit t;
    TDVAirplane* friendly = t.Add("Friend", 0, PointMake(1000, 0, 1500));
    // The player looks along +x with z up, so positive y is to the left. This one is behind and to
    // the left, and the target at y = -400 is ahead and to the right.
    TDVAirplane* behindLeft = t.Add("Bandit", 1, PointMake(-800, 600, 1500));
    TDVAirplane* target = t.Add("Target", 1, PointMake(300, -400, 1500));
    t.Me->Target = target;
    InstallMissionScript(t.World);
    // The mission's hoops and bonuses, as an author writes them.
    TStringList mission(SplitLines(R"(hoop:begin
  Name=On
  Position=500,0,1900
  HoopSize=60
  Active=Y
end
hoop:begin
  Name=Off
  Position=500,0,1100
  HoopSize=60
end
bonus:begin
  Name=Here
  Position=0,-300,1500
  RespawnDelay=5
  RespawnDispersion=0
end
bonus:begin
  Name=Taken
  Position=0,300,1500
  RespawnDelay=5
  RespawnDispersion=0
end
)"));
    Preprocess(mission);
    t.World.LoadSections(mission);
    std::vector<TDVBonus*> bonuses;
    t.World.CollectMobiles(bonuses);
    ASSERT_EQ(bonuses.size(), 2u);
    // Brings the two bonuses into known states whatever loading left them in: the first is there
    // to be picked up, the second has been taken by the friend and has no visual.
    if (!bonuses[0]->Visual()) bonuses[0]->Respawn();
    if (bonuses[1]->Visual()) bonuses[1]->Bumped(*friendly);
    ASSERT_NE(bonuses[0]->Visual(), nullptr);
    bonuses[0]->Position = PointMake(0, -300, 1500); // abeam right, wherever it was placed
    ASSERT_EQ(bonuses[1]->Visual(), nullptr);
    TRecordingCanvas canvas(1024, 768, 1024, 768);
    t.Instruments->RenderRadar(TDVRenderInfo{1024, 768, nullptr}, canvas);
    const auto& commands = canvas.Commands;
    // The dark disc, then the grey centre and rings.
    ASSERT_GE(commands.size(), 4u);
    EXPECT_EQ(commands[0].Op, TCanvasOp::coFillEllipse);
    EXPECT_EQ(commands[0].PenColor, 0);
    EXPECT_EQ(commands[0].PenAlpha, 0.5f);
    EXPECT_TRUE(HasCommand(commands, TCanvasOp::coEllipse, 924, 668, 90, 90));
    // Written as the same product and not as 59.94, because HasCommand compares floats exactly.
    EXPECT_TRUE(HasCommand(commands, TCanvasOp::coEllipse, 924, 668, 0.666f * 90, 0.666f * 90));
    std::vector<TCanvasCommand> points;
    for (const TCanvasCommand& c : commands)
        if (c.Op == TCanvasOp::coPoint) points.push_back(c);
    // The centre, three airplanes (not the owner), the active hoop and the bonus that is there.
    ASSERT_EQ(points.size(), 6u);
    EXPECT_EQ(points[0].PenColor, 0xB0B0B0);
    // Listed in the order of drawing: airplanes as they were added, then the hoop, then the bonus.
    // The selected target gets a point twice as wide as the other airplanes. The hoop's share
    // upwards is 400 / 640.3 = 0.625, which puts it 37.4 units above the centre.
    struct TBlip {
        float X, Y;
        int Colour, Width;
    } blips[] = {
        {924, 668, 0x00FF00, 5},                               // the friend straight ahead
        {924 - (90 - 0.6f * (90 - 59.94f)), 668, 0x0000FF, 5}, // behind, to the left
        {924 + 0.8f * 59.94f, 668, 0x0000FF, 10},              // the target, ahead to the right
        {924, 668 - 59.94f * 400 / std::sqrt(500 * 500 + 400 * 400.0f), 0x00FFFF, 7}, // the hoop
        {924 + 59.94f, 668, 0xFF0000, 7},                                             // abeam right
    };
    for (size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        // Shifted by one because the first point is the radar's own centre.
        EXPECT_NEAR(points[i + 1].X1, blips[i].X, 2e-3f);
        EXPECT_NEAR(points[i + 1].Y1, blips[i].Y, 2e-3f);
        EXPECT_EQ(points[i + 1].PenColor, blips[i].Colour);
        EXPECT_EQ(points[i + 1].PenWidth, blips[i].Width);
    }
    // On a larger screen the radar grows, and its blips with it: pixels per layout unit.
    const struct {
        int Width, Height;
    } screens[] = {{640, 480}, {1280, 720}, {1920, 1080}, {2560, 1440}, {1280, 1024}};
    for (const auto& screen : screens) {
        const THudLayout layout = HudLayout(screen.Width, screen.Height);
        const float scale = layout.Scale(screen.Width);
        SCOPED_TRACE(std::to_string(screen.Width) + " x " + std::to_string(screen.Height));
        TRecordingCanvas large(screen.Width, screen.Height, layout.Width, layout.Height);
        t.Instruments->RenderRadar(TDVRenderInfo{screen.Width, screen.Height, nullptr}, large);
        std::vector<int> widths;
        for (const TCanvasCommand& c : large.Commands)
            if (c.Op == TCanvasOp::coPoint) widths.push_back(c.PenWidth);
        ASSERT_EQ(widths.size(), 6u);
        // Pen widths are whole pixels, so the scaled width is rounded: at 1920 x 1080 a pixel
        // scale of 1.406 turns 5 into 7, 7 into 10 and 10 into 14.
        for (size_t i = 0; i < 5; ++i)
            EXPECT_EQ(widths[i + 1], std::lround(static_cast<float>(blips[i].Width) * scale)) << i;
    }
    (void)friendly, (void)behindLeft;
}

// --- Missile alert ----------------------------------------------------------------------------

struct TAlertCockpit : TCockpit {
    TGLSoundLibrary Library;
    TGLSMSilent Manager;
    TAlertCockpit() {
        // Comes before AddFile, since the alert's sound is an mp3 that needs a decoder.
        InstallSoundDecoder();
        Manager.SetActive(true);
        Library.AddFile(std::string(DRAVEX_TEST_DATA) + "/sounds/tone.mp3", "Missile_Alert");
        SetScenePart(World, &TDVScene::SoundLibrary, &Library);
        // The alert is made with the visual, on the player's airplane only.
        Instruments->ReleaseVisual();
        Instruments->BuildVisual();
    }
    // The library and the manager are members of this struct and die before the base destructor
    // runs, so the clearing there would come too late for the alert that uses them.
    ~TAlertCockpit() { World.Clear(); }
    // Makes a missile of the other team 2000 behind the player. It is made in the world, so the
    // caller either frees it with TMobile::Free or leaves it to the clearing at the end.
    TDVMissile* Missile(TMobile* target) {
        auto* missile = new TDVMissile(&World);
        missile->LoadFromFile("aim9.type");
        missile->Position = PointMake(-2000, 0, 1500);
        missile->Team = 1;
        missile->Target = target;
        return missile;
    }
};

TEST(MissileAlert, SoundsExactlyWhileAMissileChasesThePlayer) {
    TAlertCockpit t;
    TGLBSoundEmitter* alert = t.Instruments->AlertSound();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->Source.SoundName, "Missile_Alert");
    // The loop count is high enough that the tone does not run out during a chase; the instruments
    // stop it when the chase ends.
    EXPECT_EQ(alert->Source.NbLoops, 999999);
    EXPECT_FLOAT_EQ(alert->Source.Volume, 0.5f);
    EXPECT_FALSE(alert->Playing());

    TDVAirplane* other = t.Add("Wingman", 0, PointMake(0, 500, 1500));
    TDVMissile* missile = t.Missile(other);
    // The alert is switched in Progress and nowhere else in this test, so each change of a target
    // needs a step before it can be checked.
    t.Instruments->Progress(0.01);
    EXPECT_FALSE(alert->Playing()) << "a missile after someone else";
    missile->Target = t.Me;
    t.Instruments->Progress(0.01);
    EXPECT_TRUE(alert->Playing());
    // An airplane that merely targets the player is no missile.
    missile->Target = other;
    other->Target = t.Me;
    t.Instruments->Progress(0.01);
    EXPECT_FALSE(alert->Playing());
    missile->Target = t.Me;
    t.Instruments->Progress(0.01);
    EXPECT_TRUE(alert->Playing());
    TMobile::Free(missile);
    // With the missile gone, the next step finds no chaser and stops the sound.
    t.Instruments->Progress(0.01);
    EXPECT_FALSE(alert->Playing());

    // Other airplanes have no alert.
    auto* instruments = t.Equip<TDVEqptInstruments>(*other, "TDVEqptInstruments", {});
    EXPECT_EQ(instruments->AlertSound(), nullptr);
    t.Instruments->ReleaseVisual();
    EXPECT_EQ(t.Instruments->AlertSound(), nullptr);
}

TEST(MissileAlert, BarsBlinkInTheSecondHalfOfEverySecond) {
    TAlertCockpit t;
    t.Missile(t.Me);
    // Finds the chasing missile. Without this step the bars would not be drawn at any time,
    // because rendering relies on what the step found.
    t.Instruments->Progress(0.01);
    ASSERT_TRUE(t.Instruments->AlertSound()->Playing());
    // On a canvas `right` units wider than 1024 (a wider window) the right bar keeps to the edge.
    auto bars = [](const std::vector<TCanvasCommand>& commands, float right = 0) {
        int n = 0;
        for (const TCanvasCommand& c : commands)
            if (c.Op == TCanvasOp::coFillRect && c.PenColor == 0x0000FF) {
                EXPECT_EQ(c.PenAlpha, 0.7f);
                EXPECT_TRUE((c.X1 == 5 && c.X2 == 25) || (c.X1 == 999 + right && c.X2 == 1019 + right))
                    << c.X1;
                EXPECT_EQ(c.Y1, 200);
                EXPECT_EQ(c.Y2, 500);
                ++n;
            }
        return n;
    };
    // The bars show strictly after the half: nothing at 0.5, both at 0.51, nothing again at 1.0.
    // Only the fraction of the time matters, so 7.99 acts like 0.99.
    for (const auto& [time, expected] : std::vector<std::pair<double, int>>{
             {0.25, 0}, {0.5, 0}, {0.51, 2}, {0.75, 2}, {1.0, 0}, {1.25, 0}, {7.99, 2}}) {
        SCOPED_TRACE(time);
        t.SetTime(time);
        EXPECT_EQ(bars(t.Render()), expected);
        // A 16:9 window: 1365.33 units wide, the bars at its sides.
        EXPECT_EQ(bars(t.Render(1920, 1080), 768.0f * 16 / 9 - 1024), expected);
    }
}

TEST(MissileAlert, BarsShowEvenWhereTheAlertCannotBeHeard) {
    TCockpit t; // no sound manager: the alert never plays
    ASSERT_NE(t.Instruments->AlertSound(), nullptr);
    TDVMissile* missile = new TDVMissile(&t.World);
    missile->LoadFromFile("aim9.type");
    missile->Target = t.Me;
    t.Instruments->Progress(0.01);
    // The sound is silent although the player is being chased, so the bars checked next have to
    // follow the chase and not the state of the sound.
    EXPECT_FALSE(t.Instruments->AlertSound()->Playing());
    t.SetTime(0.75);
    EXPECT_EQ(Count(t.Render(), TCanvasOp::coFillRect), 3); // the bars, the panel's square
    TMobile::Free(missile);
    t.Instruments->Progress(0.01);
    // One step after the missile is freed, the black square of the panel is the only fill left.
    EXPECT_EQ(Count(t.Render(), TCanvasOp::coFillRect), 1);
}

// --- The whole HUD ----------------------------------------------------------------------------

TEST(CockpitHud, TheShippedFighterDrawsEveryInstrumentOnItsCanvases) {
    // Uses the plain world and not TCockpit, because the airplane must keep the equipment it ships
    // with.
    TArmedWorld t;
    TCanvasRecorder canvas;
    TDVAirplane* me = t.Add("Player", 0, PointMake(0, 0, 1500));
    TDVAirplane* enemy = t.Add("Red", 1, PointMake(2000, 0, 1500));
    me->Target = enemy;
    me->PrepareImages();
    TGLCamera camera;
    camera.Position.DirectVector() = me->Position;
    camera.Direction.DirectVector() = TVector(1, 0, 0, 0);
    camera.Up.DirectVector() = TVector(0, 0, 1, 0);
    camera.DepthOfView = 100000;
    // Asks the airplane and not the instruments, so each fitting draws its own part; the camera
    // lets the marker be placed on the enemy.
    me->RenderHUD(TDVRenderInfo{1920, 1080, &camera});
    // The marker's canvas in pixels, the gun's reticle, then the instruments' 1024 x 768.
    auto instruments = std::find_if(me->Equipments.begin(), me->Equipments.end(), [](const auto& e) {
        return dynamic_cast<TDVEqptInstruments*>(e.get()) != nullptr;
    });
    ASSERT_NE(instruments, me->Equipments.end());
    // The static cast is sound because the search above accepted this element through a dynamic
    // cast, and the assertion ruled out the end of the list.
    const auto& texts = static_cast<TDVEqptInstruments&>(**instruments).Texts();
    std::vector<std::string> shown;
    for (const TDVHudText& text : texts) shown.push_back(text.Text);
    // The enemy 2000 ahead reads "2.0k"; from 1000 on, distances are given in thousands with one
    // decimal.
    for (const char* expected : {"Red", "2.0k", "Guns x800", "x020", "///", "100%"})
        EXPECT_NE(std::find(shown.begin(), shown.end(), expected), shown.end()) << expected;
    // Top view and four missiles on their pylons.
    EXPECT_EQ(Count(canvas.Commands, TCanvasOp::coTexturedQuad), 5);
    EXPECT_EQ(Count(canvas.Commands, TCanvasOp::coColoredQuad), 1);
}

TEST(CockpitHud, FontGrowsWithTheWindowButNeverShrinks) {
    // The sizes agree with 8 times the smaller of width / 1024 and height / 768. 1280 x 1024 gives
    // 1.25 and so 10, 1920 x 1080 gives 1.406 and so 11, 2560 x 1440 gives 1.875 and so 15. Below
    // 1024 x 768 the size stays at 8.
    struct TCase {
        int W, H, Size;
    } cases[] = {{640, 480, 8},    {800, 600, 8},    {1024, 768, 8},
                 {1280, 1024, 10}, {1920, 1080, 11}, {2560, 1440, 15}};
    for (const TCase& c : cases)
        EXPECT_EQ(TDVEqptInstruments::FontSize(c.W, c.H), c.Size) << c.W << "x" << c.H;
}
