// The player's controller: keys, throttle, firing, wheel, joystick, enabling, layouts.

#include "pilots/DVControlerUI.h"
#include "PilotsTestSupport.h"
#include "engine/base/Errors.h"
#include "pilots/InputScript.h"
#include "world/DVViewerCam.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The player's controller flying the test airplane, recorded.
struct TPlayer {
    TTestKeyboard Keys;
    TTestFlight Flight;
    TDVControlerUI* UI = new TDVControlerUI();
    TDVControlerRecorder Recorder;

    TPlayer() {
        UI->SetControlled(Flight.Airplane); // owned by the airplane
        UI->Recorder = &Recorder;
    }
    // Members are destroyed in reverse order, so Recorder goes before Flight, whose airplane owns
    // UI. Detaching it here keeps the controller from holding a pointer to a destroyed recorder.
    ~TPlayer() { UI->Recorder = nullptr; }
    void Step(int steps = 1) {
        for (int i = 0; i < steps; ++i) UI->Progress(0.01);
    }
    // How many entries of the last step's line are exactly the entry.
    int LastStepCount(const std::string& entry) const {
        const TDVLogLine& line = Recorder.Lines.back();
        // The last line may belong to an earlier step, because a step without commands writes
        // none. Its entries must then not be counted again.
        if (line.Tag != Recorder.StepCount) return 0;
        int count = 0;
        // The step number is cut off, and the added comma lets the last entry end like the others.
        // Entries that contain commas themselves, such as Steer, fall into pieces and can't be
        // counted this way.
        std::string text = line.Text.substr(line.Text.find(':') + 1) + ",";
        for (size_t start = 0, comma; (comma = text.find(',', start)) != std::string::npos; start = comma + 1)
            if (text.compare(start, comma - start, entry) == 0) ++count;
        return count;
    }
    float Roll() const { return Flight.Airplane->RollInput; }
    float Pitch() const { return Flight.Airplane->PitchInput; }
    float Yaw() const { return Flight.Airplane->YawInput; }
    float Throttle() const { return Flight.Airplane->Throttle; }
};

} // namespace

// The setting starts from the throttle the airplane already has, so the first step doesn't make it
// jump.
TEST(ControlerUI, TakesOverTheAirplanesThrottle) {
    TPlayer player;
    EXPECT_EQ(player.UI->ThrottleSetting, 0.5f);
    player.Step();
    EXPECT_EQ(player.Throttle(), 0.5f);
}

// Left rolls positive and Right negative, each with half as much yaw in the opposite sign. When
// opposite keys are held they don't cancel out: one of them decides. Each case gets a new player,
// so no held key carries over.
TEST(ControlerUI, KeyboardAxes) {
    struct TCase {
        std::vector<int> Held;
        float Roll, Pitch, Yaw;
    };
    const TCase cases[] = {
        {{}, 0, 0, 0},
        {{37}, 1, 0, -0.5f}, // banking left yaws left too
        {{39}, -1, 0, 0.5f},
        {{37, 39}, -1, 0, 0.5f},     // Right wins
        {{38}, 0, -1, 0},            // nose down
        {{40}, 0, 1, 0},             // nose up
        {{38, 40, 37}, 1, 1, -0.5f}, // Down wins
    };
    for (const TCase& c : cases) {
        TPlayer player;
        for (int key : c.Held) player.Keys.Press(key);
        player.Step();
        EXPECT_EQ(player.Roll(), c.Roll);
        EXPECT_EQ(player.Pitch(), c.Pitch);
        EXPECT_EQ(player.Yaw(), c.Yaw);
    }
}

