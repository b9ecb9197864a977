// The options dialog and the controls configuration driven as a player drives them: the pointer
// moves in small steps, buttons go down and up, keys are typed, and frames come fast or slow
// (several events between two frames, as at a low frame rate). The dialogs are Dear ImGui
// windows over an offscreen GL context.
#include "GLContextTest.h"

#include "engine/base/FileService.h"
#include "frontend/Dialogs.h"
#include "pilots/KeyBindings.h"
#include "support/TestFiles.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A player at the dialogs: events go to the dialogs in order, and a frame is drawn after every
// EventsPerFrame of them (1: a fast machine; 20: a few frames a second).
class TPlayer {
public:
    TPlayer(TDialogs& dialogs, int width, int height, int eventsPerFrame)
        : FDialogs(dialogs), FWidth(width), FHeight(height), FEventsPerFrame(eventsPerFrame) {}

    void Frames(int n) {
        for (int i = 0; i < n; ++i) Frame();
    }
    // The centre of an item the last frame drew (the test fails when there is none).
    bool Centre(const std::string& item, float& x, float& y) const {
        TDialogs::TItemRect rect;
        if (!FDialogs.ItemRect(item, rect)) return false;
        x = rect.X + rect.Width / 2;
        y = rect.Y + rect.Height / 2;
        return true;
    }
    // Moves the pointer there in steps of at most 12 pixels.
    void MoveTo(float x, float y) {
        const float dx = x - FX, dy = y - FY;
        const int steps = std::max(1, static_cast<int>(std::ceil(std::hypot(dx, dy) / 12)));
        for (int i = 1; i <= steps; ++i) {
            SDL_Event e{};
            e.type = SDL_MOUSEMOTION;
            e.motion.x =
                static_cast<int>(std::lround(FX + dx * static_cast<float>(i) / static_cast<float>(steps)));
            e.motion.y =
                static_cast<int>(std::lround(FY + dy * static_cast<float>(i) / static_cast<float>(steps)));
            Send(e);
        }
        FX = x, FY = y;
    }
    void MoveTo(const std::string& item, float fractionX = 0.5f) {
        TDialogs::TItemRect rect;
        ASSERT_TRUE(FDialogs.ItemRect(item, rect)) << item;
        MoveTo(std::round(rect.X + rect.Width * fractionX), std::round(rect.Y + rect.Height / 2));
    }
    // A press and release where the pointer is; clicks 2 for the second one of a double click.
    void Click(int button = SDL_BUTTON_LEFT, int clicks = 1) {
        for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
            SDL_Event e{};
            e.type = type;
            e.button.button = static_cast<Uint8>(button);
            e.button.clicks = static_cast<Uint8>(clicks);
            e.button.x = static_cast<int>(FX);
            e.button.y = static_cast<int>(FY);
            Send(e);
        }
    }
    void DoubleClick() {
        Click(SDL_BUTTON_LEFT, 1);
        Click(SDL_BUTTON_LEFT, 2);
    }
    // A key typed: the window hands its presses to the dialogs (KeyDown) and the events to ImGui.
    void Key(SDL_Scancode scancode, int virtualKey) {
        for (Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
            SDL_Event e{};
            e.type = type;
            e.key.keysym.scancode = scancode;
            if (type == SDL_KEYDOWN && virtualKey) FDialogs.KeyDown(virtualKey);
            Send(e);
        }
    }
    void Type(const std::string& text) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        std::snprintf(e.text.text, sizeof e.text.text, "%s", text.c_str());
        Send(e);
    }
    // The rest of the events reach ImGui (each key and button changes once a frame), and it
    // draws what follows from them.
    void Settle() {
        FPending = 0;
        Frames(40);
    }

private:
    void Send(const SDL_Event& e) {
        FDialogs.ProcessEvent(&e);
        if (++FPending >= FEventsPerFrame) {
            FPending = 0;
            Frame();
        }
    }
    void Frame() { FDialogs.Frame(FWidth, FHeight); }

    TDialogs& FDialogs;
    int FWidth, FHeight, FEventsPerFrame;
    int FPending = 0;
    float FX = 5, FY = 5;
};

class DialogsTest : public TGLContextTest {
protected:
    void SetUp() override { FFolder = TestFolder("dialogs"); }

