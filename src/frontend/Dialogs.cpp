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
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <utility>

namespace {

const char* const RestartNotice = "Some of you changes will only be applied\r\nafter restarting the game.";
const char* const AbandonQuestion = "Abandon changes?";

// ImGui draws a carriage return as a glyph: the message's line break as ImGui wants it.
std::string ForDisplay(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

// An editable drop-down box: the text can be typed or chosen from the items. True when the
// text was typed; chosen is set to the item chosen from the drop-down.
bool EditableCombo(const char* id, std::string& text, const std::vector<std::string>& items, float width,
                   int& chosen) {
    bool changed = false;
    chosen = -1;
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, "%s", text.c_str());
    ImGui::PushID(id);
    const float button = ImGui::GetFrameHeight();
    ImGui::SetNextItemWidth(width - button);
    if (ImGui::InputText("##text", buffer, sizeof buffer)) {
        text = buffer;
        changed = true;
    }
    ImGui::SameLine(0, 0);
    if (ImGui::ArrowButton("##open", ImGuiDir_Down)) ImGui::OpenPopup("##items");
    ImGui::SetNextWindowSizeConstraints(ImVec2(width, 0), ImVec2(width, 400));
    if (ImGui::BeginPopup("##items")) {
        for (size_t i = 0; i < items.size(); ++i) {
            ImGui::PushID(static_cast<int>(i));
            const std::string label = items[i].empty() ? " " : items[i];
            if (ImGui::Selectable(label.c_str(), items[i] == text)) chosen = static_cast<int>(i);
            ImGui::PopID();
        }
        ImGui::EndPopup();
    }
    ImGui::PopID();
    return changed;
}

// A message box: the text and its buttons; the chosen button's index, or -1 while it is up.
int MessageBox(const char* id, const std::string& text, std::initializer_list<const char*> buttons) {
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
            ++i;
        }
        if (chosen >= 0) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }
    return chosen;
}

} // namespace

struct TDialogs::TImpl {
    std::string Config, Data;
    bool Started = false;
    float Scale = 1;

    // --- The options dialog ---
    bool OptionsOpen = false;
    std::string OptionsFile;
    TStringList OptionsLines;
    std::unique_ptr<TOptionsModel> Options;
    std::function<void(bool)> OptionsClosed;
    bool AskRestart = false, AskAbandonOptions = false;
    std::string OptionsError;

    // --- The controls configuration ---
    bool ControlsOpen = false;
    std::string KeyFile;
    TControlsModel Controls;
    std::function<void(bool)> ControlsClosed;
    int SelectedRow = -1;
    bool AskAbandonControls = false;
    std::string ControlsError;
    // The key capture: the function and column, and whether the keys are all up yet.
    int CaptureFunction = -1, CaptureColumn = -1;
    bool CaptureArmed = false;
    int CapturedKey = -1;         // a key event seen while the capture was armed
    bool CancelRequested = false; // Escape on a dialog
    // A double click (SDL counts the clicks, whatever the frame rate) or a right click on the
    // list since the last frame, in window pixels; handled where the rows are known.
    enum TClick { clNone, clDouble, clRight } PendingClick = clNone;
    float ClickX = 0, ClickY = 0;
    // The file box of Load and Save.
    enum TFileBox { fbNone, fbLoad, fbSave } FileBox = fbNone;
    char FileName[128] = "";

    void DrawOptions();
    void CloseOptions(bool applied);
    void DrawControls();
    void CloseControls(bool applied);
    void DrawCapture();
    void DrawFileBox();
    std::vector<std::string> LayoutFolders() const { return {Config, Data}; }
};

TDialogs::TDialogs(std::string configFolder, std::string dataFolder) : FImpl(std::make_unique<TImpl>()) {
    FImpl->Config = std::move(configFolder);
    FImpl->Data = std::move(dataFolder);
}

TDialogs::~TDialogs() {
    if (!FImpl->Started) return;
    ImGui_ImplOpenGL2_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
}

