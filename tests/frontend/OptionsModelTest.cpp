// The options dialog's settings and the controls configuration without their dialogs: reading
// and writing options lines, typed combo texts, the key columns' duplicates, the column hit
// test and key files with errors.
#include "frontend/OptionsModel.h"
#include "frontend/ControlsModel.h"

#include "engine/base/Errors.h"
#include "engine/base/FileService.h"
#include "engine/platform/DisplayModes.h"
#include "support/TestFiles.h"
#include "world/DravexEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// Runs the options model, the start-up check of option lines and the key bindings model without a
// window. The option tests mostly load lines with LoadControls, look a value up through
// IndexOfKey, and compare the list after SaveControls has written back into it. Two tests pass
// such lines on to a TDravexEngine, to show that the world can read them. The controls tests set
// keys directly or through files in a test folder. This helper offers fixed video modes and
// layouts, so expected texts do not depend on the machine.
TOptionsModel Model() {
    return TOptionsModel({"1024x768 32bit", "1920x1080 32bit"}, {"Custom", "Default"});
}

// Keys missing from the file take their defaults on loading, and saving appends their lines in row
// order behind those already there, so one line becomes fourteen.
TEST(OptionsModel, AFileWithOnlyTutorialPassedKeepsItFollowedByTheDialogsKeysInOrder) {
    TOptionsModel model = Model();
    TStringList lines{"TutorialPassed=Y"};
    model.LoadControls(lines);
    model.SaveControls(lines);
    EXPECT_EQ(lines.Lines, (std::vector<std::string>{"TutorialPassed=Y", "Difficulty=2", "Speed=2",
                                                     "VideoMode=1024x768 32bit", "VSync=N", "FSAA=0",
                                                     "TerrainQuality=1", "Particles=1", "MasterVolume=100",
                                                     "EnginesVolume=100", "MusicVolume=100",
                                                     "VoiceVolume=100", "Joystick=N", "JoystickDeadZone=10"}))
        << "no KeyboardLayout line while its text is empty";
    EXPECT_FALSE(model.Modified);
}

// Each row checks both what the dialog shows and what a save writes. Speed needs both: index 9 is
// out of range and index 5 is a valid entry, yet both show an empty text, and the written -1 or 5
// tells them apart.
TEST(OptionsModel, ValuesReadAndWrittenBack) {
    struct Case {
        const char* what;
        std::vector<std::string> file;
        const char* key;
        const char* shown; // the combo's text, or the position in decimal
        const char* written;
    } cases[] = {
        {"an index", {"Difficulty=4"}, "Difficulty", "Ace of Aces", "4"},
        {"no integer: the default", {"Difficulty=hard"}, "Difficulty", "Normal", "2"},
        {"an index out of range: nothing chosen", {"Speed=9"}, "Speed", "", "-1"},
        {"the sixth, empty speed", {"Speed=5"}, "Speed", "", "5"},
        {"a mode not offered shows the first",
         {"VideoMode=640x480 32bit"},
         "VideoMode",
         "1024x768 32bit",
         "1024x768 32bit"},
        {"a layout kept as text", {"KeyboardLayout=Mine"}, "KeyboardLayout", "Mine", "Mine"},
        {"a volume", {"MusicVolume=35"}, "MusicVolume", "35", "35"},
        {"a volume beyond the bar", {"MusicVolume=250"}, "MusicVolume", "100", "100"},
        {"a dead zone absent", {}, "JoystickDeadZone", "10", "10"},
        {"a check", {"Joystick=Y"}, "Joystick", "1", "Y"},
        {"a check not Y", {"VSync=yes"}, "VSync", "0", "N"},
    };
    for (const Case& c : cases) {
        TOptionsModel model = Model();
        TStringList lines(c.file);
        model.LoadControls(lines);
        const int i = model.IndexOfKey(c.key);
        ASSERT_GE(i, 0) << c.key;
        const TOptionValue& value = model.Value(i);
        // Checks are grouped with sliders because they too are compared by Position: Joystick=Y
        // gives "1" and VSync=yes gives "0".
        const bool slider =
            model.Row(i).Kind == TOptionKind::okSlider || model.Row(i).Kind == TOptionKind::okCheck;
        EXPECT_EQ(slider ? IntToStr(value.Position) : value.Text, c.shown) << c.what;
        // Saving into the list just loaded must replace the old line: MusicVolume=250 is limited
        // to 100 and comes back as 100.
        model.SaveControls(lines);
        EXPECT_EQ(lines.Value(c.key), c.written) << c.what;
    }
}

