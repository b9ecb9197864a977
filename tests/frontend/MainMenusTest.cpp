// The in-scene menus and the window's keys without a window: the main menu's start states, the
// key handler in every state, the end-of-match screen's lines and total in the real menu font,
// the tutorial's end and the voice delay.
#include "frontend/MainMenus.h"

#include "core/DataPaths.h"
#include "engine/base/FileService.h"
#include "engine/canvas/BitmapFont.h"
#include "world/DVViewerCam.h"
#include "world/DravexEngine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Stands in for the window: it notes each request in Calls, in order, so that tests can compare
// what the menus asked for. StartMission also plays the window's part towards the menus, telling
// them of the start before the outcome is known. Both pointers are borrowed and must be set before
// a mission starts, which SetUp does.
struct TFakeHost : TMenuHost {
    std::vector<std::string> Calls;
    bool MissionsExist = true;
    TMainMenus* Menus = nullptr;
    TDravexEngine* World = nullptr;
    bool StartMission(const std::string& fileName) override {
        Calls.push_back("start " + fileName);
        Menus->MissionStarting();
        if (!MissionsExist && fileName != "Demo.mis") {
            // What the window does for a mission that fails: the demo under the main menu.
            Menus->ShowMainMenu();
            return false;
        }
        World->Start();
        return true;
    }
    void ShowOptions() override { Calls.push_back("options"); }
    void CloseWindow() override { Calls.push_back("close"); }
    void SetCadencerEnabled(bool enabled) override {
        Calls.push_back(enabled ? "cadencer on" : "cadencer off");
    }
    void SaveOptions() override { Calls.push_back("save options"); }
};

// Every test gets a fresh world, host, font and set of menus. Menus is declared last and is
// therefore destroyed first, while the objects it was built on still exist.
class MainMenusTest : public ::testing::Test {
protected:
    TDravexEngine World;
    TFakeHost Host;
    TGLWindowsBitmapFont Font;
    std::unique_ptr<TMainMenus> Menus;

    void SetUp() override {
        // The hooks are installed before the font is chosen, so that its data can be found in the
        // game folder. They are global and outlast the fixture unless TearDown takes them out
        // again.
        InstallDataFolderHooks(DRAVEX_GAME_DIR);
        Font.SetFontName("Courier New");
        Font.SetBold(true);
        Font.SetHeight(30);
        // Said and the click count read the sound logs, which depend on this switch.
        World.Sound().Recording = true;
        World.Scoreboard().Recording = true;
        Menus = std::make_unique<TMainMenus>(World, Host, Font, nullptr);
        Host.Menus = Menus.get();
        Host.World = &World;
    }
    void TearDown() override {
        SetFileStreamHook(nullptr);
        SetFileStreamExistsHook(nullptr);
    }
    // Sends the keys one by one with the second argument false, as plain key presses.
    void Keys(std::initializer_list<int> keys) {
        for (int key : keys) Menus->KeyDown(key, false);
    }
    std::vector<std::string> Said() const {
        std::vector<std::string> said;
        for (const TDVSaidRecord& r : World.Sound().SaidLog) said.push_back(r.Phrase);
        return said;
    }
};