TEST(ControlerUI, ThrottleKeys) {
    TPlayer player;
    player.Keys.Press('3');
    player.Keys.Press('7');
    player.Step();
    EXPECT_EQ(player.UI->ThrottleSetting, 0.7f); // the highest held wins
    // A digit sets the throttle while it is held, so both are let go before the next part sets its
    // own value.
    player.Keys.Release('3');
    player.Keys.Release('7');

    // One press adds 0.1, which would give 1.05; the setting stops at 1.
    player.UI->ThrottleSetting = 0.95f;
    player.Keys.Press(107);
    player.Step(3); // pressed once, held for three steps
    EXPECT_EQ(player.UI->ThrottleSetting, 1.0f);
    player.Keys.Release(107);

    // Here the decrease would pass below zero, and the setting stops at 0.
    player.UI->ThrottleSetting = 0.05f;
    player.Keys.Press(109);
    player.Step();
    EXPECT_EQ(player.UI->ThrottleSetting, 0.0f);
    EXPECT_EQ(player.Throttle(), 0.0f);
    player.Keys.Release(109);

    // The afterburner while Tab is held, then the setting again.
    player.UI->ThrottleSetting = 0.6f;
    // The afterburner sends 3 to the airplane in each step but leaves ThrottleSetting at 0.6,
    // which is why releasing Tab brings 0.6 back.
    player.Keys.Press(9);
    for (int i = 0; i < 3; ++i) {
        player.Step();
        EXPECT_EQ(player.Throttle(), 3.0f);
    }
    player.Keys.Release(9);
    player.Step();
    EXPECT_EQ(player.Throttle(), 0.6f);
}

// A "!" at the start of the group's name makes it automatic, so it fires in each step while the
// key is held. Other groups, including the empty name and one with "!" at its end, fire once per
// press. The rule is the same for both fire keys.
TEST(ControlerUI, AutomaticWeaponGroupsFireWhileHeld) {
    struct TCase {
        const char* Group;
        int Key;
        const char* Entry;
        int FiresOverThreeSteps;
    };
    const TCase cases[] = {
        {"!Gun", 32, "Fire=Primary", 3},
        {"Gun", 32, "Fire=Primary", 1},
        {"", 32, "Fire=Primary", 1},
        {"!Gun", 13, "Fire=Alternate", 3},
        {"Missiles!", 13, "Fire=Alternate", 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Group);
        TPlayer player;
        player.Flight.Airplane->CurrentWeaponGroup = c.Group;
        player.Keys.Press(c.Key);
        int fires = 0;
        for (int i = 0; i < 3; ++i) {
            player.Step();
            // Added up step by step, because LastStepCount sees only the line of the current step.
            fires += player.LastStepCount(c.Entry);
        }
        EXPECT_EQ(fires, c.FiresOverThreeSteps);
    }
}

// The key is held for three steps in each case. A function that acts on the press is recorded
// once, while the air brake acts as long as its key is down and is recorded three times.
TEST(ControlerUI, PressedAndHeldFunctions) {
    struct TCase {
        int Key;
        const char* Entry;
        int OverThreeSteps;
    };
    const TCase cases[] = {
        {34, "CycleWeapons=Next", 1},
        {33, "CycleWeapons=Prev", 1},
        {'U', "CycleTargets=Next", 1},
        {'Y', "CycleTargets=Prev", 1},
        {'R', "TargetNearestEnemy=Y", 1},
        {'T', "TargetAimed=Y", 1},
        {'D', "DropDecoy=Y", 1},
        {'F', "FireControl=Y", 1},
        {'B', "AirBrake=Y", 3},
        {'V', "WingLeaderOrder=Follow Me", 1},
        {'X', "WingLeaderOrder=Engage My Target", 1},
        {'C', "WingLeaderOrder=Cover Me", 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Entry);
        TPlayer player;
        player.Keys.Press(c.Key);
        int count = 0;
        for (int i = 0; i < 3; ++i) {
            player.Step();
            count += player.LastStepCount(c.Entry);
        }
        EXPECT_EQ(count, c.OverThreeSteps);
    }
}

TEST(ControlerUI, CycleCameraCyclesTheCameraOfTheAirplane) {
    TPlayer player;
    TDVViewerCam* camera = player.Flight.World.AddViewerCam();
    // The camera belongs to this airplane by name, which is how the key finds it.
    camera->Mobile = "Player";
    const int before = camera->Mode;
    player.Keys.Press(112);
    player.Step(3);
    const int after = camera->Mode;
    // Going back to the first mode and cycling once by hand gives the expected mode without the
    // test having to know the modes or their order.
    camera->Mode = before;
    camera->CycleMode(); // once: F1 was pressed once
    EXPECT_EQ(camera->Mode, after);
}

