/*
 * Draws two modal dialogs with ImGui over the game's OpenGL window, one for the options and one
 * for the key bindings, which can also open on top of the options. ProcessEvent turns SDL events
 * into a queue, and Frame feeds that queue to ImGui, draws whichever dialogs are open and renders
 * them. KeyDown is a separate path, used for Escape and for capturing a key to bind. All state
 * lives in TImpl, and a dialog ends by calling its callback with whether the changes were applied.
 * Init must have run, with the window's GL context current, before events or frames have any
 * effect.
 */
#include "frontend/Dialogs.h"

#include "engine/base/Errors.h"
#include "engine/base/FileService.h"
#include "engine/platform/JoystickSDL.h"
#include "pilots/KeyBoard.h"

#include <SDL.h>
#include <backends/imgui_impl_opengl2.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>

#include <algorithm>
#include <bitset>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <utility>

namespace {

const char* const RestartNotice = "Some of you changes will only be applied\r\nafter restarting the game.";
// Both dialogs ask this when they are cancelled with unsaved changes.
const char* const AbandonQuestion = "Abandon changes?";

// ImGui draws a carriage return as a glyph: the message's line break as ImGui wants it.
std::string ForDisplay(std::string text) {
    // Only the carriage returns go, so "a\r\nb" becomes "a\nb" and still breaks into two lines.
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

// An editable drop-down box: the text can be typed or chosen from the items. True when the
// text was typed; chosen is set to the item chosen from the drop-down.
bool EditableCombo(const char* id, std::string& text, const std::vector<std::string>& items, float width,
                   int& chosen) {
    bool changed = false;
    // The index is only reported. The text is not changed by a choice, so the caller has to store
    // the chosen item itself.
    chosen = -1;
    char buffer[256];
    // The box holds at most 255 bytes. A longer text is cut in the buffer only; the caller's
    // string changes just when something is typed.
    std::snprintf(buffer, sizeof buffer, "%s", text.c_str());
    // The inner names "##text", "##open" and "##items" are the same for every combo, so the id
    // pushed here is what keeps two combos on one page apart.
    ImGui::PushID(id);
    const float button = ImGui::GetFrameHeight();
    // The arrow button is as wide as a frame is high, so text and button together fill exactly the
    // given width.
    ImGui::SetNextItemWidth(width - button);
    if (ImGui::InputText("##text", buffer, sizeof buffer)) {
        text = buffer;
        changed = true;
    }
    ImGui::SameLine(0, 0);
    if (ImGui::ArrowButton("##open", ImGuiDir_Down)) ImGui::OpenPopup("##items");
    // Equal minimum and maximum widths make the list as wide as the box. A list higher than 400
    // pixels scrolls.
    ImGui::SetNextWindowSizeConstraints(ImVec2(width, 0), ImVec2(width, 400));
    if (ImGui::BeginPopup("##items")) {
        for (size_t i = 0; i < items.size(); ++i) {
            // The index serves as id, so that items with equal labels remain separate rows.
            ImGui::PushID(static_cast<int>(i));
            // An empty item is drawn as a blank, which gives its row a label.
            const std::string label = items[i].empty() ? " " : items[i];
            if (ImGui::Selectable(label.c_str(), items[i] == text)) chosen = static_cast<int>(i);
            ImGui::PopID();
        }
        ImGui::EndPopup();
    }
    ImGui::PopID();
    return changed;
}

} // namespace

// One input event as the window received it, waiting for the frame that gives it to ImGui.
struct TQueuedInput {
    // Kind decides which of the fields below are meaningful. The others keep their defaults.
    enum TKind { iMotion, iLeave, iButton, iWheel, iKey, iText } Kind = iMotion;
    ImVec2 At;         // iMotion, iButton: pixels
    int Button = 0;    // iButton: ImGui's 0 left, 1 right, 2 middle
    bool Down = false; // iButton, iKey
    int Clicks = 0;    // iButton: 2 for the second press of a double click
    int Scancode = 0;  // iKey
    int Modifiers = 0; // iKey: SDL's modifier state after the key
    ImVec2 Wheel;      // iWheel: notches, x to the right, y up
    std::string Text;  // iText: UTF-8
};

// Everything that has to survive from one frame to the next: queued input, the models being
// edited, and which boxes are up. ImGui redraws from this each frame, so changing a flag here is
// how a box is opened or closed.
struct TDialogs::TImpl {
    std::string Config, Data;
    // Set at the end of Init. Until then events are ignored, Frame draws nothing and the
    // destructor has nothing to shut down.
    bool Started = false;
    float Scale = 1;

    // --- Input, fed from the window's events (ProcessEvent) ---
    std::deque<TQueuedInput> Input;
    ImVec2 Pointer{-FLT_MAX, -FLT_MAX}; // where ImGui sees the pointer
    bool ButtonDown[3] = {};
    bool DoubleClicked = false; // the second press of a double click went down this frame
    void ResetInput();
    void FeedInput();

    // --- What the last frame showed ---
    std::vector<std::pair<std::string, TItemRect>> Items;
    // Records the rectangle of the item submitted last, so it has to follow that item directly.
    // Another widget in between would have its own rectangle stored under this name.
    void Mark(const std::string& name) {
        const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
        Items.push_back({name, TItemRect{min.x, min.y, max.x - min.x, max.y - min.y}});
    }
    // Cleared at the start of each drawn frame and set again by the page whose tab is selected.
    std::string ShownPage;

    // --- The options dialog ---
    bool OptionsOpen = false;
    std::string OptionsFile;
    // The lines read when the dialog opened. SaveControls updates them, and the result is written
    // back to the file.
    TStringList OptionsLines;
    // Exists only while the dialog is open. CloseOptions frees it in the middle of a frame, so
    // drawing code that runs after a possible close has to test it first.
    std::unique_ptr<TOptionsModel> Options;
    std::function<void(bool)> OptionsClosed;
    // Each flag stays set until its question is answered, and while it is set the popup is opened
    // again every frame.
    bool AskRestart = false, AskAbandonOptions = false;
    bool OptionsOpening = false; // the next frame shows the first page
    std::string OptionsError;