TEST(OptionsModel, TypedTextsChangesAndTheRestartNotice) {
    TOptionsModel model = Model();
    TStringList lines{"Unknown=kept", "KeyboardLayout=Default", "Speed=2"};
    model.LoadControls(lines);
    // A text matching no item leaves no index chosen, so -1 is saved and the typed text is lost.
    // KeyboardLayout is saved as text instead.
    model.SetText(model.IndexOfKey("Difficulty"), "Impossible"); // typed, not an item
    model.SetText(model.IndexOfKey("KeyboardLayout"), "");       // emptied
    EXPECT_TRUE(model.Modified);
    EXPECT_FALSE(model.NeedsRestart) << "only video mode and VSync need a restart";
    model.SetPosition(model.IndexOfKey("FSAA"), 2);
    EXPECT_FALSE(model.NeedsRestart);
    model.SetPosition(model.IndexOfKey("VSync"), 1);
    EXPECT_TRUE(model.NeedsRestart);
    model.SaveControls(lines);
    EXPECT_EQ(lines.Value("Difficulty"), "-1");
    EXPECT_EQ(lines.IndexOfName("KeyboardLayout"), -1) << "an empty value removes its line";
    EXPECT_EQ(lines[0], "Unknown=kept");
    // Speed was third and moves up to index 1 once the KeyboardLayout line is gone; Difficulty,
    // new to the list, comes after it.
    EXPECT_EQ(lines[1], "Speed=2") << "a known key keeps its place";
}

// The empty list makes the model write its default, Speed=2. That number is an index, not a
// factor: after ApplyOptions it has become 1.5.
TEST(OptionsModel, SpeedIndexTwoGivesGameSpeedOneAndAHalf) {
    TOptionsModel model = Model();
    TStringList lines;
    model.LoadControls(lines);
    model.SaveControls(lines);
    TDravexEngine world;
    world.Settings().SetOptions(lines);
    world.ApplyOptions();
    EXPECT_FLOAT_EQ(world.GameSpeed, 1.5f);
}

