#pragma once
// The game's one window with its OpenGL 2.1 compatibility context, display modes, input
// events and the main loop. SDL stays inside this folder: nothing here exposes its types.

#include "engine/platform/DisplayModes.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

struct TWindowSettings {
    std::string Title = "Dravex";
    // Full screen in the display mode DisplayModeIndex (of DisplayModeList), or a window of
    // Width x Height pixels.
    bool FullScreen = false;
    int DisplayModeIndex = 0;
    int MaxFrequency = 100; // Hz; the refresh asked for is capped here
    int Width = 1024;
    int Height = 768;
    // Multisampling: 0 (driver default), 2 or 4 samples. Falls back to none when refused.
    int Samples = 0;
    // Waits for the vertical retrace when swapping.
    bool VSync = false;
    // Hides the mouse cursor over the view.
    bool HideCursor = true;
};

// One input event, in SDL's numbering (scancodes, key codes, buttons 1 left, 2 middle,
// 3 right); the keyboard layer maps them to the game's codes.
struct TInputEvent {
    enum TKind {
        Quit,
        KeyDown,
        KeyUp,
        MouseButtonDown,
        MouseButtonUp,
        MouseWheel,
        MouseMotion,
        Resized,
        Other
    };
    TKind Kind = Other;
    int ScanCode = 0;
    int KeyCode = 0;
    bool Repeat = false;
    int Button = 0;
    int WheelDelta = 0; // 120 per notch, positive away from the user
    int X = 0, Y = 0;   // mouse events: the pointer in drawable pixels from the top left
    int Width = 0, Height = 0;
};

class TPlatformWindow {
public:
    // Opens the window and makes its context current. Raises EDravexError with SDL's
    // message when no window or context can be made.
    explicit TPlatformWindow(const TWindowSettings& settings);
    // Restores the desktop mode and closes the window.
    ~TPlatformWindow();
    TPlatformWindow(const TPlatformWindow&) = delete;
    TPlatformWindow& operator=(const TPlatformWindow&) = delete;

    // The drawable size in pixels.
    int Width() const;
    int Height() const;
    // Samples per pixel the context got (0: none).
    int Samples() const { return FSamples; }
    void SwapBuffers();
    void SetVSync(bool on);
    void SetCursorHidden(bool hidden);

    // The platform's display modes, read once: index 0 is the desktop mode, then every size
    // and depth with its highest refresh rate. Empty when the driver lists none.
    static const std::vector<TDisplayMode>& DisplayModeList();
    // Full screen in mode index at the mode's highest refresh but at most maxFrequency.
    // Returns false and leaves the mode unchanged when the index or the switch fails.
    bool SetDisplayMode(int index, int maxFrequency);
    // Back to the desktop mode (and a window when not full screen).
    void RestoreDisplayMode();

    // The next pending event, false when there is none.
    bool PollEvent(TInputEvent& event);
    // Sees every platform event (an SDL_Event) before PollEvent translates it; for a GUI
    // library of the front end. Empty: none.
    std::function<void(const void* platformEvent)> RawEventHook;

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
    int FSamples = 0;
};

struct TMainLoopHandlers {
    // Each input event, between frames; return false to end the loop.
    std::function<bool(const TInputEvent&)> OnEvent;
    // After the cadencers progressed: draw and swap; return false to end the loop.
    std::function<bool()> OnFrame;
    // Reports an exception of a cadenced progression (the cadencer is disabled then).
    std::function<void(const std::exception&)> OnError;
};

// Runs frames until a handler ends the loop or the window is closed (a Quit event ends it
// when OnEvent is empty): pending events first, then one cmASAP progression of every
// cadencer, then OnFrame.
void RunMainLoop(TPlatformWindow& window, const TMainLoopHandlers& handlers);