TEST_F(MainMenusTest, TheMainMenuOpensOnInstantActionOnlyOnceTheTutorialIsPassed) {
    struct Case {
        const char* passed;
        const char* selected;
        const char* afterUp;
        const char* hint; // the line under the menu
    } cases[] = {{"Y", "Instant Action", "Instant Action", ""},
                 {"", "Tutorial", "Tutorial", "Pass the Tutorial to open Instant Action"},
                 {"N", "Tutorial", "Tutorial", "Pass the Tutorial to open Instant Action"}};
    // Only "Y" counts as passed; "N" behaves like no value. The value is set before ShowMainMenu
    // because the start selection is decided there. Pressing Up twice and Down four times is more
    // than the list needs, which shows that the selection stops at the first and last selectable
    // line and does not wrap round.
    for (const Case& c : cases) {
        World.Settings().SetValue("TutorialPassed", c.passed);
        Menus->ShowMainMenu();
        EXPECT_TRUE(Menus->Visible);
        EXPECT_EQ(Menus->GameMenu.SelectedText(), c.selected) << c.passed;
        EXPECT_EQ(Menus->LockedHint(), c.hint) << c.passed;
        EXPECT_FALSE(Menus->GameMenu.Enabled(1)) << "Enter Tournament is never selectable";
        Keys({VK_UP, VK_UP});
        EXPECT_EQ(Menus->GameMenu.SelectedText(), c.afterUp) << c.passed;
        Keys({VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN});
        EXPECT_EQ(Menus->GameMenu.SelectedText(), "Exit Game");
    }
    // Only the main menu's own list carries it: not the sub-menu, not the match.
    World.Settings().SetValue("TutorialPassed", "");
    Menus->ShowMainMenu();
    // The menu is still visible but lists other items, so the hint must depend on the list and not
    // on visibility alone.
    Menus->GameMenu.SetItems({"Back", "1 vs 1"});
    EXPECT_EQ(Menus->LockedHint(), "");
    Menus->ShowMainMenu();
    Menus->MissionStarting();
    EXPECT_EQ(Menus->LockedHint(), "");
}

TEST(WrapText, LinesFitTheWidthAndKeepEveryCharacter) {
    InstallDataFolderHooks(DRAVEX_GAME_DIR);
    TGLWindowsBitmapFont font;
    font.SetFontName("Courrier New");
    font.SetBold(true);
    font.SetSize(10);
    // Ten characters wide, so the expected lines can be counted by hand. "one two" takes 7 and
    // would need 13 with " three", so it breaks there; "three four" fits with exactly 10. A word
    // longer than a line starts on a new one and is cut every ten characters. The blank at a break
    // disappears, while blanks inside a line stay.
    const float width = static_cast<float>(font.TextWidth("0123456789")); // ten characters
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    } cases[] = {
        {"", {}},
        {"short", {"short"}},
        {"0123456789", {"0123456789"}},
        {"one two three four", {"one two", "three four"}},
        {"abcdefghijklmnopqrstuvwxyz", {"abcdefghij", "klmnopqrst", "uvwxyz"}},
        {"File: abcdefghijklmno end", {"File:", "abcdefghij", "klmno end"}},
        {"first\nsecond line", {"first", "second", "line"}},
        {"a  b", {"a  b"}},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> lines = WrapText(c.text, font, width);
        EXPECT_EQ(lines, c.lines) << c.text;
        for (const std::string& line : lines) EXPECT_LE(font.TextWidth(line), width) << line;
    }
    // Narrower than one character: one character a line, never an endless loop.
    EXPECT_EQ(WrapText("abc", font, 1), (std::vector<std::string>{"a", "b", "c"}));
    // This test does not use the fixture, so it has to take out the hooks it installed.
    SetFileStreamHook(nullptr);
    SetFileStreamExistsHook(nullptr);
}