    // Dialogs over a view of that height, with the game's fonts and key layouts.
    std::unique_ptr<TDialogs> Dialogs(int height) {
        auto dialogs = std::make_unique<TDialogs>(FFolder.string(), DRAVEX_GAME_DIR);
        dialogs->Init(height);
        return dialogs;
    }
    fs::path OptionsFile() const { return FFolder / "Dravex.options"; }

    fs::path FFolder;
};

// Frame rates as events between two frames: a fast machine, a slow one, a very slow one.
const int EventRates[] = {1, 6, 40};

TEST_F(DialogsTest, TabsFollowThePointerAlongTheTabBarAtAnyFrameRate) {
    for (int rate : EventRates) {
        SCOPED_TRACE("events per frame " + std::to_string(rate));
        std::unique_ptr<TDialogs> dialogs = Dialogs(768);
        bool closed = false;
        dialogs->ShowOptions(OptionsFile().string(), {"1024x768 32bit"}, [&](bool) { closed = true; });
        TPlayer player(*dialogs, 1024, 768, rate);
        player.Frames(2);
        ASSERT_EQ(dialogs->OptionsPage(), "Gameplay");
        // Along the tab bar and back, each tab reached straight from its neighbour, then from a
        // widget of the page to a tab, with no rest before the click and with one.
        for (const char* page : {"Video", "Audio", "Controls", "Audio", "Video", "Gameplay"}) {
            player.MoveTo(std::string("Options/") + page);
            player.Click();
            player.Settle();
            EXPECT_EQ(dialogs->OptionsPage(), page);
        }
        player.MoveTo("Options/Difficulty");
        player.Settle();
        for (const char* page : {"Audio", "Video"}) {
            player.MoveTo(std::string("Options/") + page);
            if (rate == 1) player.Frames(60); // a rest on the tab
            player.Click();
            player.Settle();
            EXPECT_EQ(dialogs->OptionsPage(), page);
            // From a widget of the new page.
            player.MoveTo(page == std::string("Audio") ? "Options/EnginesVolume" : "Options/FSAA");
            player.Settle();
        }
        // The click meant for the Video page lands there, not on the Audio page it replaced.
        player.MoveTo("Options/VSync", 0.1f);
        player.Click();
        player.Settle();
        player.MoveTo("Options/Apply");
        player.Click();
        player.Settle();
        if (!closed) { // the restart notice
            player.MoveTo("Message/OK");
            player.Click();
            player.Settle();
        }
        ASSERT_TRUE(closed);
        const TStringList lines(LoadLinesFromFile(OptionsFile().string()));
        EXPECT_EQ(lines.Value("VSync"), "Y");
        EXPECT_EQ(lines.Value("EnginesVolume"), "100");
        fs::remove(OptionsFile());
    }
}

TEST_F(DialogsTest, OptionsOpenOnTheFirstPageWithTheVideoPageInItsOrder) {
    std::unique_ptr<TDialogs> dialogs = Dialogs(768);
    dialogs->ShowOptions(OptionsFile().string(), {}, nullptr);
    TPlayer player(*dialogs, 1024, 768, 1);
    player.Frames(2);
    player.MoveTo("Options/Video");
    player.Click();
    player.Settle();
    ASSERT_EQ(dialogs->OptionsPage(), "Video");
    // Mode, AntiAliasing, the Quality group (Terrain, Particles), then VSync, top to bottom.
    float previous = 0;
    for (const char* key : {"VideoMode", "FSAA", "TerrainQuality", "Particles", "VSync"}) {
        TDialogs::TItemRect rect;
        ASSERT_TRUE(dialogs->ItemRect(std::string("Options/") + key, rect)) << key;
        EXPECT_GT(rect.Y, previous) << key;
        previous = rect.Y;
    }
    TDialogs::TItemRect terrain, particles;
    ASSERT_TRUE(dialogs->ItemRect("Options/TerrainQuality", terrain));
    ASSERT_TRUE(dialogs->ItemRect("Options/Particles", particles));
    EXPECT_GT(particles.Y - terrain.Y, 0);
    player.MoveTo("Options/Cancel");
    player.Click();
    player.Settle();
    EXPECT_EQ(dialogs->OptionsPage(), "");

    dialogs->ShowOptions(OptionsFile().string(), {}, nullptr);
    player.Frames(2);
    EXPECT_EQ(dialogs->OptionsPage(), "Gameplay");
}