// CheckStartOptions changes the list in place and returns one message per problem. A bad or
// missing Speed becomes 2 in the list, while a bad video mode, volume or dead zone is reported
// with its fallback and its line stays.
TEST(OptionsModel, ABadValueAtTheStartCountsAsAbsentForItsKeyAlone) {
    const struct {
        const char* what;
        std::vector<std::string> file;
        // Message i must contain entry i, so the order counts as well as the number.
        std::vector<const char*> named; // the keys the messages name
        const char* speed;              // "Speed" as the game starts with it
    } cases[] = {
        {"all good", {"VideoMode=1920x1080 32bit", "Speed=3"}, {}, "3"},
        {"a typed video mode",
         {"VideoMode=huge", "Speed=3"},
         {"\"VideoMode=huge\" is no video mode, 800x600"},
         "3"},
        {"no video mode: the first, silently", {"Speed=2"}, {}, "2"},
        {"a speed that is no integer", {"Speed=fast"}, {"\"Speed=fast\" is no speed, Normal"}, "2"},
        {"a speed out of range", {"Speed=40"}, {"\"Speed=40\""}, "2"},
        {"no speed", {"VideoMode=640x480 32bit"}, {"no \"Speed\""}, "2"},
        {"a volume and a dead zone that are no numbers",
         {"Speed=2", "MusicVolume=loud", "JoystickDeadZone=1.5"},
         {"\"MusicVolume=loud\" is no number, 100", "\"JoystickDeadZone=1.5\" is no number, 10"},
         "2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TStringList options(c.file);
        options.Lines.insert(options.Lines.begin(), "TutorialPassed=Y");
        const std::vector<std::string> notes = CheckStartOptions(options, "Dravex.options", "800x600 32bit");
        ASSERT_EQ(notes.size(), c.named.size());
        for (size_t i = 0; i < notes.size(); ++i) {
            EXPECT_EQ(notes[i].rfind("Dravex.options: ", 0), 0u) << notes[i];
            EXPECT_NE(notes[i].find(c.named[i]), std::string::npos) << notes[i];
        }
        EXPECT_EQ(options.Value("Speed"), c.speed);
        EXPECT_EQ(options.Value("TutorialPassed"), "Y") << "the other keys hold";
        // Bad lines such as VideoMode=huge must still be in the list too. Speed is left out
        // because its line may have been replaced.
        for (const std::string& line : c.file)
            if (line.rfind("Speed=", 0) != 0)
                EXPECT_NE(std::find(options.Lines.begin(), options.Lines.end(), line), options.Lines.end())
                    << line << " is kept as it is";
        // What the world reads from them works.
        TDravexEngine world;
        // Lines like MusicVolume=loud reach the world as they were typed, so ApplyOptions has to
        // get past them without throwing.
        world.Settings().SetOptions(options);
        EXPECT_NO_THROW(world.ApplyOptions());
        EXPECT_TRUE(world.Settings().TutorialPassed);
    }
    EXPECT_EQ(FirstVideoMode({}), "640x480 32bit");
    EXPECT_EQ(FirstVideoMode({"2560x1440 32bit", "1920x1080 32bit"}), "2560x1440 32bit");
}

TEST(OptionsModel, VideoModesAndLayoutsOffered) {
    // The texts leave out the fourth number, so the 1920x1080 entries with 60 and 75 become one,
    // and the all-zero mode is dropped: four modes give two texts.
    EXPECT_EQ(VideoModeTexts({{1920, 1080, 24, 60}, {0, 0, 0, 0}, {1920, 1080, 24, 75}, {800, 600, 32, 60}}),
              (std::vector<std::string>{"1920x1080 24bit", "800x600 32bit"}));
    // No mode at all (the offscreen driver): the classic list.
    TOptionsModel model({}, {});
    model.LoadControls(TStringList());
    EXPECT_EQ(model.Value(model.IndexOfKey("VideoMode")).Text, "640x480 32bit");

    const fs::path a = TestFolder("layouts-a"), b = TestFolder("layouts-b");
    fs::create_directories(a / "Dir.keys");
    for (const char* name : {"Custom.keys", ".hidden.keys", "notes.txt"}) std::ofstream(a / name) << "";
    for (const char* name : {"Default.keys", "custom.keys", "arcade.keys"}) std::ofstream(b / name) << "";
    // Names are compared without case and the earlier folder wins, so Custom hides custom. Sorting
    // ignores case too, or Custom would come before arcade. The folder that does not exist adds
    // nothing and raises no error.
    EXPECT_EQ(ListKeyboardLayouts({a.string(), b.string(), "/no/such/folder"}),
              (std::vector<std::string>{"arcade", "Custom", "Default"}));
    fs::remove_all(a);
    fs::remove_all(b);
}

// CountUses counts over both columns, and 0 marks an empty slot. The count for 37 goes from 1 to 3
// as Right and the second slot of Left take it, then back to 1 when both are cleared.
TEST(ControlsModel, KeysUsedMoreThanOnceAndClearingOne) {
    TControlsModel model;
    EXPECT_EQ(model.CountUses(37), 1);
    EXPECT_EQ(model.CountUses(0), 0) << "no key is never a duplicate";
    model.SetKey(0, cfRight, 37); // "Right" on the key of "Left"
    EXPECT_TRUE(model.Modified);
    EXPECT_EQ(model.CountUses(37), 2);
    model.SetKey(1, cfLeft, 37); // twice on one function counts too
    EXPECT_EQ(model.CountUses(37), 3);
    model.SetKey(0, cfRight, 0);
    model.SetKey(1, cfLeft, 0);
    EXPECT_EQ(model.CountUses(37), 1);
    // SetKey must ignore positions outside the table; the count of 0 shows that 5 landed in no
    // slot.
    model.SetKey(2, cfLeft, 5); // no such column
    model.SetKey(0, 32, 5);     // no such function
    EXPECT_EQ(model.CountUses(5), 0);
}

// The rows sit close to the borders at width 1000: 99 is in no column and 101 in the first, 699 is
// still the first and 700 the second, and x equal to the width is outside.
TEST(ControlsModel, ColumnHitTest) {
    const struct {
        float x;
        int column;
    } cases[] = {{0, -1}, {99, -1}, {101, 0}, {400, 0}, {699, 0}, {700, 1}, {999, 1}, {1000, -1}};
    for (const auto& c : cases) EXPECT_EQ(TControlsModel::ColumnAt(c.x, 1000), c.column) << c.x;
    EXPECT_EQ(TControlsModel::ColumnAt(5, 2), -1) << "too narrow for columns";
}

TEST(ControlsModel, KeyFilesLoadedWithNotesAndSavedKeepingTheirOtherLines) {
    const fs::path folder = TestFolder("controls-model");
    const fs::path file = folder / "Mine.keys";
    // The primary code comes first, then the secondary: Left=65,0 binds 65 and leaves the second
    // slot empty.
    std::ofstream(file) << "; my keys\nName=UI\nLeft=65,0\nFire Primary=32,1\n";
    TControlsModel model;
    model.Bindings[1].fill(9);
    model.LoadFromFile(file.string());
    EXPECT_EQ(model.Bindings[0][cfLeft], 65);
    EXPECT_EQ(model.Bindings[1][cfFirePrimary], 1);
    EXPECT_EQ(model.Bindings[0][cfRight], 0) << "a missing line unbinds";
    model.SetKey(0, cfRight, 68);
    // Saving over an existing file keeps its comment, its Name line and their order. Right had no
    // line yet, so it is added behind them.
    model.SaveToFile(file.string());
    std::stringstream text;
    text << std::ifstream(file).rdbuf();
    const std::string saved = text.str();
    // This compares the beginning alone, since lines for other functions may follow.
    EXPECT_EQ(saved.rfind("; my keys\nName=UI\nLeft=65,0\nFire Primary=32,1\nRight=68,0\n", 0), 0u) << saved;

    // What cannot be read counts as no key and the rest loads; each such line gets a note
    // naming the file and the line, and stays in the file as it is.
    const struct {
        const char* text;
        int left, right; // the primary keys read
        const char* note;
    } bad[] = {
        {"Left=65,0\nJump=32,0\nRight=66,0\n", 65, 66, "Mine.keys:2: \"Jump\" is no control function"},
        {"Left=37,300\nRight=66,0\n", 37, 66, "Mine.keys:1: key code \"300\""},
        {"Left=-1,0\nRight=66,0\n", -1, 66, "Mine.keys:1: key code \"-1\""},
        {"Left=up,0\nRight=66,0\n", 0, 66, "Mine.keys:1: key code \"up\" of \"Left\" is not a number"},
        {"Left\nRight=66,0\n", 0, 66, "Mine.keys:1: expected"},
    };
    // A bad line does not stop the rest: around the unknown Jump both neighbours load, and in
    // Left=37,300 the 37 is kept although 300 is reported. The model is reused, so old bindings
    // must be cleared by each load.
    for (const auto& b : bad) {
        std::ofstream(file, std::ios::trunc) << b.text;
        const std::vector<std::string> notes = model.LoadFromFile(file.string());
        ASSERT_EQ(notes.size(), 1u) << b.text;
        EXPECT_NE(notes[0].find(b.note), std::string::npos) << notes[0];
        EXPECT_EQ(model.Bindings[0][cfLeft], b.left) << b.text;
        EXPECT_EQ(model.Bindings[0][cfRight], b.right) << b.text;
        EXPECT_EQ(model.Bindings[0][cfUp], 0) << "a missing line unbinds";
    }
    model.SetKey(0, cfUp, 38);
    // The file is rewritten without being loaded again, so SaveToFile has to read the text on disk
    // to keep the Jump line second.
    std::ofstream(file, std::ios::trunc) << "Left=65,0\nJump=32,0\n";
    model.SaveToFile(file.string());
    const TStringList written(LoadLinesFromFile(file.string()));
    EXPECT_EQ(written[1], "Jump=32,0") << "the unknown line is kept in its place";
    EXPECT_EQ(written.Value("Up"), "38,0");
    // The one note is for the Jump line that the save kept.
    EXPECT_TRUE(model.LoadFromFile(file.string()).size() == 1);
    // A missing file: the default primary keys, the secondary column as it was.
    model.Bindings[1][cfLeft] = 77;
    model.LoadFromFile((folder / "None.keys").string());
    EXPECT_EQ(model.Bindings[0], DefaultKeyBindings);
    EXPECT_EQ(model.Bindings[1][cfLeft], 77);
    fs::remove_all(folder);
}

} // namespace