TEST_F(MainMenusTest, TheLinesUnderTheMenusNeverOverlapThemOrEachOtherAndStayOnScreen) {
    // A run of 300 letters without a blank has no natural place to break and forces a cut inside
    // the word.
    const std::string longPath = "File not found: \"/home/player/" + std::string(300, 'x') + "/Mission.mis\"";
    const std::vector<TNotice> noticeSets[] = {
        {},
        {{"bad.options: \"Speed=Warp\" is no speed, Normal is used", TVector(1, 0, 0, 1)}},
        {{"Screenshot saved to /home/player/Pictures/Dravex 2026-12-19 21-00-00.png", TVector(1, 1, 1, 1)},
         {longPath, TVector(1, 0, 0, 1)}},
    };
    const struct {
        int Width, Height;
    } sizes[] = {{640, 480},   {800, 600},   {1024, 768},  {1280, 720}, {1280, 1024},
                 {1024, 1024}, {1920, 1080}, {2560, 1440}, {3840, 1600}};
    World.Settings().SetValue("TutorialPassed", "");
    // Both passes share one world and one set of menus, the main menu first. For the second pass a
    // match has to start and end, and AfterSteps then puts up the end-of-match screen.
    for (bool gameOver : {false, true}) {
        if (gameOver) {
            Menus->MissionStarting();
            World.Start();
            World.GameOver();
            Menus->AfterSteps();
            ASSERT_TRUE(Menus->GameOverShown());
        } else {
            Menus->ShowMainMenu();
        }
        for (const auto& size : sizes)
            for (const std::vector<TNotice>& notices : noticeSets) {
                const int w = size.Width, h = size.Height;
                SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h) +
                             (gameOver ? ", end of match" : "") + ", " + std::to_string(notices.size()) +
                             " notices");
                const std::vector<TScreenLine> lines = Menus->LinesUnderMenus(notices, w, h);
                // The message font depends on the screen size, so widths and heights are measured
                // anew with the font for this size.
                TGLWindowsBitmapFont& font = DVMessageFont(w, h);
                const float charHeight = static_cast<float>(font.CharHeight());
                const TGLGameMenu& menu = gameOver ? Menus->GameOverMenu : Menus->GameMenu;
                // Menus are laid out on a virtual screen of 1024 x 768, with Y at the middle of
                // the panel. Half the height is added and the sum scaled to real pixels: at 1536
                // pixels a bottom of 500 would become 1000.
                const float panelBottom = (menu.Y + static_cast<float>(menu.MenuHeight() / 2)) * h / 768.0f;
                // No lines at all is right only on the end-of-match screen without notices. The
                // main menu has at least its hint, which the next check reads from the front.
                ASSERT_FALSE(lines.empty() && (!gameOver || !notices.empty()));
                if (!gameOver) {
                    EXPECT_EQ(lines.front().Text, "Pass the Tutorial to open Instant Action");
                    EXPECT_NEAR(lines.front().X + font.TextWidth(lines.front().Text) / 2.0f,
                                menu.X * w / 1024.0f, 1)
                        << "the hint is centred under the menu";
                }
                // Under the panel; only a block too tall for the room left there is lifted, to
                // end on the screen's bottom edge.
                const bool lifted = !lines.empty() && lines.back().Y + charHeight > static_cast<float>(h) - 2;
                // A block whose last line ends within 2 pixels of the bottom edge counts as lifted
                // and may cover the panel. All other limits still hold for it: each line stays on
                // the screen and starts no higher than the end of the line before.
                for (size_t i = 0; i < lines.size(); ++i) {
                    const TScreenLine& line = lines[i];
                    EXPECT_GE(line.X, 0) << line.Text;
                    EXPECT_LE(line.X + static_cast<float>(font.TextWidth(line.Text)), static_cast<float>(w))
                        << line.Text;
                    EXPECT_GE(line.Y, 0) << line.Text;
                    EXPECT_LE(line.Y + charHeight, static_cast<float>(h)) << line.Text;
                    if (!lifted) EXPECT_GE(line.Y, panelBottom) << line.Text << ": over the menu's panel";
                    if (i > 0) EXPECT_GE(line.Y, lines[i - 1].Y + charHeight) << line.Text;
                }
                // Where the screen has the room, nothing is lifted.
                if (!gameOver && h >= 720 && notices.size() < 2) EXPECT_FALSE(lifted);
                // Every character of the notices is shown.
                size_t shown = 0, given = 0;
                // Counts characters without the hint, which is no notice. Up to 8 may be absent,
                // to allow for blanks dropped where a line breaks.
                for (const TScreenLine& line : lines)
                    if (line.Text != "Pass the Tutorial to open Instant Action") shown += line.Text.size();
                for (const TNotice& notice : notices) given += notice.Text.size();
                EXPECT_GE(shown + 8, given);
            }
    }
    Menus->MissionStarting();
    EXPECT_TRUE(Menus->LinesUnderMenus(noticeSets[1], 1024, 768).empty()) << "no menu, no lines";
}