// The wheel has no release, so a turn counts as a key held for a single step: the step uses up
// WheelDelta, and the next one sees the key up again.
TEST(ControlerUI, WheelPseudoKeysHoldForOneStep) {
    TPlayer player;
    // One wheel code is bound as a first key and the other as a second key, to show that both
    // tables accept them.
    player.UI->PrimaryKey[cfTargetNext] = VK_MWHEELUP;
    player.UI->SecondaryKey[cfTargetPrevious] = VK_MWHEELDOWN;
    ReportWheelDelta(120);
    player.Step();
    EXPECT_EQ(player.LastStepCount("CycleTargets=Next"), 1);
    EXPECT_EQ(player.LastStepCount("CycleTargets=Prev"), 0);
    EXPECT_EQ(WheelDelta, 0);
    player.Step();
    EXPECT_EQ(player.LastStepCount("CycleTargets=Next"), 0);
    // The sign alone decides the direction; a turn of only 1 is enough.
    ReportWheelDelta(-1);
    player.Step();
    EXPECT_EQ(player.LastStepCount("CycleTargets=Prev"), 1);
}

TEST(ControlerUI, UnboundAndHighBitCodes) {
    TPlayer player;
    // Code 0 means no key. Both tables must be cleared, since either binding would be enough to
    // roll left.
    player.UI->PrimaryKey[cfLeft] = 0;
    player.UI->SecondaryKey[cfLeft] = 0;
    // 256 + 39 is 295, whose low eight bits are 39, the Right key.
    player.UI->PrimaryKey[cfRight] = 256 + 39; // only the low eight bits count
    player.Keys.Press(37);
    player.Step();
    EXPECT_EQ(player.Roll(), 0.0f);
    player.Keys.Press(39);
    player.Step();
    EXPECT_EQ(player.Roll(), -1.0f);
}

// Disabling stops the commands, not the reading of keys. Left is released meanwhile, yet the roll
// stays at 1 until the first enabled step brings it to 0. D goes down while disabled, so it is
// already known as held when input returns and drops no decoy.
TEST(ControlerUI, DisabledInputKeepsInputsButAdvancesKeyStates) {
    TPlayer player;
    player.Keys.Press(37);
    player.Step();
    EXPECT_EQ(player.Roll(), 1.0f);
    player.UI->InputEnabled = false;
    player.Keys.Release(37);
    player.Keys.Press('D');
    player.Step(2);
    EXPECT_EQ(player.Roll(), 1.0f); // kept
    EXPECT_EQ(player.LastStepCount("DropDecoy=Y"), 0);
    player.UI->InputEnabled = true;
    player.Step();
    EXPECT_EQ(player.Roll(), 0.0f);
    EXPECT_EQ(player.LastStepCount("DropDecoy=Y"), 0); // held across the re-enabling: not newly pressed
}