void TDialogs::Init(int windowHeight) {
    if (FImpl->Started) return;
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr; // nothing is written beside the game
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    FImpl->Scale = std::max(1.0f, static_cast<float>(windowHeight) / 768);
    const std::string font = FImpl->Data + "/Fonts/LiberationSans-Bold.ttf";
    std::error_code ec;
    if (std::filesystem::exists(font, ec))
        io.Fonts->AddFontFromFileTTF(font.c_str(), std::round(15 * FImpl->Scale));
    ImGui::StyleColorsDark();
    ImGuiStyle& style = ImGui::GetStyle();
    // Opaque, so that a dialog over another reads clearly.
    style.Colors[ImGuiCol_WindowBg].w = 1;
    style.WindowRounding = 4;
    style.FrameRounding = 3;
    style.ScaleAllSizes(FImpl->Scale);
    ImGui_ImplSDL2_InitForOpenGL(SDL_GL_GetCurrentWindow(), SDL_GL_GetCurrentContext());
    ImGui_ImplOpenGL2_Init();
    FImpl->Started = true;
}

void TDialogs::ProcessEvent(const void* platformEvent) {
    if (!FImpl->Started) return;
    const SDL_Event& event = *static_cast<const SDL_Event*>(platformEvent);
    ImGui_ImplSDL2_ProcessEvent(&event);
    if (event.type == SDL_MOUSEBUTTONDOWN && FImpl->ControlsOpen) {
        if (event.button.button == SDL_BUTTON_LEFT && event.button.clicks == 2)
            FImpl->PendingClick = TImpl::clDouble;
        else if (event.button.button == SDL_BUTTON_RIGHT)
            FImpl->PendingClick = TImpl::clRight;
        else
            return;
        FImpl->ClickX = static_cast<float>(event.button.x);
        FImpl->ClickY = static_cast<float>(event.button.y);
    }
}

bool TDialogs::Active() const {
    return FImpl->OptionsOpen || FImpl->ControlsOpen;
}

void TDialogs::ShowOptions(const std::string& optionsFile, std::vector<std::string> videoModes,
                           std::function<void(bool applied)> onClosed) {
    TImpl& d = *FImpl;
    d.OptionsFile = optionsFile;
    d.OptionsLines.Clear();
    d.OptionsError.clear();
    std::error_code ec;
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
}

void TDialogs::ShowControls(const std::string& keyFile, std::function<void(bool applied)> onClosed) {
    TImpl& d = *FImpl;
    d.KeyFile = keyFile;
    d.ControlsError.clear();
    try {
        d.Controls.LoadFromFile(keyFile);
    } catch (const std::exception& e) {
        d.ControlsError = e.what();
    }
    d.Controls.Modified = false;
    d.SelectedRow = -1;
    d.CaptureFunction = -1;
    d.FileBox = TImpl::fbNone;
    std::snprintf(d.FileName, sizeof d.FileName, "%s",
                  std::filesystem::path(keyFile).stem().string().c_str());
    d.ControlsClosed = std::move(onClosed);
    d.ControlsOpen = true;
}

void TDialogs::KeyDown(int code) {
    TImpl& d = *FImpl;
    if (d.ControlsOpen && d.CaptureFunction >= 0) {
        if (d.CaptureArmed && d.CapturedKey == -1) d.CapturedKey = code;
        return;
    }
    // Escape closes a file box or a question first, as their No or Cancel.
    if (code != 27 || d.FileBox != TImpl::fbNone || d.AskAbandonControls || d.AskAbandonOptions ||
        d.AskRestart)
        return;
    d.CancelRequested = true;
}

void TDialogs::Frame(int width, int height) {
    if (!FImpl->Started || !Active()) return;
    ImGui_ImplOpenGL2_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
    ImGui::GetIO().DisplaySize = ImVec2(static_cast<float>(width), static_cast<float>(height));
    // The controls configuration opens over the options dialog, which waits under it.
    if (FImpl->OptionsOpen) FImpl->DrawOptions();
    if (FImpl->ControlsOpen) FImpl->DrawControls();
    ImGui::Render();
    ImGui_ImplOpenGL2_RenderDrawData(ImGui::GetDrawData());
}

// --- Options -------------------------------------------------------------------------------

