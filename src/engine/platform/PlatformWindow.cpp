/*
 * Opens the game's OpenGL window through SDL, switches it to and from full screen, turns SDL
 * events into TInputEvent values and drives the main loop. The constructor starts the video
 * subsystem, reads the mode list, creates the window and its context, and only then applies sync,
 * cursor and full screen. RunMainLoop empties the event queue through PollEvent, lets the
 * cadencers progress and calls the frame handler, over and over, until a handler asks to stop or,
 * without an event handler, a quit event comes.
 */
#include "engine/platform/PlatformWindow.h"

#include "engine/base/Cadencer.h"
#include "engine/base/Errors.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>

namespace {

// SDL's video subsystem, started with the first window and kept for the process.
void InitVideo() {
    if (SDL_WasInit(SDL_INIT_VIDEO)) return;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
        throw EDravexError(std::string("Cannot start the video system: ") + SDL_GetError());
}

std::vector<TDisplayMode> ReadDisplayModes() {
    std::vector<TDisplayMode> modes;
    SDL_DisplayMode desktop;
    // With no desktop mode the list stays empty, which callers must allow for: the constructor
    // then opens a plain window.
    if (SDL_GetDesktopDisplayMode(0, &desktop) != 0) return modes;
    modes.push_back(
        {desktop.w, desktop.h, static_cast<int>(SDL_BITSPERPIXEL(desktop.format)), desktop.refresh_rate});
    int n = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < n; ++i) {
        SDL_DisplayMode m;
        if (SDL_GetDisplayMode(0, i, &m) != 0 || m.w <= 0 || m.h <= 0) continue;
        TDisplayMode mode{m.w, m.h, static_cast<int>(SDL_BITSPERPIXEL(m.format)), m.refresh_rate};
        // The search skips entry 0, so the desktop mode keeps its own rate and a listed mode of
        // the same size gets a separate entry. The others merge by size and depth: 60 and 144 Hz
        // become one entry with 144.
        auto same = std::find_if(modes.begin() + 1, modes.end(), [&](const TDisplayMode& o) {
            return o.Width == mode.Width && o.Height == mode.Height && o.ColorDepth == mode.ColorDepth;
        });
        if (same == modes.end())
            modes.push_back(mode);
        else
            same->MaxFrequency = std::max(same->MaxFrequency, mode.MaxFrequency);
    }
    return modes;
}

} // namespace

// Holds the SDL handles. FullScreen is set only when SetDisplayMode has succeeded, and tells
// RestoreDisplayMode whether there is anything to undo.
struct TPlatformWindow::TImpl {
    SDL_Window* Window = nullptr;
    SDL_GLContext Context = nullptr;
    bool FullScreen = false;
};

TPlatformWindow::TPlatformWindow(const TWindowSettings& settings) : FImpl(std::make_unique<TImpl>()) {
    InitVideo();
    const std::vector<TDisplayMode>& modes = DisplayModeList();
    int samples = settings.Samples > 0 ? settings.Samples : 0;
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
    int w = std::max(settings.Width, 1), h = std::max(settings.Height, 1);
    bool fullScreen = settings.FullScreen && !modes.empty() && modes[0].Width > 0;
    if (fullScreen) {
        int index =
            settings.DisplayModeIndex >= 0 && settings.DisplayModeIndex < static_cast<int>(modes.size())
                ? settings.DisplayModeIndex
                : 0;
        w = modes[index].Width;
        h = modes[index].Height;
    }
    // A refused multisampled context is retried without multisampling.
    for (;;) {
        // Attributes count only for windows and contexts made afterwards, so each try sets them
        // all again before SDL_CreateWindow.
        SDL_GL_ResetAttributes();
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, samples > 0 ? 1 : 0);
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, samples);
        FImpl->Window = SDL_CreateWindow(settings.Title.c_str(), SDL_WINDOWPOS_CENTERED,
                                         SDL_WINDOWPOS_CENTERED, w, h, flags);
        if (FImpl->Window) FImpl->Context = SDL_GL_CreateContext(FImpl->Window);
        // Ends on success or after a try without multisampling, so there are at most two tries.
        // The window is remade too, because its pixel format was chosen with the samples.
        if (FImpl->Context || samples == 0) break;
        if (FImpl->Window) SDL_DestroyWindow(FImpl->Window);
        FImpl->Window = nullptr;
        samples = 0;
    }
    if (!FImpl->Window || !FImpl->Context) {
        // The message is copied first, since destroying the window may replace it. The destructor
        // does not run when a constructor throws, so the window is destroyed by hand.
        std::string error = SDL_GetError();
        if (FImpl->Window) SDL_DestroyWindow(FImpl->Window);
        throw EDravexError("Cannot open an OpenGL 2.1 window: " + error);
    }
    SDL_GL_MakeCurrent(FImpl->Window, FImpl->Context);
    int gotSamples = 0;
    if (SDL_GL_GetAttribute(SDL_GL_MULTISAMPLESAMPLES, &gotSamples) == 0) FSamples = gotSamples;
    SetVSync(settings.VSync);
    SetCursorHidden(settings.HideCursor);
    if (fullScreen) SetDisplayMode(settings.DisplayModeIndex, settings.MaxFrequency);
}

// Full screen is left while the window still exists, and the context goes before its window.
TPlatformWindow::~TPlatformWindow() {
    RestoreDisplayMode();
    SDL_ShowCursor(SDL_ENABLE);
    SDL_GL_DeleteContext(FImpl->Context);
    SDL_DestroyWindow(FImpl->Window);
}

int TPlatformWindow::Width() const {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(FImpl->Window, &w, &h);
    return w;
}