// An axis runs from 0 to 65535 with its centre at 32768, so its deflection is (value - 32768) /
// 32768 and its upper end just misses 1. The roll has the opposite sign of x, and half of x goes
// to the yaw.
TEST(ControlerUI, Joystick) {
    struct TCase {
        const char* Name;
        TJoystickPosition Position;
        bool HasZ, HasR;
        float Roll, Pitch, Yaw, Throttle;
    };
    // Z and R default to the centre, so a case names only the axes it moves.
    auto at = [](uint32_t x, uint32_t y, uint32_t z = 32768, uint32_t r = 32768) {
        TJoystickPosition p;
        p.X = x, p.Y = y, p.Z = z, p.R = r;
        return p;
    };
    // The dead zone is a tenth of the deflection: 3000 / 32768 is about 0.092 and counts as 0,
    // while 3600 / 32768 is about 0.110 and passes unchanged, not measured from the edge of the
    // zone. The throttle axis works as 1 - z / 65536, which gives 1 at 0 and 1/65536 at 65535. An
    // axis the capabilities don't report is ignored, and the throttle setting stays at 0.5.
    const TCase cases[] = {
        {"centre", at(32768, 32768), false, false, 0, 0, 0, 0.5f},
        {"x at its minimum", at(0, 32768), false, false, 1, 0, -0.5f, 0.5f},
        {"x at its maximum", at(65535, 32768), false, false, -65534.0f / 65536, 0, 32767.0f / 65536, 0.5f},
        {"y back: nose up", at(32768, 65535), false, false, 0, 65534.0f / 65536, 0, 0.5f},
        {"inside the dead zone", at(32768 + 3000, 32768 - 3000), false, false, 0, 0, 0, 0.5f},
        {"just outside", at(32768 + 3600, 32768), false, false, -3600.0f / 32768, 0, 1800.0f / 32768, 0.5f},
        {"throttle axis full forward", at(32768, 32768, 0), true, false, 0, 0, 0, 1},
        {"throttle axis back", at(32768, 32768, 65535), true, false, 0, 0, 0, 1.0f / 65536},
        {"rudder", at(32768, 32768, 32768, 65535), false, true, 0, 0, 65534.0f / 65536, 0.5f},
        {"rudder inside the dead zone", at(32768, 32768, 32768, 33000), false, true, 0, 0, 0, 0.5f},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TTestJoystick joystick;
        // Set before the player exists, because the controller looks for joysticks when it is
        // created.
        joystick.Capabilities.HasZ = c.HasZ;
        joystick.Capabilities.HasR = c.HasR;
        joystick.Pos = c.Position;
        TPlayer player; // created with the joystick present
        ASSERT_TRUE(player.UI->JoystickPresent[0]);
        EXPECT_FALSE(player.UI->JoystickPresent[1]);
        player.Keys.Press(38); // the joystick replaces the keyboard axes
        player.Step();
        EXPECT_NEAR(player.Roll(), c.Roll, 1e-6);
        EXPECT_NEAR(player.Pitch(), c.Pitch, 1e-6);
        EXPECT_NEAR(player.Yaw(), c.Yaw, 1e-6);
        EXPECT_NEAR(player.Throttle(), c.Throttle, 1e-6);
    }
}

TEST(ControlerUI, JoystickButtonsHatAndOptions) {
    TTestJoystick joystick;
    joystick.Capabilities.HasPOV = true;
    // Bit 0 is button 1, so 0b0101 presses buttons 1 and 3.
    joystick.Pos.Buttons = 0b0101; // buttons 1 and 3: fire primary and afterburner
    // The hat reports hundredths of a degree: 9000 turns the camera's look to 90 degrees. The
    // centred value ends the look.
    joystick.Pos.POV = 9000;
    TPlayer player;
    TDVViewerCam* camera = player.Flight.World.AddViewerCam();
    camera->Mobile = "Player";
    player.Step();
    EXPECT_EQ(player.LastStepCount("Fire=Primary"), 1);
    EXPECT_EQ(player.Throttle(), 3.0f);
    EXPECT_TRUE(camera->LookActive);
    EXPECT_EQ(camera->LookAngle, 90.0f);

    joystick.Pos.Buttons = 0b1000; // button 4: target aimed
    joystick.Pos.POV = JoystickPOVCentered;
    player.Step();
    EXPECT_EQ(player.LastStepCount("TargetAimed=Y"), 1);
    EXPECT_EQ(player.Throttle(), 0.5f);
    EXPECT_FALSE(camera->LookActive);

    // The options switch the joystick off; its buttons then do nothing.
    player.UI->ApplyControlOptions(TDVSettings(TStringList{"Joystick=y", "JoystickDeadZone=25"}));
    EXPECT_EQ(player.UI->JoystickNumber, 0);
    EXPECT_FLOAT_EQ(player.UI->DeadZone, 0.25f);
    // Button 1 was up in the step before, so with an active joystick this would be a new press and
    // would fire.
    joystick.Pos.Buttons = 0b0001;
    player.Step();
    EXPECT_EQ(player.LastStepCount("Fire=Primary"), 0);
    // A dead zone that isn't a number falls back to 0.1 and raises no error.
    player.UI->ApplyControlOptions(TDVSettings(TStringList{"Joystick=Y", "JoystickDeadZone=lots"}));
    EXPECT_EQ(player.UI->JoystickNumber, 1);
    EXPECT_FLOAT_EQ(player.UI->DeadZone, 0.1f);
}