TEST_F(MainMenusTest, FromTheMainMenuIntoAMatchAndThroughTheAbortMenu) {
    World.Settings().SetValue("TutorialPassed", "Y");
    World.Start();
    Menus->ShowMainMenu();
    // Enter on "Instant Action" opens the sub-menu with "Back" selected; one step down is "1 vs
    // 1". Choosing it speaks the name at once, without any call to Update, and the start of the
    // match follows.
    Keys({VK_RETURN});
    EXPECT_EQ(Menus->GameMenu.SelectedText(), "Back");
    Keys({VK_DOWN, VK_RETURN});
    EXPECT_EQ(Host.Calls.back(), "start 1vs1.mis");
    EXPECT_FALSE(Menus->Visible);
    EXPECT_EQ(Said(), (std::vector<std::string>{"1 vs 1", "Match Beginning"}));

    // Escape pauses; Escape on the abort menu resumes exactly as "No".
    Keys({VK_ESCAPE});
    // Pausing takes two things, the world's state and the host's cadencer, and both must come back
    // on resuming. The menu opens on "Yes", which is the first line that can be selected.
    EXPECT_TRUE(Menus->Visible);
    EXPECT_TRUE(Menus->AbortGameMenu.Visible);
    EXPECT_EQ(Menus->AbortGameMenu.SelectedText(), "Yes");
    EXPECT_EQ(World.State(), TGameState::Paused);
    EXPECT_EQ(Host.Calls.back(), "cadencer off");
    Keys({VK_UP, VK_UP});
    EXPECT_EQ(Menus->AbortGameMenu.SelectedText(), "Yes") << "the first two lines are not selectable";
    Keys({VK_ESCAPE});
    EXPECT_FALSE(Menus->Visible);
    EXPECT_EQ(World.State(), TGameState::Running);
    EXPECT_EQ(Host.Calls.back(), "cadencer on");
    // One step down from "Yes" is "No", which must end in the same state as Escape did above.
    Keys({VK_ESCAPE, VK_DOWN, VK_RETURN});
    EXPECT_FALSE(Menus->Visible);
    EXPECT_EQ(World.State(), TGameState::Running);

    // "Yes" abandons: the demo under the main menu, no result.
    Keys({VK_ESCAPE, VK_RETURN});
    // The match was left without GameOver, so the end-of-match screen must stay away and the main
    // menu opens with its usual selection.
    EXPECT_EQ(Host.Calls.back(), "start Demo.mis");
    EXPECT_TRUE(Menus->Visible);
    EXPECT_TRUE(Menus->GameMenu.Visible);
    EXPECT_FALSE(Menus->GameOverMenu.Visible);
    EXPECT_EQ(Menus->GameMenu.SelectedText(), "Instant Action");
}

TEST_F(MainMenusTest, WindowKeysInEveryState) {
    Menus->ShowMainMenu();
    // X and F4 close the window only with the flag set. Without it X is ignored, and so adds
    // nothing to the calls compared below. The fake host only notes a request to close, so the
    // menus stay usable for the next key.
    Menus->KeyDown(VK_X, true);
    Menus->KeyDown(VK_F4, true);
    Menus->KeyDown(VK_X, false); // X alone is nothing
    Keys({VK_F2, VK_ESCAPE});
    EXPECT_EQ(Host.Calls, (std::vector<std::string>{"close", "close", "options", "close"}));
    // "Exit Game" closes; "Options" opens the dialog.
    Host.Calls.clear();
    // With the tutorial not passed the menu starts on "Tutorial", so one step down is "Options"
    // and the next "Exit Game".
    Keys({VK_DOWN, VK_RETURN, VK_DOWN, VK_RETURN});
    EXPECT_EQ(Host.Calls, (std::vector<std::string>{"options", "close"}));
}

TEST_F(MainMenusTest, AMissingMissionBringsTheMenuBackWithoutAnnouncement) {
    Host.MissionsExist = false;
    World.Settings().SetValue("TutorialPassed", "Y");
    Menus->ShowMainMenu();
    // The start fails after the menus have already been told of it. The fake host then shows the
    // main menu again, and neither the mission's name nor "Match Beginning" may be spoken.
    Keys({VK_RETURN, VK_DOWN, VK_RETURN});
    EXPECT_TRUE(Menus->Visible);
    EXPECT_TRUE(Menus->GameMenu.Visible);
    EXPECT_TRUE(Said().empty());
    // The tutorial that fails to start is not running.
    Keys({VK_DOWN, VK_RETURN});
    // One step down from "Instant Action" skips the disabled "Enter Tournament" and lands on
    // "Tutorial". TutorialRunning must be false again after the failure, or the end of the next
    // match would pass for a finished tutorial.
    EXPECT_EQ(Host.Calls.back(), "start Tutorial.mis");
    EXPECT_FALSE(Menus->TutorialRunning);
}