    // --- The controls configuration ---
    bool ControlsOpen = false;
    std::string KeyFile;
    TControlsModel Controls;
    std::function<void(bool)> ControlsClosed;
    // Row of the list, or -1 when none is selected.
    int SelectedRow = -1;
    bool AskAbandonControls = false;
    std::string ControlsError;
    std::vector<std::string> ControlsNotes; // lines of the key file the bindings cannot use
    // The key capture: the function and column, and whether the keys are all up yet.
    int CaptureFunction = -1, CaptureColumn = -1;
    // A capture starts unarmed, so that the mouse button that began it is not taken as the key to
    // bind.
    bool CaptureArmed = false;
    int CapturedKey = -1;         // a key event seen while the capture was armed
    // A single request that the topmost box or dialog consumes, so one Escape closes one thing.
    bool CancelRequested = false; // Escape on a dialog
    // The file box of Load and Save.
    enum TFileBox { fbNone, fbLoad, fbSave } FileBox = fbNone;
    // The name without folder or ".keys", shared by the Load and Save boxes and kept between their
    // openings.
    char FileName[128] = "";

    void DrawOptions();
    void CloseOptions(bool applied);
    void DrawControls();
    void CloseControls(bool applied);
    void DrawCapture();
    void DrawFileBox();
    std::string ControlsNote() const;
    void OpenControls(const std::string& keyFile, const std::string& fileBoxName);
    // A message box: the text and its buttons; the chosen button's index, or -1 while it is up.
    int MessageBox(const char* id, const std::string& text, std::initializer_list<const char*> buttons);
    void LoadKeys(const std::string& file);
    // The player's folder comes first and the data folder second, the order in which LoadKeys
    // looks for a layout too.
    std::vector<std::string> LayoutFolders() const { return {Config, Data}; }
};

TDialogs::TDialogs(std::string configFolder, std::string dataFolder) : FImpl(std::make_unique<TImpl>()) {
    FImpl->Config = std::move(configFolder);
    FImpl->Data = std::move(dataFolder);
}

// Without Init there is no context to destroy. Otherwise the backends go first, because they keep
// their data in the ImGui context.
TDialogs::~TDialogs() {
    if (!FImpl->Started) return;
    ImGui_ImplOpenGL2_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
}

// Needs a current SDL window and GL context, since both are handed to the backend below. A second
// call does nothing.
void TDialogs::Init(int windowHeight) {
    if (FImpl->Started) return;
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr; // nothing is written beside the game
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    // Layouts are made for a height of 768 and never shrink below it. A window 1080 high gives
    // 1080 / 768 = 1.40625, and a font of round(15 * 1.40625) = 21 pixels.
    FImpl->Scale = std::max(1.0f, static_cast<float>(windowHeight) / 768);
    const std::string font = FImpl->Data + "/Fonts/LiberationSans-Bold.ttf";
    // With an error code, exists reports a failure as false instead of throwing. No font is added
    // then, and ImGui falls back to its built-in one.
    std::error_code ec;
    if (std::filesystem::exists(font, ec))
        io.Fonts->AddFontFromFileTTF(font.c_str(), std::round(15 * FImpl->Scale));
    ImGui::StyleColorsDark();
    ImGuiStyle& style = ImGui::GetStyle();
    // Opaque, so that a dialog over another reads clearly.
    style.Colors[ImGuiCol_WindowBg].w = 1;
    style.WindowRounding = 4;
    style.FrameRounding = 3;
    // Comes after the roundings are set, so that they are scaled as well: at a scale of 2 the
    // window rounding of 4 becomes 8.
    style.ScaleAllSizes(FImpl->Scale);
    ImGui_ImplSDL2_InitForOpenGL(SDL_GL_GetCurrentWindow(), SDL_GL_GetCurrentContext());
    ImGui_ImplOpenGL2_Init();
    FImpl->Started = true;
}

// Translates one SDL event into a TQueuedInput. Kinds the dialogs have no use for return early,
// and nothing reaches ImGui before FeedInput runs in the next frame.
void TDialogs::ProcessEvent(const void* platformEvent) {
    if (!FImpl->Started) return;
    const SDL_Event& event = *static_cast<const SDL_Event*>(platformEvent);
    TImpl& d = *FImpl;
    // Window coordinates to the drawable's pixels, in which the dialogs are laid out.
    const auto toPixels = [](Uint32 windowId, int x, int y) {
        ImVec2 at(static_cast<float>(x), static_cast<float>(y));
        // If the window is no longer known, the coordinates are passed on unscaled.
        if (SDL_Window* window = SDL_GetWindowFromID(windowId)) {
            int ww = 0, wh = 0, pw = 0, ph = 0;
            SDL_GetWindowSize(window, &ww, &wh);
            SDL_GL_GetDrawableSize(window, &pw, &ph);
            // Requiring all sizes to be positive avoids a division by zero. With a window of 800 x
            // 600 and a drawable of 1600 x 1200, the point (100, 50) becomes (200, 100).
            if (ww > 0 && wh > 0 && pw > 0 && ph > 0)
                at = ImVec2(at.x * static_cast<float>(pw) / static_cast<float>(ww),
                            at.y * static_cast<float>(ph) / static_cast<float>(wh));
        }
        return at;
    };
    TQueuedInput input;
    switch (event.type) {
    case SDL_MOUSEMOTION:
        input.Kind = TQueuedInput::iMotion;
        input.At = toPixels(event.motion.windowID, event.motion.x, event.motion.y);
        break;
    case SDL_WINDOWEVENT:
        // Of the window events only the pointer leaving matters here.
        if (event.window.event != SDL_WINDOWEVENT_LEAVE) return;
        input.Kind = TQueuedInput::iLeave;
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        // SDL's button numbers are mapped to ImGui's order. Further buttons, such as the side
        // buttons of a mouse, are dropped.
        if (event.button.button == SDL_BUTTON_LEFT)
            input.Button = 0;
        else if (event.button.button == SDL_BUTTON_RIGHT)
            input.Button = 1;
        else if (event.button.button == SDL_BUTTON_MIDDLE)
            input.Button = 2;
        else
            return;
        input.Kind = TQueuedInput::iButton;
        input.Down = event.type == SDL_MOUSEBUTTONDOWN;
        input.Clicks = event.button.clicks;
        input.At = toPixels(event.button.windowID, event.button.x, event.button.y);
        break;
    case SDL_MOUSEWHEEL: {
        input.Kind = TQueuedInput::iWheel;
        // SDL marks reversed scrolling as flipped and gives the amounts negated, so multiplying by
        // -1 restores the usual directions.
        const float flip = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
        input.Wheel =
            ImVec2(flip * static_cast<float>(event.wheel.x), flip * static_cast<float>(event.wheel.y));
        break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        // ImGui repeats held keys itself.
        if (event.key.repeat) return;
        input.Kind = TQueuedInput::iKey;
        input.Down = event.type == SDL_KEYDOWN;
        input.Scancode = event.key.keysym.scancode;
        input.Modifiers = event.key.keysym.mod;
        break;
    case SDL_TEXTINPUT:
        input.Kind = TQueuedInput::iText;
        input.Text = event.text.text;
        break;
    default:
        return;
    }
    // Input is queued only while a dialog is open; otherwise the queue would grow with no frame to
    // empty it.
    if (Active()) {
        d.Input.push_back(std::move(input));
    } else if (input.Kind == TQueuedInput::iMotion || input.Kind == TQueuedInput::iLeave) {
        // A dialog that opens knows where the pointer is.
        d.Pointer = input.Kind == TQueuedInput::iMotion ? input.At : ImVec2(-FLT_MAX, -FLT_MAX);
    }
}

// Called when a dialog opens while none was up. Pointer is deliberately left alone, because
// ProcessEvent has kept it current in the meantime.
void TDialogs::TImpl::ResetInput() {
    // Nothing held over from before the dialog: the press that opened it does not click in it.
    Input.clear();
    std::fill(std::begin(ButtonDown), std::end(ButtonDown), false);
    DoubleClicked = false;
    CancelRequested = false;
    // Before Init there is no ImGui context whose input state could be cleared.
    if (!Started) return;
    ImGuiIO& io = ImGui::GetIO();
    // A key that was down when the last dialog closed may have been released while nothing was
    // queued. Without this ImGui would still take it as held.
    std::fill(std::begin(io.KeysDown), std::end(io.KeysDown), false);
    io.KeyCtrl = io.KeyShift = io.KeyAlt = io.KeySuper = false;
}

// Moves queued events into ImGui's input state until one has to wait for the next frame. ImGui
// sees only the state at the start of a frame, so a press and its release in one frame would be
// lost. With the pointer at (0, 0), a quick click at (10, 20) takes three frames: the first moves
// the pointer, the second presses and the third releases.
void TDialogs::TImpl::FeedInput() {
    ImGuiIO& io = ImGui::GetIO();
    // The flag lasts one frame only; left standing, it would start another key capture in the next
    // frame.
    DoubleClicked = false;
    bool moved = false, keyChanged = false;
    unsigned buttonsChanged = 0;
    std::bitset<512> keysChanged;
    while (!Input.empty()) {
        const TQueuedInput& e = Input.front();
        bool wait = false;
        switch (e.Kind) {
        case TQueuedInput::iMotion:
        case TQueuedInput::iLeave:
            // A move after a press or a key waits, so that the press is taken where it was made.
            wait = buttonsChanged != 0 || keyChanged;
            // Several moves in a row collapse into the last one, as none of them has to wait for
            // another.
            if (!wait) {
                Pointer = e.Kind == TQueuedInput::iMotion ? e.At : ImVec2(-FLT_MAX, -FLT_MAX);
                moved = true;
            }
            break;
        case TQueuedInput::iButton: {
            // One bit per button, so that different buttons may change in the same frame while a
            // second change of one button waits.
            const unsigned bit = 1u << e.Button;
            if (Pointer.x != e.At.x || Pointer.y != e.At.y) {
                // The pointer goes there first; the press follows in the next frame, once the
                // item under the pointer is the hovered one.
                if (buttonsChanged == 0 && !keyChanged) {
                    // If a button or key has already changed in this frame, the pointer stays
                    // where it is, so that the earlier press is still taken at its own place.
                    Pointer = e.At;
                    moved = true;
                }
                wait = true;
            } else if (moved || (buttonsChanged & bit)) {
                // Either the pointer moved during this frame, so the item under it is not yet the
                // hovered one, or this button has already changed once and a second change would
                // hide the first.
                wait = true;
            } else {
                ButtonDown[e.Button] = e.Down;
                buttonsChanged |= bit;
                // Clicks is SDL's own count, so a double click is recognised even when slow frames
                // spread the two presses apart.
                if (e.Down && e.Button == 0 && e.Clicks >= 2) DoubleClicked = true;
            }
            break;
        }
        case TQueuedInput::iWheel:
            // Added up, so that several notches arriving between two frames all count.
            io.MouseWheelH += e.Wheel.x;
            io.MouseWheel += e.Wheel.y;
            break;
        case TQueuedInput::iKey:
            // A scancode outside 0 to 511 has no place in the key table. The event is dropped, not
            // kept waiting.
            if (e.Scancode < 0 || e.Scancode >= static_cast<int>(keysChanged.size())) break;
            // A second change of the same key waits, so that a quick tap is seen as down in one
            // frame and up in a later one.
            if (keysChanged.test(static_cast<size_t>(e.Scancode))) {
                wait = true;
                break;
            }
            io.KeysDown[e.Scancode] = e.Down;
            keysChanged.set(static_cast<size_t>(e.Scancode));
            keyChanged = true;
            // The modifiers come from the event itself, so they match the moment of this key and
            // not the moment of the frame.
            io.KeyShift = (e.Modifiers & KMOD_SHIFT) != 0;
            io.KeyCtrl = (e.Modifiers & KMOD_CTRL) != 0;
            io.KeyAlt = (e.Modifiers & KMOD_ALT) != 0;
            io.KeySuper = (e.Modifiers & KMOD_GUI) != 0;
            break;
        case TQueuedInput::iText:
            io.AddInputCharactersUTF8(e.Text.c_str());
            break;
        }
        // The waiting event stays at the front and ends the loop, so nothing behind it can
        // overtake it.
        if (wait) break;
        Input.pop_front();
    }
    // Written in every frame, even without events, because the backend's NewFrame has just put its
    // own pointer and buttons there.
    io.MousePos = Pointer;
    for (int i = 0; i < 3; ++i) io.MouseDown[i] = ButtonDown[i];
}

bool TDialogs::Active() const {
    return FImpl->OptionsOpen || FImpl->ControlsOpen;
}

// Reads the file and builds a fresh model from it, then opens the dialog; drawing begins with the
// next Frame. The callback runs once, when the dialog closes, and a failed save does not count as
// closing.
void TDialogs::ShowOptions(const std::string& optionsFile, std::vector<std::string> videoModes,
                           std::function<void(bool applied)> onClosed) {
    TImpl& d = *FImpl;
    // When another dialog is already up, its pending input and held buttons must not be thrown
    // away.
    if (!Active()) d.ResetInput();
    d.OptionsFile = optionsFile;
    d.OptionsLines.Clear();
    d.OptionsError.clear();
    std::error_code ec;
    // A missing file is no error: the lines stay empty and the model is loaded from nothing.
    if (std::filesystem::exists(optionsFile, ec)) {
        try {
            d.OptionsLines = TStringList(LoadLinesFromFile(optionsFile));
        } catch (const std::exception& e) {
            // Shown in the dialog; the controls show the defaults and Apply writes a new file.
            d.OptionsError = e.what();
        }
    }
    d.Options =
        std::make_unique<TOptionsModel>(std::move(videoModes), ListKeyboardLayouts(d.LayoutFolders()));
    d.Options->LoadControls(d.OptionsLines);
    d.OptionsClosed = std::move(onClosed);
    d.OptionsOpen = true;
    d.OptionsOpening = true;
}

// Opens the configuration on its own. For a path ending in "Custom.keys" the Load and Save boxes
// start with the name "Custom".
void TDialogs::ShowControls(const std::string& keyFile, std::function<void(bool applied)> onClosed) {
    TImpl& d = *FImpl;
    if (!Active()) d.ResetInput();
    d.OpenControls(keyFile, std::filesystem::path(keyFile).stem().string());
    d.ControlsClosed = std::move(onClosed);
}

// Shared by ShowControls and the Customize button. It does not touch ControlsClosed, so each
// caller sets the callback itself after this returns.
void TDialogs::TImpl::OpenControls(const std::string& keyFile, const std::string& fileBoxName) {
    KeyFile = keyFile;
    ControlsError.clear();
    ControlsNotes.clear();
    try {
        ControlsNotes = Controls.LoadFromFile(keyFile);
    } catch (const std::exception& e) {
        // The dialog opens all the same and shows the error in place of the notes.
        ControlsError = e.what();
    }
    // Only changes made in the dialog should make Cancel ask, so the flag starts out clear
    // whatever loading did to it.
    Controls.Modified = false;
    SelectedRow = -1;
    CaptureFunction = -1;
    FileBox = fbNone;
    std::snprintf(FileName, sizeof FileName, "%s", fileBoxName.c_str());
    ControlsOpen = true;
}

// Takes key codes directly, apart from the queued events. During a capture every key ends here, so
// none of them can also cancel a dialog.
void TDialogs::KeyDown(int code) {
    TImpl& d = *FImpl;
    if (d.ControlsOpen && d.CaptureFunction >= 0) {
        // Escape is the pause key: it cancels the capture instead of being bound.
        if (code == 27)
            d.CaptureFunction = -1;
        else if (d.CaptureArmed && d.CapturedKey == -1)
            d.CapturedKey = code;
        return;
    }
    // Escape is the Cancel (or No) of whatever is on top: a question, the file box, a dialog.
    if (code == 27) d.CancelRequested = true;
}

// Draws one frame of the open dialogs, in pixels of the given size. Without an open dialog it
// returns at once, leaving the names and rectangles of the last drawn frame in place.
void TDialogs::Frame(int width, int height) {
    if (!FImpl->Started || !Active()) return;
    ImGui_ImplOpenGL2_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    // The backend's pointer, buttons and size are replaced by the window's events and pixels.
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(static_cast<float>(width), static_cast<float>(height));
    io.DisplayFramebufferScale = ImVec2(1, 1);
    // Has to run after the backend's NewFrame, which would overwrite the pointer, and before
    // ImGui's NewFrame, which works out hovering and clicks from it.
    FImpl->FeedInput();
    ImGui::NewFrame();
    FImpl->Items.clear();
    FImpl->ShownPage.clear();
    // The controls configuration opens over the options dialog, which waits under it.
    if (FImpl->OptionsOpen) FImpl->DrawOptions();
    // Tested after the options are drawn, so a configuration opened there by Customize appears in
    // the same frame.
    if (FImpl->ControlsOpen) FImpl->DrawControls();
    ImGui::Render();
    ImGui_ImplOpenGL2_RenderDrawData(ImGui::GetDrawData());
}

// --- Message boxes ---------------------------------------------------------------------------

int TDialogs::TImpl::MessageBox(const char* id, const std::string& text,
                                std::initializer_list<const char*> buttons) {
    // The caller must have opened the popup with the same id. Otherwise nothing is drawn and the
    // result is -1.
    int chosen = -1;
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    if (ImGui::BeginPopupModal(id, nullptr,
                               ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings)) {
        ImGui::TextUnformatted(ForDisplay(text).c_str());
        ImGui::Spacing();
        int i = 0;
        for (const char* button : buttons) {
            if (i > 0) ImGui::SameLine();
            if (ImGui::Button(button, ImVec2(ImGui::GetFontSize() * 5, 0))) chosen = i;
            Mark(std::string("Message/") + button);
            ++i;
        }
        // Escape chooses the last button. With "Yes" and "No", i ends at 2 and the answer is 1,
        // No; with a lone "OK" it is 0, the same as clicking it. The request is consumed only if
        // no button was clicked.
        if (chosen < 0 && std::exchange(CancelRequested, false)) chosen = i - 1;
        if (chosen >= 0) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }
    return chosen;
}

// --- Options -------------------------------------------------------------------------------

void TDialogs::TImpl::CloseOptions(bool applied) {
    // The model is written into the lines that were read, and those go to the file. If writing
    // fails, the dialog stays open, the model is kept and the callback is not called.
    if (applied) {
        Options->SaveControls(OptionsLines);
        try {
            WriteFileAtomically(OptionsFile, OptionsLines.Text());
        } catch (const std::exception& e) {
            OptionsError = e.what();
            return; // the dialog stays up with the error
        }
    }
    OptionsOpen = false;
    Options.reset();
    if (OptionsClosed) {
        // Moved out before the call, so that the callback can open the options again and set a new
        // OptionsClosed without destroying the function that is running.
        auto closed = std::move(OptionsClosed);
        closed(applied);
    }
}

// Draws the tabs from OptionPages, each setting by its kind, then the buttons and the questions.
// Edits go straight to the model, and only CloseOptions writes them to the file.
void TDialogs::TImpl::DrawOptions() {
    const ImVec2 size(560 * Scale, 330 * Scale);
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(size, ImGuiCond_Always);
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                   ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings;
    // Customize opens the configuration from inside: the state at the start decides.
    const bool underControls = ControlsOpen;
    if (underControls) ImGui::BeginDisabled();
    ImGui::Begin("Options", nullptr, flags);
    const float labelWidth = 150 * Scale, controlWidth = 280 * Scale, indent = 16 * Scale;
    if (ImGui::BeginTabBar("pages")) {
        // ImGui keeps the tab bar's choice between openings: each opening starts on the first page.
        const bool opening = std::exchange(OptionsOpening, false);
        bool first = true;
        for (const TOptionPage& page : OptionPages()) {
            const ImGuiTabItemFlags tabFlags = opening && first ? ImGuiTabItemFlags_SetSelected : 0;
            first = false;
            const bool shown = ImGui::BeginTabItem(page.Caption, nullptr, tabFlags);
            // Comes before the test, so that the tabs of hidden pages are recorded too.
            Mark(std::string("Options/") + page.Caption);
            if (!shown) continue;
            ShownPage = page.Caption;
            ImGui::Spacing();
            const char* group = nullptr;
            for (const TOptionPlace& place : page.Places) {
                // A place whose key the model does not have is left out of the page.
                const int i = Options->IndexOfKey(place.Key);
                if (i < 0) continue;
                const TOptionRow& row = Options->Row(i);
                const TOptionValue& value = Options->Value(i);
                // A group's caption stands over its settings, which are set in a little.
                if (place.Group && (!group || std::strcmp(group, place.Group) != 0)) {
                    ImGui::AlignTextToFramePadding();
                    ImGui::TextUnformatted(place.Group);
                }
                // A setting without a group resets this to null, so the same caption would be
                // drawn again if its group resumed further down.
                group = place.Group;
                ImGui::AlignTextToFramePadding();
                if (group) ImGui::Indent(indent);
                // A checkbox carries its own label on the right. The dummy only fills the label
                // column, so that SameLine has an item to continue from.
                if (row.Kind != TOptionKind::okCheck)
                    ImGui::TextUnformatted(row.Label);
                else
                    ImGui::Dummy(ImVec2(1, 1));
                if (group) ImGui::Unindent(indent);
                ImGui::SameLine(labelWidth);
                const std::string name = std::string("Options/") + row.Key;
                switch (row.Kind) {
                case TOptionKind::okIndexCombo:
                case TOptionKind::okTextCombo: {
                    // A copy is edited, and the model hears of it only when something was typed or
                    // chosen.
                    std::string text = value.Text;
                    int chosen = -1;
                    if (EditableCombo(row.Key, text, value.Items, controlWidth, chosen))
                        Options->SetText(i, text);
                    Mark(name);
                    if (chosen >= 0) Options->Choose(i, chosen);
                    if (std::string(row.Key) == "KeyboardLayout") {
                        ImGui::SameLine();
                        const bool customize = ImGui::Button("Customize");
                        Mark("Options/Customize");
                        if (customize) {
                            // The player's "Custom.keys" starts as a copy of the chosen layout.
                            const std::string custom = Config + "/Custom.keys";
                            // When the layout already is "Custom", copying is skipped, so the
                            // player's own bindings are kept. Any other choice replaces the
                            // contents of Custom.keys.
                            if (value.Text != "Custom") {
                                std::string layout = Config + "/" + value.Text + ".keys";
                                std::error_code ec;
                                // The player's folder is preferred, and the data folder supplies
                                // the layout when it is not found there.
                                if (!std::filesystem::exists(layout, ec))
                                    layout = Data + "/" + value.Text + ".keys";
                                try {
                                    const TStringList lines(LoadLinesFromFile(layout));
                                    WriteFileAtomically(custom, lines.Text());
                                } catch (const std::exception&) {
                                    // No such layout: the configuration opens on what Custom.keys holds.
                                }
                            }
                            OpenControls(custom, "Custom");
                            TOptionsModel* options = Options.get();
                            // Applying switches this option to "Custom"; cancelling leaves the
                            // chosen layout as it was. The pointer does not own the model: it
                            // relies on the options dialog staying open, disabled, under the
                            // configuration.
                            ControlsClosed = [options, i](bool applied) {
                                if (applied) options->SetText(i, "Custom");
                            };
                        }
                    }
                    break;
                }
                case TOptionKind::okCheck: {
                    bool checked = value.Position != 0;
                    if (ImGui::Checkbox(row.Label, &checked)) Options->SetPosition(i, checked ? 1 : 0);
                    Mark(name);
                    break;
                }
                case TOptionKind::okSlider: {
                    int position = value.Position;
                    ImGui::SetNextItemWidth(controlWidth);
                    // All sliders are called "##slider", so the option's key has to tell them
                    // apart.
                    ImGui::PushID(row.Key);
                    if (ImGui::SliderInt("##slider", &position, 0, 100)) Options->SetPosition(i, position);
                    Mark(name);
                    ImGui::PopID();
                    break;
                }
                }
            }
            ImGui::EndTabItem();
        }
        ImGui::EndTabBar();
    }
    if (!OptionsError.empty()) {
        ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1, 0.35f, 0.3f, 1));
        // The text is passed as an argument, not as the format, so a percent sign in a message is
        // printed as it is.
        ImGui::TextWrapped("%s", OptionsError.c_str());
        ImGui::PopStyleColor();
    }
    const ImVec2 button(90 * Scale, 0);
    // Puts the two buttons in the lower right corner whatever the height of the page above, so
    // they stay in place when the tab changes.
    ImGui::SetCursorPos(ImVec2(size.x - 2 * button.x - 3 * ImGui::GetStyle().ItemSpacing.x,
                               size.y - ImGui::GetFrameHeight() - ImGui::GetStyle().WindowPadding.y));
    const bool apply = ImGui::Button("Apply", button);
    Mark("Options/Apply");
    if (apply) {
        // Nothing is saved yet when a restart is needed; that happens once the notice has been
        // answered.
        if (Options->NeedsRestart)
            AskRestart = true;
        else
            CloseOptions(true);
    }
    ImGui::SameLine();
    const bool cancel = ImGui::Button("Cancel", button);
    Mark("Options/Cancel");
    // Escape belongs to the options only if neither the configuration nor a question lies over
    // them. Otherwise the request is left for the one on top.
    const bool onTop = !ControlsOpen && !AskRestart && !AskAbandonOptions;
    // Options is null here if Apply has closed the dialog earlier in this frame.
    if ((cancel || (onTop && CancelRequested)) && Options) {
        CancelRequested = false;
        if (Options->Modified)
            AskAbandonOptions = true;
        else
            CloseOptions(false);
    }
    if (AskRestart) ImGui::OpenPopup("Options##restart");
    if (AskAbandonOptions) ImGui::OpenPopup("Options##abandon");
    if (MessageBox("Options##restart", RestartNotice, {"OK"}) == 0) {
        // Cleared before closing, so that a failed save returns to the dialog with its error and
        // not to the notice again.
        AskRestart = false;
        CloseOptions(true);
    }
    // Answering the restart notice may just have freed the model, and then there is nothing left
    // to abandon.
    if (Options) {
        const int answer = MessageBox("Options##abandon", AbandonQuestion, {"Yes", "No"});
        if (answer >= 0) AskAbandonOptions = false;
        if (answer == 0) CloseOptions(false);
    }
    // Reached even when the dialog was closed above, because ImGui needs an End for every Begin.
    ImGui::End();
    if (underControls) ImGui::EndDisabled();
}