TEST(ControlerUI, LayoutsFromTheOptions) {
    TPlayer player;
    const auto folder = TestFolder("layouts");
    // A layout with Left as second key only, without "Fire Primary", and its own name.
    WriteFile(folder / "Mine.keys", "Name=Pilot\n; my keys\nLeft=37\nRight=0,68\n");
    KeyLayoutFolder = folder.string();
    player.UI->ApplyControlOptions(TDVSettings(TStringList{"KeyboardLayout=Mine"}));
    // The folder is global. It is cleared once the layout is loaded, so that later lookups go to
    // the data folders again.
    KeyLayoutFolder.clear();
    EXPECT_EQ(player.UI->Name(), "Pilot");
    EXPECT_EQ(player.UI->PrimaryKey[cfLeft], 0);
    EXPECT_EQ(player.UI->SecondaryKey[cfLeft], 37);
    EXPECT_EQ(player.UI->PrimaryKey[cfFirePrimary], 0);
    player.Keys.Press(37);
    player.Keys.Press(32);
    player.Step();
    EXPECT_EQ(player.Roll(), 1.0f);
    EXPECT_EQ(player.LastStepCount("Fire=Primary"), 0);
    player.Keys.Release(37);
    // D now rolls right because the layout replaced the bindings as a whole.
    player.Keys.Press('D');
    player.Step();
    EXPECT_EQ(player.Roll(), -1.0f);

    // The shipped layout through the data folders; no layout keeps the bindings.
    player.UI->ApplyControlOptions(TDVSettings(TStringList{"KeyboardLayout=Default"}));
    EXPECT_EQ(player.UI->PrimaryKey, DefaultKeyBindings);
    player.UI->ApplyControlOptions(TDVSettings(TStringList{}));
    EXPECT_EQ(player.UI->PrimaryKey, DefaultKeyBindings);

    EXPECT_THROW(player.UI->ApplyControlOptions(TDVSettings(TStringList{"KeyboardLayout=Nowhere"})),
                 EFileError);
    // The "begin" has no "end", so reading the file fails before any key is set from it.
    WriteFile(folder / "Broken.keys", "begin\nLeft=37,0\n");
    KeyLayoutFolder = folder.string();
    // The error names the layout file, not only the mission that asked for it.
    try {
        player.UI->ApplyControlOptions(TDVSettings(TStringList{"KeyboardLayout=Broken"}));
        // Reached only if no error was thrown.
        ADD_FAILURE();
    } catch (const EAssertionFailed& e) {
        EXPECT_EQ(std::string(e.what()), (folder / "Broken.keys").string() + ": Unbalanced \"begin\"");
    }
    KeyLayoutFolder.clear();
}

// A key pressed and released between two steps (a tap at a low frame rate) is latched by the
// keyboard and counts exactly once.
TEST(ControlerUI, ATapBetweenTwoStepsCountsOnce) {
    TPlayer player;
    TInputScript taps;
    // Throttle Increase (107) tapped within tick 2, and again within tick 4.
    taps.Parse({"2 down 107", "2 up 107", "4 down 107", "4 up 107"}, "taps.input");
    // The script replaces the player's keyboard as the source of key states from here on.
    SetKeyboardState(&taps);
    player.UI->ThrottleSetting = 0.5f;
    for (int64_t tick = 1; tick <= 6; ++tick) {
        // The order within a tick matters: the events are applied first, the controller then reads
        // the keys, and StepDone ends the tick so that a latched tap isn't seen again.
        taps.ApplyUntil(tick);
        player.Step();
        taps.StepDone();
    }
    // Two taps of 0.1 each take 0.5 to 0.7. A lost tap would leave 0.6, and a tap counted in two
    // steps would go beyond 0.7.
    EXPECT_FLOAT_EQ(player.UI->ThrottleSetting, 0.7f);
    // The script is destroyed before the player, so the keyboard is put back while both still
    // exist.
    SetKeyboardState(&player.Keys);
}