TEST_F(MainMenusTest, TheTutorialsEndMarksItPassedAndAbandoningItDoesNot) {
    Menus->ShowMainMenu();
    Keys({VK_RETURN});
    ASSERT_EQ(Host.Calls.back(), "start Tutorial.mis");
    EXPECT_TRUE(Menus->TutorialRunning);
    // Abandoned through the abort menu: the next mission's end is no tutorial's end.
    Keys({VK_ESCAPE, VK_RETURN});
    EXPECT_FALSE(Menus->TutorialRunning);
    // This ends the demo that replaced the abandoned tutorial, so the setting must still be empty.
    World.GameOver();
    Menus->AfterSteps();
    EXPECT_EQ(World.Settings().Options().Value("TutorialPassed"), "");

    Menus->GameOverMenu.Visible = false;
    Menus->ShowMainMenu();
    Keys({VK_RETURN});
    World.GameOver();
    Menus->AfterSteps();
    // The setting has to be written before the main menu opens again, since the menu reads it to
    // choose "Instant Action" just below.
    EXPECT_EQ(World.Settings().Options().Value("TutorialPassed"), "Y");
    EXPECT_FALSE(Menus->TutorialRunning);
    EXPECT_FALSE(Menus->GameOverMenu.Visible) << "no end-of-match screen after the tutorial";
    EXPECT_EQ(Menus->GameMenu.SelectedText(), "Instant Action");
    // Only the last two calls matter here: the options are saved first, then the demo starts.
    const std::vector<std::string> tail(Host.Calls.end() - 2, Host.Calls.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"save options", "start Demo.mis"}));
}

TEST_F(MainMenusTest, TheDemonstrationEndingBehindTheMenuStartsAgainUnderTheSameMenu) {
    World.Settings().SetValue("TutorialPassed", "Y");
    Menus->ShowMainMenu();
    // Opens the sub-menu and moves to its third line. Restarting the demo goes through
    // MissionStarting, which hides the menus, so AfterSteps has to bring this menu back with its
    // list and selection unchanged.
    Keys({VK_RETURN, VK_DOWN, VK_DOWN});
    World.Start();
    World.GameOver();
    Menus->AfterSteps();
    EXPECT_EQ(Host.Calls.back(), "start Demo.mis");
    EXPECT_FALSE(Menus->GameOverMenu.Visible);
    EXPECT_TRUE(Menus->Visible);
    EXPECT_EQ(Menus->GameMenu.SelectedText(), "1 vs 1 Furball");
}

