#pragma once
// The game's three in-scene menus and the window's keys: the main menu over the running
// demonstration mission and its "Instant Action" sub-menu, the abort menu that pauses a match,
// and the end-of-match screen with the scores and the rating. The window owns one TMainMenus
// and forwards its keys, mouse and frames; what the menus start or show goes back through
// TMenuHost.

#include "engine/canvas/GameMenu.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class TDravexEngine;
class TGLMaterialLibrary;
class TGLWindowsBitmapFont;

// What the menus ask of the window.
class TMenuHost {
public:
    virtual ~TMenuHost() = default;
    // Starts a mission (the menus are hidden first). False when it failed: the host has shown
    // the error and is back on the demonstration mission with the main menu.
    virtual bool StartMission(const std::string& fileName) = 0;
    // Opens the options dialog over the scene.
    virtual void ShowOptions() = 0;
    // Ends the program.
    virtual void CloseWindow() = 0;
    // Whether the world is advanced by frames (off while the abort menu is up).
    virtual void SetCadencerEnabled(bool enabled) = 0;
    // Writes the world's options to the player's options file.
    virtual void SaveOptions() = 0;
};

// Key codes the window handles (Windows virtual-key codes).
enum : int { VK_RETURN = 13, VK_ESCAPE = 27, VK_UP = 38, VK_DOWN = 40, VK_F2 = 113, VK_F4 = 115, VK_X = 88 };

// "label", then n blanks, then "value" for the least n >= 1 that makes the line wider than 800
// pixels in the font, so that values line up at the right.
std::string PadScoreLine(const std::string& label, const std::string& value, TGLWindowsBitmapFont& font);

// The text cut at blanks into lines at most width pixels wide in the font; a word wider than
// that on its own is cut where it passes. No line for an empty text.
std::vector<std::string> WrapText(const std::string& text, TGLWindowsBitmapFont& font, float width);

// A text the window shows for a while (its message or error line) and its colour.
struct TNotice {
    std::string Text;
    TVector Colour;
};

// A line of text over the scene: its top left corner in pixels of the viewport.
struct TScreenLine {
    std::string Text;
    float X = 0, Y = 0;
    TVector Colour;
};

class TMainMenus {
public:
    // font: the menu font ("Courier New", bold, 30 pixels); materials: "Title", "Victory" and
    // "Defeat" (not owned).
    TMainMenus(TDravexEngine& world, TMenuHost& host, TGLWindowsBitmapFont& font,
               TGLMaterialLibrary* materials);

    TGLGameMenu GameMenu, GameOverMenu, AbortGameMenu;
    // The menus' layer: shown while any menu is up.
    bool Visible = false;
    // The running mission was started from "Tutorial".
    bool TutorialRunning = false;

    // The main menu: "Instant Action" enabled once the tutorial is passed, "Enter Tournament"
    // never; the first enabled line selected.
    void ShowMainMenu();
    // The abort menu with "Yes" selected and its first two lines disabled.
    void PrepareAbortMenu();
    // Fills the end-of-match screen from the world's result, teams and ratings.
    void ShowMatchResult();
    // Called by the window before it starts a mission: no announcement pending, menus hidden.
    void MissionStarting();

    // The window's key handler (virtual-key code; alt: an Alt key is held). Every key is
    // consumed.
    void KeyDown(int key, bool alt);
    // The pointer over the viewport (pixels): the line under it becomes the selection when it
    // is enabled; a click chooses it as Enter does. True when a line was under the pointer.
    bool MouseMove(float x, float y, int viewportWidth, int viewportHeight);
    bool MouseClick(float x, float y, int viewportWidth, int viewportHeight);

    // The frame's clock (seconds): says the entry that the selection rested on for 350 ms.
    void Update(double now);
    // After the frame's world steps: when the match has just ended, the end-of-match screen,
    // or the main menu when the tutorial ended (marked passed) or the demonstration ended.
    void AfterSteps();
    // The line under the main menu while "Instant Action" is locked: what opens it; "" otherwise
    // (the tutorial passed, another menu, no menu).
    std::string LockedHint() const;
    // Whether the world stands still on the end-of-match screen.
    bool GameOverShown() const { return Visible && GameOverMenu.Visible; }
    // The selection moved on the main menu: click, and the announcement 350 ms later.
    void GameMenuSelectedChanged();
    // Whether an announcement is pending, for tests.
    bool VoiceDelayRunning() const { return FVoiceDue >= 0; }

    // The lines under the menus while any is up, one under the other from the lowest menu
    // panel down, in the messages' font at the viewport's size (DVMessageFont): the locked hint
    // centred under the main menu, then each notice from the left margin; every line wrapped to
    // the viewport's width. A block that would pass the viewport's bottom is lifted to end on it.
    // Nothing while no menu is up.
    std::vector<TScreenLine> LinesUnderMenus(const std::vector<TNotice>& notices, int viewportWidth,
                                             int viewportHeight) const;
    // Draws the menus that are up and LinesUnderMenus(notices).
    void Render(int viewportWidth, int viewportHeight, const std::vector<TNotice>& notices = {});

private:
    void MenuKey(TGLGameMenu& menu, int key);
    void GameMenuEnter();
    void GameOverEnter();
    void AbortEnter();
    void SayMenu(const std::string& phrase);
    void Choose(TGLGameMenu& menu);
    TGLGameMenu* ActiveMenu();

    TDravexEngine& FWorld;
    TMenuHost& FHost;
    TGLWindowsBitmapFont& FFont;
    double FNow = 0;
    double FVoiceDue = -1; // the clock at which the selected entry is said; -1: none
};