TEST(ControlerUI, AKeyHeldBackAtTheStartCountsOnlyOnceReleasedAndPressedAgain) {
    TPlayer player;
    // An automatic group fires in each step while its key is held, so a key that isn't held back
    // would show up at once in ticks 1 to 4.
    player.Flight.Airplane->CurrentWeaponGroup = "!Gun";
    TInputScript keys;
    // Enter (Fire Alternate) starts the match at tick 1, held to tick 5, pressed again for tick 8.
    keys.Parse({"1 down 13", "5 up 13", "8 down 13", "9 up 13"}, "start.input");
    // Wraps the script, so the controller sees its keys except those being held back.
    TKeyHoldBack pilotKeys(&keys);
    SetKeyboardState(&pilotKeys);
    // Enter has to be down before HoldBackKeysDown is called, since that call takes the keys that
    // are down at the moment.
    keys.ApplyUntil(1);
    pilotKeys.HoldBackKeysDown();
    std::vector<int> fires;
    for (int64_t tick = 1; tick <= 10; ++tick) {
        keys.ApplyUntil(tick);
        player.Step();
        fires.push_back(player.LastStepCount("Fire=Alternate"));
        pilotKeys.StepDone();
    }
    // The only shot is in tick 8, at index 7. The release in tick 5 ends the holding back, the new
    // press counts, and the release in tick 9 stops the fire.
    EXPECT_EQ(fires, (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 1, 0, 0}));
    SetKeyboardState(&player.Keys);
}

// Each function is saved under its name as "first key,second key", with 0 written for an unbound
// key.
TEST(ControlerUI, SaveAndLoadStrings) {
    TDVControlerUI ui;
    ui.SecondaryKey[cfCycleCamera] = 135;
    TStringList list;
    ui.SaveToStrings(list);
    EXPECT_EQ(list.Value("Cycle Camera"), "112,135");
    EXPECT_EQ(list.Value("Left"), "37,0");
    TDVControlerUI copy;
    // Cleared so that equal first keys can only come from loading. The second keys already differ
    // through the 135 set above.
    copy.PrimaryKey.fill(0);
    copy.LoadFromStrings(list);
    EXPECT_EQ(copy.PrimaryKey, ui.PrimaryKey);
    EXPECT_EQ(copy.SecondaryKey, ui.SecondaryKey);
}

TEST(ControlerUI, MissionsGiveTheUIControllerThroughTheWorld) {
    // Done before LoadAirplane asks for a controller by the name "UI".
    RegisterDravexControlers();
    TTestKeyboard keys;
    TTestFlight flight;
    flight.World.Settings().SetOptions(TStringList{"Difficulty=2", "Speed=0", "KeyboardLayout=Default"});
    // Switched off before the airplane is loaded: the new controller must take over the world's
    // state, and switching it on later must reach a controller that already exists.
    flight.World.SetUIEnabled(false);
    TDVAirplane* player = flight.World.LoadAirplane(TStringList{
        "Type=Kestrel.type", "Name=Pilot", "Position=0,0,1500", "Velocity=200,0,0", "Controler=UI"});
    auto* ui = dynamic_cast<TDVControlerUI*>(player->Controler());
    ASSERT_NE(ui, nullptr);
    EXPECT_FALSE(ui->InputEnabled);
    EXPECT_EQ(ui->ThrottleSetting, 0.7f);
    flight.World.SetUIEnabled(true);
    EXPECT_TRUE(ui->InputEnabled);

    flight.World.Settings().SetOptions(TStringList{"Speed=0", "Joystick=Y", "JoystickDeadZone=30"});
    // Hands the changed options to the controllers already flying; 30 percent becomes 0.3.
    flight.World.ApplyOptions();
    EXPECT_FLOAT_EQ(ui->DeadZone, 0.3f);

    // A new controller gets the options while its airplane is loaded, so a layout that can't be
    // found makes LoadAirplane itself throw.
    flight.World.Settings().SetOptions(TStringList{"Speed=0", "KeyboardLayout=Missing"});
    EXPECT_THROW(flight.World.LoadAirplane(TStringList{"Type=Kestrel.type", "Name=Other", "Controler=UI"}),
                 EFileError);
}