TEST_F(MainMenusTest, EndOfMatchLinesTotalAndRating) {
    // The four numbers are kills, gun rounds, missiles and decoys. The player's losses are the
    // other team's kills, here 1; Red's remaining figures do not enter the score. That gives 3000
    // - 1000 - 400 - 250 - 50 = 1300.
    World.Scoreboard().Teams = {{"Player", 3, 250, 4, 2}, {"Red", 1, 900, 9, 9}};
    World.Start();
    World.GameOver();
    ASSERT_EQ(World.Scoreboard().MatchResult, 1);
    Menus->AfterSteps();
    ASSERT_TRUE(Menus->GameOverShown());
    const std::vector<std::string>& items = Menus->GameOverMenu.Items();
    ASSERT_EQ(items.size(), 14u);
    EXPECT_EQ(items[1], "You have won the match...");
    EXPECT_EQ(items[2], "You were victorous!");
    const char* values[5] = {"+3000", "-1000", "-400", "-250", "-50"};
    const char* labels[5] = {"Kills Score (x1000)", "Losses (x1000)", "Missiles Fired (x100)",
                             "Gun Rounds (x1)", "Decoys Dropped (x25)"};
    for (int i = 0; i < 5; ++i) {
        // The five score lines stand at items 4 to 8. Searching backwards from position 0 tests
        // whether the line starts with the label.
        const std::string& line = items[static_cast<size_t>(4 + i)];
        EXPECT_EQ(line.rfind(labels[i], 0), 0u) << line;
        EXPECT_EQ(line.substr(line.size() - std::string(values[i]).size()), values[i]) << line;
        // The padding: wider than 800 pixels, and not with one blank less.
        EXPECT_GT(Font.TextWidth(line), 800) << line;
        // Takes out a single blank right behind the label. If the line then still exceeded 800
        // pixels, there would be more padding than needed. This relies on the bold font of height
        // 30 set in SetUp, the same one the menus measure with.
        std::string shorter = line;
        shorter.erase(std::string(labels[i]).size(), 1);
        EXPECT_LE(Font.TextWidth(shorter), 800) << line;
    }
    EXPECT_EQ(items[9], "");
    EXPECT_EQ(items[10], "Total Score");
    EXPECT_EQ(items[11], "1300");
    EXPECT_EQ(items[13], "Ok");
    EXPECT_EQ(Menus->GameOverMenu.Selected(), 13);
    Keys({VK_UP, VK_UP, VK_DOWN});
    EXPECT_EQ(Menus->GameOverMenu.Selected(), 13) << "every other line is disabled";

    // While the screen is up, F2 leaves the ended world as it is; Enter on "Ok" goes back.
    Keys({VK_F2});
    // The world must still be over, neither running nor paused, after the options were asked for.
    EXPECT_EQ(World.State(), TGameState::Over);
    Keys({VK_RETURN});
    EXPECT_FALSE(Menus->GameOverMenu.Visible);
    EXPECT_TRUE(Menus->GameMenu.Visible);
    EXPECT_EQ(Host.Calls.back(), "start Demo.mis");
}

// The scoreboard is left as the fixture made it, without teams. The screen still has its 14 lines.
// Result and rating are separate texts, so a tie can stand above "You were defeated!".
TEST_F(MainMenusTest, AWorldWithoutTeamsEndsTiedWithAZeroTotal) {
    World.Start();
    World.GameOver();
    Menus->AfterSteps();
    const std::vector<std::string>& items = Menus->GameOverMenu.Items();
    ASSERT_EQ(items.size(), 14u);
    EXPECT_EQ(items[1], "Match was tied");
    EXPECT_EQ(items[2], "You were defeated!");
    EXPECT_EQ(items[11], "0");
}

TEST_F(MainMenusTest, TheSelectionIsAnnouncedOnceItRestedForThreeHundredFiftyMilliseconds) {
    World.Settings().SetValue("TutorialPassed", "Y");
    Menus->ShowMainMenu();
    // Update takes the current time in seconds, not the time passed. The delay therefore runs from
    // 10: at 10.34 only 0.34 s have gone by and nothing is said, at 10.36 the 0.35 s are over.
    Menus->Update(10);
    Keys({VK_RETURN}); // "Back" selected, the click sounds
    EXPECT_TRUE(Menus->VoiceDelayRunning());
    Menus->Update(10.34);
    EXPECT_TRUE(Said().empty());
    Menus->Update(10.36);
    EXPECT_EQ(Said(), std::vector<std::string>{"Back"});
    EXPECT_FALSE(Menus->VoiceDelayRunning());
    int clicks = 0;
    // Adds 1 for each record with the click's name, as a true comparison counts as 1.
    for (const TDVSoundRecord& r : World.Sound().SoundLog) clicks += r.Name == "Menu_Click.wav";
    EXPECT_GE(clicks, 1);
    // Moving on restarts the delay; starting a mission cancels it.
    Keys({VK_DOWN});
    // The delay for the newly selected line is still pending here. By time 20 it would be long
    // over, so an unchanged count of one phrase shows that it was cancelled.
    Menus->MissionStarting();
    Menus->Update(20);
    EXPECT_EQ(Said().size(), 1u);
}

} // namespace