TEST_F(DialogsTest, ControlsTakeClicksOnTheirButtonsAloneAndEscapeCancelsTheCapture) {
    for (int rate : EventRates) {
        SCOPED_TRACE("events per frame " + std::to_string(rate));
        const fs::path keys = FFolder / "Custom.keys";
        std::ofstream(keys, std::ios::trunc) << "";
        std::unique_ptr<TDialogs> dialogs = Dialogs(768);
        bool applied = false;
        dialogs->ShowControls(keys.string(), [&](bool a) { applied = a; });
        TPlayer player(*dialogs, 1024, 768, rate);
        player.Frames(2);

        // Save: a double click into the name field, a new name, the box's Save over the list.
        player.MoveTo("Controls/Save");
        player.Click();
        player.Settle();
        player.MoveTo("Keys/Name");
        player.DoubleClick();
        player.Settle();
        for (int i = 0; i < 8; ++i) player.Key(SDL_SCANCODE_BACKSPACE, 8);
        player.Type("Mine");
        player.Settle();
        player.MoveTo("Keys/Save");
        player.Click();
        player.Settle();
        EXPECT_TRUE(fs::exists(FFolder / "Mine.keys"));
        EXPECT_EQ(dialogs->CapturingFunction(), -1) << "the row under the box's button took the double click";
        EXPECT_EQ(dialogs->SelectedControl(), -1);

        // Load: one click on the box's Load button, over the list too.
        player.MoveTo("Controls/Load");
        player.Click();
        player.Settle();
        player.MoveTo("Keys/Load");
        player.Click();
        player.Settle();
        EXPECT_EQ(dialogs->SelectedControl(), -1) << "the row under the box's button was selected";

        // A double click on a key cell captures; Escape cancels the capture and binds nothing.
        const std::string row = "Controls/" + ControlFunctionNames[cfWingmanFollowMe];
        player.MoveTo(row, 0.55f);
        player.DoubleClick();
        player.Settle();
        ASSERT_EQ(dialogs->CapturingFunction(), cfWingmanFollowMe);
        player.Key(SDL_SCANCODE_ESCAPE, 27);
        player.Settle();
        EXPECT_EQ(dialogs->CapturingFunction(), -1);
        TDialogs::TItemRect apply;
        ASSERT_TRUE(dialogs->ItemRect("Controls/Apply", apply)) << "Escape closed the dialog too";
        // A key then binds.
        player.MoveTo(row, 0.55f);
        player.DoubleClick();
        player.Settle();
        player.Key(SDL_SCANCODE_A, 'A');
        player.Settle();
        EXPECT_EQ(dialogs->CapturingFunction(), -1);
        player.MoveTo("Controls/Apply");
        player.Click();
        player.Settle();
        EXPECT_TRUE(applied);
        const TStringList lines(LoadLinesFromFile(keys.string()));
        EXPECT_EQ(lines.Value("Wingman Follow Me"), "65,0");
        fs::remove(FFolder / "Mine.keys");
    }
}

TEST_F(DialogsTest, AKeyFileWithALineOfAnUnknownFunctionLoadsTheRestAndKeepsTheLine) {
    const fs::path keys = FFolder / "Custom.keys";
    std::ofstream(keys) << "Left=65,0\nJump=32,0\nRight=66,x\nUp=67,0\n";
    std::unique_ptr<TDialogs> dialogs = Dialogs(768);
    dialogs->ShowControls(keys.string(), nullptr);
    TPlayer player(*dialogs, 1024, 768, 1);
    player.Frames(2);
    const std::string note = dialogs->ControlsNote();
    EXPECT_NE(note.find("Custom.keys:2"), std::string::npos) << note;
    EXPECT_NE(note.find("Jump"), std::string::npos) << note;
    // A right click clears the key of the clicked cell.
    player.MoveTo("Controls/" + ControlFunctionNames[cfUp], 0.55f);
    player.Click(SDL_BUTTON_RIGHT);
    player.Settle();
    player.MoveTo("Controls/Apply");
    player.Click();
    player.Settle();
    const TStringList lines(LoadLinesFromFile(keys.string()));
    EXPECT_EQ(lines.Value("Left"), "65,0") << "the player's bindings, not the defaults";
    EXPECT_EQ(lines.Value("Right"), "66,0");
    EXPECT_EQ(lines.Value("Jump"), "32,0") << "the unknown line stays as it is";
    EXPECT_EQ(lines.Value("Up"), "0,0") << "the right click cleared the clicked cell";
    EXPECT_EQ(lines.Value("Fire Primary"), "0,0") << "no line reads as no key";
}

} // namespace
