#pragma once
// The game's dialogs, drawn with Dear ImGui over the scene while the frames go on: the options
// dialog on an options file, the controls configuration on a key file with its key capture,
// and their message and file boxes. One dialog is up at a time; the window gives it the mouse
// and keyboard meanwhile, as events: the dialogs take them in order, however slow the frames
// (see ProcessEvent).

#include "core/PropertyText.h"
#include "frontend/ControlsModel.h"
#include "frontend/OptionsModel.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class TDialogs {
public:
    // configFolder: where the player's key files are written; dataFolder: the game's data
    // (fonts, shipped key files).
    TDialogs(std::string configFolder, std::string dataFolder);
    ~TDialogs();
    TDialogs(const TDialogs&) = delete;
    TDialogs& operator=(const TDialogs&) = delete;

    // Starts ImGui on the current window and GL context; the font's size follows the window's
    // height. Call once, after the window exists.
    void Init(int windowHeight);
    // Every platform event (an SDL_Event), in the order received. While a dialog is up its
    // pointer moves, buttons, wheel, keys and text reach ImGui in that order, at most one change
    // of each button and key per frame, and a button only once ImGui has seen the pointer where
    // it went down for a frame: so a press and release between two frames is one click, and a
    // click lands on what is under the pointer when it is made.
    void ProcessEvent(const void* platformEvent);

    // Whether a dialog is up (the window's keys and the menus' mouse wait meanwhile).
    bool Active() const;

    // Opens the options dialog on the file (its lines, or the defaults when it does not exist).
    // onClosed(applied) is called once it closes; on Apply the file has been written.
    // videoModes: the video mode box's items.
    void ShowOptions(const std::string& optionsFile, std::vector<std::string> videoModes,
                     std::function<void(bool applied)> onClosed);
    // Opens the controls configuration on a key file; onClosed(applied) as above.
    void ShowControls(const std::string& keyFile, std::function<void(bool applied)> onClosed);

    // A key or mouse button went down (virtual-key code): taken by the key capture when it
    // waits for one, Escape cancels the dialog on top otherwise. Events are not lost between
    // slow frames as polled states can be.
    void KeyDown(int code);

    // Draws the dialog that is up over the frame (viewport in pixels).
    void Frame(int width, int height);

    // What the last frame showed, for tests and scripted runs.
    struct TItemRect {
        float X = 0, Y = 0, Width = 0, Height = 0; // pixels, from the top-left corner
    };
    // Where the last frame drew the named item: "Options/" with a page's caption (its tab) or a
    // setting's key, "Options/Apply", "Options/Cancel", "Options/Customize"; "Controls/" with a
    // function's name (its row), "Controls/Apply", "Controls/Cancel", "Controls/Load",
    // "Controls/Save"; "Keys/Name", "Keys/Load", "Keys/Save", "Keys/Cancel" in the file box;
    // "Message/" with a button of a message box. False when it was not drawn.
    bool ItemRect(const std::string& name, TItemRect& rect) const;
    // The options page shown ("" with no options dialog); the controls' selected row and the
    // function whose key the capture waits for (-1 for none); the text shown under the list.
    std::string OptionsPage() const;
    int SelectedControl() const;
    int CapturingFunction() const;
    std::string ControlsNote() const;

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};