int TPlatformWindow::Height() const {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(FImpl->Window, &w, &h);
    return h;
}

void TPlatformWindow::SwapBuffers() {
    SDL_GL_SwapWindow(FImpl->Window);
}

void TPlatformWindow::SetVSync(bool on) {
    // Adaptive sync first when asked for sync, plain sync when the driver has no adaptive.
    if (on) {
        if (SDL_GL_SetSwapInterval(-1) != 0) SDL_GL_SetSwapInterval(1);
    } else {
        SDL_GL_SetSwapInterval(0);
    }
}

void TPlatformWindow::SetCursorHidden(bool hidden) {
    SDL_ShowCursor(hidden ? SDL_DISABLE : SDL_ENABLE);
}

const std::vector<TDisplayMode>& TPlatformWindow::DisplayModeList() {
    // Filled on the first call and kept, so a monitor plugged in later does not change it. If
    // InitVideo throws, the next call tries again.
    static const std::vector<TDisplayMode> modes = [] {
        InitVideo();
        return ReadDisplayModes();
    }();
    return modes;
}

bool TPlatformWindow::SetDisplayMode(int index, int maxFrequency) {
    const std::vector<TDisplayMode>& modes = DisplayModeList();
    if (index < 0 || index >= static_cast<int>(modes.size()) || modes[index].Width <= 0) return false;
    const TDisplayMode& mode = modes[index];
    SDL_DisplayMode wanted{};
    wanted.w = mode.Width;
    wanted.h = mode.Height;
    wanted.refresh_rate = CappedFrequency(mode, maxFrequency);
    SDL_DisplayMode closest;
    // SDL may offer a larger mode when the exact one is missing; another size counts as failure
    // here, before the window is touched.
    if (!SDL_GetClosestDisplayMode(0, &wanted, &closest) || closest.w != mode.Width ||
        closest.h != mode.Height)
        return false;
    if (SDL_SetWindowDisplayMode(FImpl->Window, &closest) != 0) return false;
    // Entry 0 takes the desktop's current mode, so no video mode switch is needed; the other
    // entries switch to the mode set above.
    Uint32 flag = index == 0 ? SDL_WINDOW_FULLSCREEN_DESKTOP : SDL_WINDOW_FULLSCREEN;
    if (SDL_SetWindowFullscreen(FImpl->Window, flag) != 0) return false;
    FImpl->FullScreen = true;
    return true;
}

void TPlatformWindow::RestoreDisplayMode() {
    if (!FImpl->FullScreen) return;
    SDL_SetWindowFullscreen(FImpl->Window, 0);
    FImpl->FullScreen = false;
}

bool TPlatformWindow::PollEvent(TInputEvent& event) {
    SDL_Event e;
    if (!SDL_PollEvent(&e)) return false;
    if (RawEventHook) RawEventHook(&e);
    event = TInputEvent{};
    // Window coordinates to drawable pixels (they differ on high-density screens).
    const auto toPixels = [this](int x, int y, TInputEvent& ev) {
        int ww = 0, wh = 0;
        SDL_GetWindowSize(FImpl->Window, &ww, &wh);
        // In a window 800 wide with 1600 pixels, x 100 becomes 200. A zero window size would
        // divide by zero, so the coordinates then pass unchanged.
        ev.X = ww > 0 ? x * Width() / ww : x;
        ev.Y = wh > 0 ? y * Height() / wh : y;
    };
    switch (e.type) {
    case SDL_QUIT:
        event.Kind = TInputEvent::Quit;
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        event.Kind = e.type == SDL_KEYDOWN ? TInputEvent::KeyDown : TInputEvent::KeyUp;
        event.ScanCode = e.key.keysym.scancode;
        event.KeyCode = e.key.keysym.sym;
        event.Repeat = e.key.repeat != 0;
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        event.Kind =
            e.type == SDL_MOUSEBUTTONDOWN ? TInputEvent::MouseButtonDown : TInputEvent::MouseButtonUp;
        event.Button = e.button.button;
        toPixels(e.button.x, e.button.y, event);
        break;
    case SDL_MOUSEMOTION:
        event.Kind = TInputEvent::MouseMotion;
        toPixels(e.motion.x, e.motion.y, event);
        break;
    case SDL_MOUSEWHEEL:
        event.Kind = TInputEvent::MouseWheel;
        // A flipped wheel reports the opposite sign, which is undone first: -2 flipped gives 240.
        event.WheelDelta = (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y) * 120;
        break;
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
            event.Kind = TInputEvent::Resized;
            event.Width = e.window.data1;
            event.Height = e.window.data2;
        }
        break;
    default:
        break;
    }
    // Untranslated events also answer true, with a default event: false means an empty queue and
    // would end the caller's loop early.
    return true;
}

void RunMainLoop(TPlatformWindow& window, const TMainLoopHandlers& handlers) {
    // Handed only to the cadencers; nothing here catches what OnEvent or OnFrame throws, so such
    // an exception leaves the loop.
    auto onError = [&](const std::exception& e) {
        if (handlers.OnError)
            handlers.OnError(e);
        else
            std::fprintf(stderr, "error: %s\n", e.what());
    };
    for (;;) {
        TInputEvent event;
        while (window.PollEvent(event)) {
            if (handlers.OnEvent) {
                // With OnEvent set, a Quit event does not end the loop by itself: the handler must
                // return false.
                if (!handlers.OnEvent(event)) return;
            } else if (event.Kind == TInputEvent::Quit) {
                return;
            }
        }
        TGLCadencer::ProgressAllASAP(onError);
        if (handlers.OnFrame && !handlers.OnFrame()) return;
    }
}