// --- Controls --------------------------------------------------------------------------------

void TDialogs::TImpl::CloseControls(bool applied) {
    // Apply writes to the file the dialog was opened on, even if another layout was loaded or
    // saved under a different name since. If saving fails, the dialog stays open with the error.
    if (applied) {
        try {
            Controls.SaveToFile(KeyFile);
        } catch (const std::exception& e) {
            ControlsError = e.what();
            return;
        }
    }
    ControlsOpen = false;
    if (ControlsClosed) {
        // Moved out first, as in CloseOptions, so that the callback may open the configuration
        // again.
        auto closed = std::move(ControlsClosed);
        closed(applied);
    }
}

// Shows the prompt while a function waits for its key. A key comes from two sources: those found
// down in this frame, and the one KeyDown noted between frames.
void TDialogs::TImpl::DrawCapture() {
    if (CaptureFunction < 0) {
        if (ImGui::IsPopupOpen("##capture")) {
            // Cancelled by Escape.
            if (ImGui::BeginPopupModal("##capture", nullptr, ImGuiWindowFlags_NoTitleBar)) {
                // ImGui closes a popup only from inside it, so the box is entered once more after
                // KeyDown has ended the capture.
                ImGui::CloseCurrentPopup();
                ImGui::EndPopup();
            }
        }
        return;
    }
    ImGui::OpenPopup("##capture");
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(260 * Scale, 0));
    if (!ImGui::BeginPopupModal("##capture", nullptr,
                                ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                    ImGuiWindowFlags_NoMove))
        return;
    const auto centred = [](const char* text) {
        ImGui::SetCursorPosX((ImGui::GetWindowWidth() - ImGui::CalcTextSize(text).x) / 2);
        ImGui::TextUnformatted(text);
    };
    centred("Type key to use for");
    centred(ControlFunctionNames[static_cast<size_t>(CaptureFunction)].c_str());
    // The button of the double click is still down: the capture starts once every key is up.
    // Escape is never bound (it cancels, through KeyDown): the keys above it are looked at.
    int key = FirstKeyDown(0);
    // With Escape held, the search goes on from code 28, so another key pressed together with it
    // is still found.
    if (key == 27) key = FirstKeyDown(28);
    if (!CaptureArmed) {
        // The second test matters when Escape alone is down: key is then already -1 from the
        // search above it, yet the capture must not be armed.
        CaptureArmed = key == -1 && FirstKeyDown(0) == -1;
        // Whatever came before arming is forgotten, including a key seen in this very frame.
        CapturedKey = -1;
        key = -1;
    }
    // A key pressed and released between two frames is never found down, and only the event noted
    // by KeyDown shows it.
    if (key == -1) key = std::exchange(CapturedKey, -1);
    if (CaptureArmed && key != -1) {
        Controls.SetKey(CaptureColumn, CaptureFunction, key);
        CaptureFunction = -1;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

// Replaces the bindings with those of a named layout. It throws when the file is in neither folder
// or cannot be read, and DrawFileBox shows the message.
void TDialogs::TImpl::LoadKeys(const std::string& name) {
    std::string file = Config + "/" + name + ".keys";
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) file = Data + "/" + name + ".keys";
    if (!std::filesystem::exists(file, ec)) throw EFileError("File not found: \"" + name + ".keys\"");
    // Loading goes into a copy, so that a failure halfway leaves the current bindings and notes
    // untouched.
    TControlsModel loaded = Controls;
    std::vector<std::string> notes = loaded.LoadFromFile(file);
    const bool modified = Controls.Modified;
    Controls = loaded;
    // The flag keeps the value it had before; loading a layout neither sets nor clears it.
    Controls.Modified = modified;
    ControlsNotes = std::move(notes);
}