void TDialogs::TImpl::CloseOptions(bool applied) {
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
        auto closed = std::move(OptionsClosed);
        closed(applied);
    }
}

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
    const float labelWidth = 150 * Scale, controlWidth = 280 * Scale;
    if (ImGui::BeginTabBar("pages")) {
        std::vector<std::string> pages;
        for (int i = 0; i < Options->Count(); ++i)
            if (std::find(pages.begin(), pages.end(), Options->Row(i).Page) == pages.end())
                pages.push_back(Options->Row(i).Page);
        for (const std::string& page : pages) {
            if (!ImGui::BeginTabItem(page.c_str())) continue;
            ImGui::Spacing();
            for (int i = 0; i < Options->Count(); ++i) {
                const TOptionRow& row = Options->Row(i);
                if (page != row.Page) continue;
                const TOptionValue& value = Options->Value(i);
                ImGui::AlignTextToFramePadding();
                if (row.Kind != TOptionKind::okCheck) {
                    ImGui::TextUnformatted(row.Label);
                    ImGui::SameLine(labelWidth);
                } else {
                    ImGui::Dummy(ImVec2(1, 1));
                    ImGui::SameLine(labelWidth);
                }
                switch (row.Kind) {
                case TOptionKind::okIndexCombo:
                case TOptionKind::okTextCombo: {
                    std::string text = value.Text;
                    int chosen = -1;
                    if (EditableCombo(row.Key, text, value.Items, controlWidth, chosen))
                        Options->SetText(i, text);
                    if (chosen >= 0) Options->Choose(i, chosen);
                    if (std::string(row.Key) == "KeyboardLayout") {
                        ImGui::SameLine();
                        if (ImGui::Button("Customize")) {
                            // The player's "Custom.keys" starts as a copy of the chosen layout.
                            const std::string custom = Config + "/Custom.keys";
                            if (value.Text != "Custom") {
                                std::string layout = Config + "/" + value.Text + ".keys";
                                std::error_code ec;
                                if (!std::filesystem::exists(layout, ec))
                                    layout = Data + "/" + value.Text + ".keys";
                                try {
                                    const TStringList lines(LoadLinesFromFile(layout));
                                    WriteFileAtomically(custom, lines.Text());
                                } catch (const std::exception&) {
                                    // No such layout: the configuration opens on what Custom.keys holds.
                                }
                            }
                            TOptionsModel* options = Options.get();
                            const int row = i;
                            ControlsClosed = [options, row](bool applied) {
                                if (applied) options->SetText(row, "Custom");
                            };
                            const auto closed = ControlsClosed;
                            KeyFile = custom;
                            ControlsError.clear();
                            try {
                                Controls.LoadFromFile(custom);
                            } catch (const std::exception& e) {
                                ControlsError = e.what();
                            }
                            Controls.Modified = false;
                            SelectedRow = -1;
                            CaptureFunction = -1;
                            FileBox = fbNone;
                            std::snprintf(FileName, sizeof FileName, "Custom");
                            ControlsClosed = closed;
                            ControlsOpen = true;
                        }
                    }
                    break;
                }
                case TOptionKind::okCheck: {
                    bool checked = value.Position != 0;
                    if (ImGui::Checkbox(row.Label, &checked)) Options->SetPosition(i, checked ? 1 : 0);
                    break;
                }
                case TOptionKind::okSlider: {
                    int position = value.Position;
                    ImGui::SetNextItemWidth(controlWidth);
                    ImGui::PushID(row.Key);
                    if (ImGui::SliderInt("##slider", &position, 0, 100)) Options->SetPosition(i, position);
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
        ImGui::TextWrapped("%s", OptionsError.c_str());
        ImGui::PopStyleColor();
    }
    const ImVec2 button(90 * Scale, 0);
    ImGui::SetCursorPos(ImVec2(size.x - 2 * button.x - 3 * ImGui::GetStyle().ItemSpacing.x,
                               size.y - ImGui::GetFrameHeight() - ImGui::GetStyle().WindowPadding.y));
    if (ImGui::Button("Apply", button)) {
        if (Options->NeedsRestart)
            AskRestart = true;
        else
            CloseOptions(true);
    }
    ImGui::SameLine();
    if ((ImGui::Button("Cancel", button) || (!ControlsOpen && CancelRequested)) && Options) {
        CancelRequested = false;
        if (Options->Modified)
            AskAbandonOptions = true;
        else
            CloseOptions(false);
    }
    if (AskRestart) ImGui::OpenPopup("Options##restart");
    if (AskAbandonOptions) ImGui::OpenPopup("Options##abandon");
    if (MessageBox("Options##restart", RestartNotice, {"OK"}) == 0) {
        AskRestart = false;
        CloseOptions(true);
    }
    if (Options) {
        const int answer = MessageBox("Options##abandon", AbandonQuestion, {"Yes", "No"});
        if (answer >= 0) AskAbandonOptions = false;
        if (answer == 0) CloseOptions(false);
    }
    ImGui::End();
    if (underControls) ImGui::EndDisabled();
}

// --- Controls --------------------------------------------------------------------------------

void TDialogs::TImpl::CloseControls(bool applied) {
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
        auto closed = std::move(ControlsClosed);
        closed(applied);
    }
}

void TDialogs::TImpl::DrawCapture() {
    if (CaptureFunction < 0) return;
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
    int key = FirstKeyDown(0);
    if (!CaptureArmed) {
        CaptureArmed = key == -1;
        CapturedKey = -1;
        key = -1;
    }
    if (key == -1) key = std::exchange(CapturedKey, -1);
    if (CaptureArmed && key != -1) {
        Controls.SetKey(CaptureColumn, CaptureFunction, key);
        CaptureFunction = -1;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

void TDialogs::TImpl::DrawFileBox() {
    if (FileBox == fbNone) return;
    const char* id = FileBox == fbLoad ? "Load##keys" : "Save##keys";
    ImGui::OpenPopup(id);
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(340 * Scale, 320 * Scale));
    if (!ImGui::BeginPopupModal(id, nullptr, ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove)) return;
    ImGui::TextUnformatted("Controls Configuration (*.keys)");
    ImGui::BeginChild("files", ImVec2(0, 200 * Scale), true);
    for (const std::string& name : ListKeyboardLayouts(LayoutFolders()))
        if (ImGui::Selectable(name.c_str(), name == FileName))
            std::snprintf(FileName, sizeof FileName, "%s", name.c_str());
    ImGui::EndChild();
    ImGui::SetNextItemWidth(-1);
    ImGui::InputText("##name", FileName, sizeof FileName);
    // A plain name: the file stays in the player's folder.
    std::string name = FileName;
    const bool valid = !name.empty() && name.find('/') == std::string::npos && name[0] != '.';
    if (!valid) ImGui::BeginDisabled();
    const bool ok = ImGui::Button(FileBox == fbLoad ? "Load" : "Save", ImVec2(90 * Scale, 0));
    if (!valid) ImGui::EndDisabled();
    ImGui::SameLine();
    const bool cancel = ImGui::Button("Cancel", ImVec2(90 * Scale, 0));
    if (ok) {
        ControlsError.clear();
        try {
            if (FileBox == fbLoad) {
                std::string file = Config + "/" + name + ".keys";
                std::error_code ec;
                if (!std::filesystem::exists(file, ec)) file = Data + "/" + name + ".keys";
                if (!std::filesystem::exists(file, ec))
                    throw EFileError("File not found: \"" + name + ".keys\"");
                TControlsModel loaded = Controls;
                loaded.LoadFromFile(file);
                const bool modified = Controls.Modified;
                Controls = loaded;
                Controls.Modified = modified;
            } else {
                Controls.SaveToFile(Config + "/" + name + ".keys");
            }
        } catch (const std::exception& e) {
            ControlsError = e.what();
        }
    }
    if (ok || cancel) {
        FileBox = fbNone;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

void TDialogs::TImpl::DrawControls() {
    const ImVec2 size(620 * Scale, 560 * Scale);
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(size, ImGuiCond_Always);
    ImGui::Begin("Controls Configuration", nullptr,
                 ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
                     ImGuiWindowFlags_NoSavedSettings);
    const float buttons = 100 * Scale;
    // The list leaves room below it for a file's error.
    ImGui::BeginChild("list", ImVec2(size.x - buttons - 3 * ImGui::GetStyle().WindowPadding.x,
                                     -2.2f * ImGui::GetTextLineHeightWithSpacing()));
    const ImGuiTableFlags tableFlags = ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerV |
                                       ImGuiTableFlags_ScrollY | ImGuiTableFlags_SizingFixedFit;
    const float tableLeft = ImGui::GetCursorScreenPos().x;
    if (ImGui::BeginTable("bindings", 3, tableFlags)) {
        const float w = ImGui::GetContentRegionAvail().x - ImGui::GetStyle().ScrollbarSize;
        const float c = std::floor(w * 3 / 10);
        ImGui::TableSetupScrollFreeze(0, 1);
        ImGui::TableSetupColumn("Function", ImGuiTableColumnFlags_WidthFixed, w - 2 * c);
        ImGui::TableSetupColumn("Primary Control", ImGuiTableColumnFlags_WidthFixed, c);
        ImGui::TableSetupColumn("Secondary Control", ImGuiTableColumnFlags_WidthFixed, c);
        ImGui::TableHeadersRow();
        // The visible part of the list: a click elsewhere is on no row.
        const float listTop = ImGui::GetWindowPos().y + ImGui::GetFrameHeight(),
                    listBottom = ImGui::GetWindowPos().y + ImGui::GetWindowHeight();
        const TClick click =
            CaptureFunction < 0 && FileBox == fbNone ? std::exchange(PendingClick, clNone) : clNone;
        for (int f = 0; f < ControlFunctionCount; ++f) {
            ImGui::TableNextRow(ImGuiTableRowFlags_None, 22 * Scale);
            ImGui::TableSetColumnIndex(0);
            ImGui::PushID(f);
            const bool selected = SelectedRow == f;
            if (ImGui::Selectable(ControlFunctionNames[static_cast<size_t>(f)].c_str(), selected,
                                  ImGuiSelectableFlags_SpanAllColumns))
                SelectedRow = f;
            const float rowTop = ImGui::GetItemRectMin().y, rowBottom = ImGui::GetItemRectMax().y;
            const bool onRow = click != clNone && ClickY >= std::max(rowTop, listTop) &&
                               ClickY < std::min(rowBottom + ImGui::GetStyle().ItemSpacing.y, listBottom);
            for (int column = 0; column < 2; ++column) {
                ImGui::TableSetColumnIndex(column + 1);
                const int key = Controls.Bindings[column][static_cast<size_t>(f)];
                if (Controls.CountUses(key) > 1)
                    ImGui::TableSetBgColor(ImGuiTableBgTarget_CellBg, IM_COL32(200, 30, 30, 255));
                const std::string name = KeyCodeName(key);
                ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (c - ImGui::CalcTextSize(name.c_str()).x) / 2 -
                                     ImGui::GetStyle().CellPadding.x);
                ImGui::TextUnformatted(name.c_str());
            }
            if (onRow) {
                const int column = TControlsModel::ColumnAt(ClickX - tableLeft, w);
                if (column >= 0 && click == clDouble) {
                    SelectedRow = f;
                    CaptureFunction = f;
                    CaptureColumn = column;
                    CaptureArmed = false;
                    ReportWheelDelta(0); // forget wheel movement from before
                } else if (column >= 0 && click == clRight) {
                    SelectedRow = f;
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
    if (ImGui::Button("Apply", button)) CloseControls(true);
    if (ImGui::Button("Cancel", button) ||
        (CaptureFunction < 0 && FileBox == fbNone &&
         ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false))) {
        if (Controls.Modified)
            AskAbandonControls = true;
        else
            CloseControls(false);
    }
    ImGui::Dummy(ImVec2(1, 20 * Scale));
    if (ImGui::Button("Load", button)) FileBox = fbLoad;
    if (ImGui::Button("Save", button)) FileBox = fbSave;
    ImGui::EndGroup();
    if (!ControlsError.empty()) {
        ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1, 0.35f, 0.3f, 1));
        ImGui::TextWrapped("%s", ControlsError.c_str());
        ImGui::PopStyleColor();
    } else {
        // What a gamepad does besides the keys bound to its buttons.
        const std::string pads = GamepadNames();
        ImGui::TextDisabled("%s", (pads.empty() ? std::string("No gamepad") : "Gamepad: " + pads).c_str());
        ImGui::TextDisabled(
            "With Joystick on: left stick steers, triggers throttle, right stick rudder, D-pad "
            "looks, A fire, B alternate, RB afterburner, Y target aimed.");
    }
    DrawCapture();
    DrawFileBox();
    if (AskAbandonControls) ImGui::OpenPopup("Controls##abandon");
    const int answer = MessageBox("Controls##abandon", AbandonQuestion, {"Yes", "No"});
    if (answer >= 0) AskAbandonControls = false;
    if (answer == 0) CloseControls(false);
    ImGui::End();
}