// One box serves both Load and Save. FileBox decides its title and its action, and setting it to
// fbNone ends it.
void TDialogs::TImpl::DrawFileBox() {
    if (FileBox == fbNone) return;
    const char* id = FileBox == fbLoad ? "Load##keys" : "Save##keys";
    ImGui::OpenPopup(id);
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(340 * Scale, 320 * Scale));
    if (!ImGui::BeginPopupModal(id, nullptr, ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove)) return;
    ImGui::TextUnformatted("Controls Configuration (*.keys)");
    ImGui::BeginChild("files", ImVec2(0, 200 * Scale), true);
    // Clicking a layout only copies its name into the field below; nothing is loaded or saved
    // until the button is pressed.
    for (const std::string& name : ListKeyboardLayouts(LayoutFolders()))
        if (ImGui::Selectable(name.c_str(), name == FileName))
            std::snprintf(FileName, sizeof FileName, "%s", name.c_str());
    ImGui::EndChild();
    ImGui::SetNextItemWidth(-1);
    ImGui::InputText("##name", FileName, sizeof FileName);
    Mark("Keys/Name");
    // A plain name: the file stays in the player's folder.
    std::string name = FileName;
    // The button is disabled for an empty name, for one with a slash such as "a/b", and for one
    // that begins with a dot.
    const bool valid = !name.empty() && name.find('/') == std::string::npos && name[0] != '.';
    if (!valid) ImGui::BeginDisabled();
    const char* action = FileBox == fbLoad ? "Load" : "Save";
    const bool ok = ImGui::Button(action, ImVec2(90 * Scale, 0));
    Mark(std::string("Keys/") + action);
    if (!valid) ImGui::EndDisabled();
    ImGui::SameLine();
    const bool cancel =
        ImGui::Button("Cancel", ImVec2(90 * Scale, 0)) || std::exchange(CancelRequested, false);
    Mark("Keys/Cancel");
    if (ok) {
        // An error from an earlier attempt would otherwise stay on the screen after this one
        // succeeds.
        ControlsError.clear();
        try {
            if (FileBox == fbLoad)
                LoadKeys(name);
            else
                Controls.SaveToFile(Config + "/" + name + ".keys");
        } catch (const std::exception& e) {
            ControlsError = e.what();
        }
    }
    // The box closes after a failure too; the message then appears in the configuration under it.
    if (ok || cancel) {
        FileBox = fbNone;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

// Draws the list of functions with their two keys, the buttons, a status text, and last the boxes
// that may lie on top.
void TDialogs::TImpl::DrawControls() {
    const ImVec2 size(620 * Scale, 560 * Scale);
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(size, ImGuiCond_Always);
    ImGui::Begin("Controls Configuration", nullptr,
                 ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
                     ImGuiWindowFlags_NoSavedSettings);
    const float buttons = 100 * Scale;
    // The list leaves room below it for the notes or the gamepad's lines.
    ImGui::BeginChild("list", ImVec2(size.x - buttons - 3 * ImGui::GetStyle().WindowPadding.x,
                                     -3.4f * ImGui::GetTextLineHeightWithSpacing()));
    const ImGuiTableFlags tableFlags = ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerV |
                                       ImGuiTableFlags_ScrollY | ImGuiTableFlags_SizingFixedFit;
    // Taken before the table begins, because the pointer's distance from this edge later tells
    // which column was clicked.
    const float tableLeft = ImGui::GetCursorScreenPos().x;
    if (ImGui::BeginTable("bindings", 3, tableFlags)) {
        const float w = ImGui::GetContentRegionAvail().x - ImGui::GetStyle().ScrollbarSize;
        // Each key column takes three tenths of the width and the function column takes the rest.
        // A width of 400 gives 120 for each key column and 160 for the function.
        const float c = std::floor(w * 3 / 10);
        // The header row stays in view while the list scrolls.
        ImGui::TableSetupScrollFreeze(0, 1);
        ImGui::TableSetupColumn("Function", ImGuiTableColumnFlags_WidthFixed, w - 2 * c);
        ImGui::TableSetupColumn("Primary Control", ImGuiTableColumnFlags_WidthFixed, c);
        ImGui::TableSetupColumn("Secondary Control", ImGuiTableColumnFlags_WidthFixed, c);
        ImGui::TableHeadersRow();
        const ImGuiIO& io = ImGui::GetIO();
        for (int f = 0; f < ControlFunctionCount; ++f) {
            ImGui::TableNextRow(ImGuiTableRowFlags_None, 22 * Scale);
            ImGui::TableSetColumnIndex(0);
            ImGui::PushID(f);
            const bool selected = SelectedRow == f;
            const std::string& function = ControlFunctionNames[static_cast<size_t>(f)];
            // The selectable spans all columns, so a click on a key cell selects the row as well.
            if (ImGui::Selectable(function.c_str(), selected, ImGuiSelectableFlags_SpanAllColumns))
                SelectedRow = f;
            Mark("Controls/" + function);
            // Only a row the pointer is on (not one under a box on top of the list) takes the
            // double click or the right click; the window's event counts the double click,
            // whatever the frame rate.
            const bool onRow = CaptureFunction < 0 && FileBox == fbNone && ImGui::IsItemHovered();
            // The hover state was read directly after the selectable; once the cells are drawn,
            // the last item would be a different one.
            const bool doubleClick = onRow && DoubleClicked, rightClick = onRow && ImGui::IsMouseClicked(1);
            for (int column = 0; column < 2; ++column) {
                ImGui::TableSetColumnIndex(column + 1);
                const int key = Controls.Bindings[column][static_cast<size_t>(f)];
                // A key with more than one use gets a red background in every cell that shows it,
                // so both sides of a conflict stand out.
                if (Controls.CountUses(key) > 1)
                    ImGui::TableSetBgColor(ImGuiTableBgTarget_CellBg, IM_COL32(200, 30, 30, 255));
                const std::string name = KeyCodeName(key);
                // Centres the name in its cell by half the space left over: in a column of 120, a
                // name 40 wide moves 40 to the right, less the cell's padding.
                ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (c - ImGui::CalcTextSize(name.c_str()).x) / 2 -
                                     ImGui::GetStyle().CellPadding.x);
                ImGui::TextUnformatted(name.c_str());
            }
            if (doubleClick || rightClick) {
                const int column = TControlsModel::ColumnAt(io.MousePos.x - tableLeft, w);
                // A negative column means the pointer is not over a key column, and then neither
                // click changes a binding.
                if (column >= 0 && doubleClick) {
                    SelectedRow = f;
                    CaptureFunction = f;
                    CaptureColumn = column;
                    // The mouse button is still down from the double click and would otherwise be
                    // bound at once.
                    CaptureArmed = false;
                    CapturedKey = -1;
                    ReportWheelDelta(0); // forget wheel movement from before
                } else if (column >= 0 && rightClick) {
                    // The clicked row, not the selected one: the cell under the pointer is cleared.
                    SelectedRow = f;
                    // Key 0 stands for an empty binding.
                    Controls.SetKey(column, f, 0);
                }
            }
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    ImGui::EndChild();
    ImGui::SameLine();
    ImGui::BeginGroup();
    const ImVec2 button(buttons, 0);
    const bool apply = ImGui::Button("Apply", button);
    Mark("Controls/Apply");
    if (apply) CloseControls(true);
    const bool cancel = ImGui::Button("Cancel", button);
    Mark("Controls/Cancel");
    // An open capture, file box or question keeps the request for itself, so Escape does not reach
    // the dialog under it.
    const bool onTop = CaptureFunction < 0 && FileBox == fbNone && !AskAbandonControls;
    if (cancel || (onTop && std::exchange(CancelRequested, false))) {
        if (Controls.Modified)
            AskAbandonControls = true;
        else
            CloseControls(false);
    }
    ImGui::Dummy(ImVec2(1, 20 * Scale));
    // Only marks the box as wanted; DrawFileBox opens it further down in this frame.
    if (ImGui::Button("Load", button)) FileBox = fbLoad;
    Mark("Controls/Load");
    if (ImGui::Button("Save", button)) FileBox = fbSave;
    Mark("Controls/Save");
    ImGui::EndGroup();
    // There is room for one text only: an error comes before the notes, and the gamepad's lines
    // appear when there is neither.
    if (!ControlsError.empty()) {
        ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1, 0.35f, 0.3f, 1));
        ImGui::TextWrapped("%s", ControlsError.c_str());
        ImGui::PopStyleColor();
    } else if (!ControlsNotes.empty()) {
        // Lines the bindings cannot use stay in the file; the rest of it is what the list shows.
        ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1, 0.85f, 0.4f, 1));
        ImGui::TextWrapped("%s", ControlsNote().c_str());
        ImGui::PopStyleColor();
    } else {
        // What a gamepad does besides the keys bound to its buttons.
        const std::string pads = GamepadNames();
        ImGui::TextDisabled("%s", (pads.empty() ? std::string("No gamepad") : "Gamepad: " + pads).c_str());
        ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
        ImGui::TextWrapped("With Joystick on: left stick steers, triggers throttle, right stick rudder, "
                           "D-pad looks, A fire, B alternate, RB afterburner, Y target aimed.");
        ImGui::PopStyleColor();
    }
    // Called before End, so the popups belong to this window and keep the same ids from frame to
    // frame.
    DrawCapture();
    DrawFileBox();
    if (AskAbandonControls) ImGui::OpenPopup("Controls##abandon");
    const int answer = MessageBox("Controls##abandon", AbandonQuestion, {"Yes", "No"});
    // Either answer ends the question. Only Yes goes on to close, and it does so without saving.
    if (answer >= 0) AskAbandonControls = false;
    if (answer == 0) CloseControls(false);
    ImGui::End();
}

// Gives what the status area shows: the error if there is one, otherwise the notes. Two notes "a"
// and "b" become "a\nb", with no line break at the end.
std::string TDialogs::TImpl::ControlsNote() const {
    if (!ControlsError.empty()) return ControlsError;
    std::string text;
    for (const std::string& note : ControlsNotes) text += (text.empty() ? "" : "\n") + note;
    return text;
}

// --- What the last frame showed ----------------------------------------------------------------

bool TDialogs::ItemRect(const std::string& name, TItemRect& rect) const {
    // Searches the items recorded in the last drawn frame and takes the first with this name. When
    // none matches, rect is left unchanged.
    for (const auto& [item, r] : FImpl->Items)
        if (item == name) {
            rect = r;
            return true;
        }
    return false;
}

// Empty while the options are closed, since the name of the last page shown would otherwise
// linger.
std::string TDialogs::OptionsPage() const {
    return FImpl->OptionsOpen ? FImpl->ShownPage : std::string();
}

int TDialogs::SelectedControl() const {
    return FImpl->ControlsOpen ? FImpl->SelectedRow : -1;
}

// The function waiting for a key, or -1 when no capture is running or the configuration is closed.
int TDialogs::CapturingFunction() const {
    return FImpl->ControlsOpen ? FImpl->CaptureFunction : -1;
}

std::string TDialogs::ControlsNote() const {
    return FImpl->ControlsOpen ? FImpl->ControlsNote() : std::string();
}
