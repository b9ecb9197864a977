/*
 * Drives the main, game-over and abort menus drawn over the world, and decides what follows when a
 * mission ends. Keys and mouse clicks end in Choose, which hands the selection to the handler of
 * its menu; that handler starts missions, opens the options or closes the window through the host.
 * Visible is the master switch: while it is false no menu is drawn or takes input, whatever the
 * menus' own flags say. The host is expected to call Update with the time, for the delayed
 * announcements, and AfterSteps once the world has advanced. The remaining code wraps text and
 * places hints and notices below the visible menus.
 */
#include "frontend/MainMenus.h"

#include "core/PropertyText.h"
#include "engine/canvas/BitmapFont.h"
#include "world/DVViewerCam.h"
#include "world/DravexEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>

namespace {

// ShowMainMenu enables entries 0 and 1 by index while GameMenuEnter compares the texts, so a
// reordering or rewording must be carried through to both.
const std::vector<std::string> MainMenuItems = {"Instant Action", "Enter Tournament", "Tutorial", "Options",
                                                "Exit Game"};
const std::vector<std::string> InstantActionItems = {"Back", "1 vs 1", "1 vs 1 Furball", "1 vs 1 Firestorm",
                                                     "Endurance"};

// The match entries of the sub-menu: their mission, and whether they are announced.
struct TMatchEntry {
    // Has to equal an entry of InstantActionItems letter for letter, since GameMenuEnter finds the
    // match by this text. It is also the phrase spoken for announced matches.
    const char* Text;
    const char* Mission;
    bool Announced;
};
const TMatchEntry MatchEntries[] = {
    {"1 vs 1", "1vs1.mis", true},
    {"1 vs 1 Furball", "1vs1-Furball.mis", true},
    {"1 vs 1 Firestorm", "1vs1-Firestorm.mis", true},
    {"Endurance", "Endurance.mis", false},
};

constexpr double VoiceDelay = 0.35; // seconds the selection rests before it is announced

// Gives the menus their common look. Positions are in the menu's logical coordinates, where Y 384
// is half of the 768 height. The menu keeps the font's address, so the font has to outlive it.
void SetupMenu(TGLGameMenu& menu, TGLWindowsBitmapFont& font, TGLMaterialLibrary* materials, float x,
               int spacing, int titleWidth) {
    menu.MaterialLibrary = materials;
    menu.MenuScale = TGLGameMenuScale::gms1024x768;
    menu.MarginHorz = 32;
    menu.MarginVert = 32;
    menu.Font = &font;
    menu.SetTitleHeight(128);
    menu.SetTitleWidth(titleWidth);
    menu.BackColor = {0, 0, 0, 0.5f};
    menu.X = x;
    menu.Y = 384;
    menu.Spacing = spacing;
}

} // namespace

// Adds blanks one at a time until the whole line is wider than 800 pixels, so the values end at
// about the same right edge. With 10 pixels per character, "Kills" and "12" get 74 blanks: 81
// characters make 810, while 80 make exactly 800 and do not yet pass.
std::string PadScoreLine(const std::string& label, const std::string& value, TGLWindowsBitmapFont& font) {
    std::string blanks = " ";
    // A font without widths would never get there; 400 blanks are far beyond 800 pixels.
    for (; blanks.size() < 400; blanks += ' ')
        if (font.TextWidth(label + blanks + value) > 800) break;
    return label + blanks + value;
}

// Breaks text at blanks and line feeds into lines no wider than width, as far as single characters
// allow. Empty words are kept, so a run of blanks survives within a line. The width must not be
// negative: even an empty word would then not fit and the cutting loop would not end.
std::vector<std::string> WrapText(const std::string& text, TGLWindowsBitmapFont& font, float width) {
    std::vector<std::string> lines;
    auto fits = [&](const std::string& s) { return static_cast<float>(font.TextWidth(s)) <= width; };
    std::string line;
    bool open = false; // a line has begun (it may hold only blanks)
    auto addWord = [&](std::string word) {
        const std::string joined = open ? line + " " + word : word;
        if (fits(joined)) {
            line = joined;
            open = true;
            return;
        }
        if (open) lines.push_back(line);
        // A word too wide alone is cut at the last character that fits (at least one, and
        // never inside a UTF-8 sequence).
        while (!fits(word)) {
            // At 10 pixels per character and a width of 45, "ABCDEFGHIJ" is cut into "ABCD" and
            // "EFGH"; "IJ" stays as the open line that the next word may join. Taking at least one
            // character guarantees progress.
            size_t cut = 1;
            while (cut < word.size() && fits(word.substr(0, cut + 1))) ++cut;
            while (cut > 1 && cut < word.size() && (static_cast<unsigned char>(word[cut]) & 0xC0) == 0x80)
                --cut;
            lines.push_back(word.substr(0, cut));
            word.erase(0, cut);
        }
        line = word;
        open = true;
    };
    size_t start = 0;
    while (start <= text.size()) {
        const size_t end = std::min(text.find_first_of(" \n", start), text.size());
        addWord(text.substr(start, end - start));
        if (end < text.size() && text[end] == '\n') {
            // An explicit line feed ends the line even when it is empty, so "a\n\nb" gives three
            // lines, the middle one blank.
            lines.push_back(line);
            line.clear();
            open = false;
        }
        start = end + 1;
    }
    // An empty remainder adds no line: empty text gives an empty list, and a final line feed
    // leaves no blank line behind.
    if (open && !line.empty()) lines.push_back(line);
    return lines;
}

TMainMenus::TMainMenus(TDravexEngine& world, TMenuHost& host, TGLWindowsBitmapFont& font,
                       TGLMaterialLibrary* materials)
    : FWorld(world), FHost(host), FFont(font) {
    SetupMenu(GameMenu, font, materials, 700, 20, 512);
    GameMenu.TitleMaterialName = "Title";
    GameMenu.OnSelectedChanged = [this] { GameMenuSelectedChanged(); };
    SetupMenu(GameOverMenu, font, materials, 512, 4, 600);
    // The texts of this menu and the abort menu are disabled items, so this colour is the one
    // their headings and scores appear in.
    GameOverMenu.DisabledColor = {1, 1, 0.1f, 1};
    GameOverMenu.Visible = false;
    SetupMenu(AbortGameMenu, font, materials, 512, 4, 600);
    AbortGameMenu.TitleMaterialName = "Title";
    AbortGameMenu.DisabledColor = {1, 1, 0.1f, 1};
    AbortGameMenu.Visible = false;
    // The positions matter: PrepareAbortMenu disables 0 and 1 and selects 2, and Escape in KeyDown
    // selects 3.
    AbortGameMenu.SetItems({"Abort?", "", "Yes", "No"});
}

// Instant Action stays locked until the tutorial is passed, and Enter Tournament is locked here in
// every case. Visible is set last, so when the menus were hidden the selection made here causes no
// click and no announcement.
void TMainMenus::ShowMainMenu() {
    GameMenu.SetItems(MainMenuItems);
    GameMenu.SetEnabled(0, FWorld.Settings().TutorialPassed);
    GameMenu.SetEnabled(1, false);
    GameMenu.SetSelected(-1);
    GameMenu.SelectNext();
    GameMenu.Visible = true;
    Visible = true;
}

void TMainMenus::PrepareAbortMenu() {
    AbortGameMenu.SetEnabled(0, false);
    AbortGameMenu.SetEnabled(1, false);
    AbortGameMenu.SetSelected(2);
}

void TMainMenus::MissionStarting() {
    // A negative time means nothing is waiting, so an item chosen just before is not read out into
    // the mission.
    FVoiceDue = -1;
    Visible = false;
    GameMenu.Visible = false;
}

void TMainMenus::SayMenu(const std::string& phrase) {
    try {
        FWorld.Sound().Say("GameMenu", phrase);
    } catch (const std::exception& e) {
        // A missing voice set costs the announcement, not the menu.
        std::fprintf(stderr, "error: %s\n", e.what());
    }
}

// Builds the result as menu items of which only the last, "Ok", can be chosen. With three score
// lines there are 12 items: 0 to 10 are disabled and 11 is selected.
void TMainMenus::ShowMatchResult() {
    GameOverMenu.ClearItems();
    GameOverMenu.AddItem("");
    switch (FWorld.Scoreboard().MatchResult) {
    case 1:
        GameOverMenu.TitleMaterialName = "Victory";
        GameOverMenu.AddItem("You have won the match...");
        SayMenu("You have won the match");
        FWorld.Sound().PlayMusic("Simplicity_Wendrove.wav", true);
        break;
    case 2:
        GameOverMenu.TitleMaterialName = "Defeat";
        GameOverMenu.AddItem("You have lost the match...");
        SayMenu("You have lost the match");
        FWorld.Sound().PlayMusic("Unforsaken_Wendrove.wav", true);
        break;
    // Any result other than 1 or 2 counts as a tie, which has no spoken phrase and shares the
    // music of a defeat.
    default:
        GameOverMenu.TitleMaterialName = "Title";
        GameOverMenu.AddItem("Match was tied");
        FWorld.Sound().PlayMusic("Unforsaken_Wendrove.wav", true);
        break;
    }
    // Holds place at index 2 for the rating text, which SetItem puts there at the end. Adding or
    // removing an item above it would shift that index.
    GameOverMenu.AddItem("Rating");
    GameOverMenu.AddItem("");
    const TDVScoreSummary summary = FWorld.Scoreboard().ScoreSummary();
    for (const auto& [label, value] : summary.Lines) GameOverMenu.AddItem(PadScoreLine(label, value, FFont));
    GameOverMenu.AddItem("");
    GameOverMenu.AddItem("Total Score");
    GameOverMenu.AddItem(IntToStr(summary.Total));
    GameOverMenu.AddItem("");
    GameOverMenu.AddItem("Ok");
    // Totals beyond 32 bits cannot be in a ratings table: they rate by their sign.
    const int32_t total = FWorld.Scoreboard().TotalScore();
    std::string rating;
    try {
        rating = FWorld.Scoreboard().RatingText(total);
    } catch (const std::exception& e) {
        // A ratings line with bad bounds: the mission's error, and the plain rating.
        std::fprintf(stderr, "error: %s\n", e.what());
        rating = TDVScoreboard::PlainRating(total);
    }
    GameOverMenu.SetItem(2, rating);
    for (int i = 0; i + 1 < GameOverMenu.Count(); ++i) GameOverMenu.SetEnabled(i, false);
    GameOverMenu.SetSelected(GameOverMenu.Count() - 1);
}

// Each change restarts the delay, so moving quickly through the list announces only the item it
// rests on: changes at 10.0 and 10.2 seconds leave one announcement due at 10.55. FNow is the time
// of the last Update.
void TMainMenus::GameMenuSelectedChanged() {
    if (!Visible) return;
    FVoiceDue = FNow + VoiceDelay;
    FWorld.Sound().PlaySound("Menu_Click.wav");
}

void TMainMenus::Update(double now) {
    FNow = now;
    if (FVoiceDue < 0 || now < FVoiceDue) return;
    // Cleared before speaking, so that one rest gives one announcement. The text is read only now
    // and is therefore the item selected at this moment.
    FVoiceDue = -1;
    const std::string text = GameMenu.SelectedText();
    if (!text.empty()) SayMenu(text);
}

// Acts once on a finished mission; the visible game-over menu keeps later calls from building the
// result again. A finished tutorial unlocks Instant Action, the demonstration restarts behind its
// menu, and any other mission shows its result.
void TMainMenus::AfterSteps() {
    if (FWorld.State() != TGameState::Over || GameOverMenu.Visible) return;
    if (TutorialRunning) {
        TutorialRunning = false;
        // Stored before ShowMainMenu, which reads the setting to unlock the first entry. Reaching
        // the end is enough; the match result is not looked at.
        FWorld.Settings().SetValue("TutorialPassed", "Y");
        FHost.SaveOptions();
        FHost.StartMission("Demo.mis");
        ShowMainMenu();
    } else if (Visible && GameMenu.Visible) {
        // The demonstration ended behind the main menu: it starts again under the same menu.
        const std::vector<std::string> items = GameMenu.Items();
        // The enabled flags and the selection are saved along with the items, so the player finds
        // the same menu, main or sub-menu, after the restart.
        std::vector<bool> enabled;
        for (int i = 0; i < GameMenu.Count(); ++i) enabled.push_back(GameMenu.Enabled(i));
        const int selected = GameMenu.Selected();
        FHost.StartMission("Demo.mis");
        GameMenu.SetItems(items);
        for (int i = 0; i < GameMenu.Count(); ++i) GameMenu.SetEnabled(i, enabled[static_cast<size_t>(i)]);
        // The callback is taken off while the selection is restored, since the player changed
        // nothing and should hear neither click nor announcement.
        const auto onChanged = std::move(GameMenu.OnSelectedChanged);
        GameMenu.SetSelected(selected);
        GameMenu.OnSelectedChanged = onChanged;
        GameMenu.Visible = true;
    } else {
        // Silenced before ShowMatchResult, which starts the result's own voice and music; the
        // other way round these would be cut off.
        FWorld.Sound().StopAllVoices();
        FWorld.Sound().StopMusic();
        GameMenu.Visible = false;
        AbortGameMenu.Visible = false;
        GameOverMenu.Visible = true;
        ShowMatchResult();
    }
    // Starting a mission can hide the menus through MissionStarting, so they are switched on again
    // here for all three cases.
    Visible = true;
}

// Escape depends on what is open: over the abort menu it means "No", over another menu it closes
// the window, and during play it opens the abort menu.
void TMainMenus::KeyDown(int key, bool alt) {
    if (key == VK_ESCAPE) {
        if (Visible && AbortGameMenu.Visible) {
            AbortGameMenu.SetSelected(3);
            // Carries on as Return, so "No" takes the same way through MenuKey and AbortEnter as a
            // normal choice.
            key = VK_RETURN;
        } else if (Visible) {
            FHost.CloseWindow();
            return;
        } else {
            PrepareAbortMenu();
            // Only a running world is paused; AbortEnter likewise resumes only a paused one, so a
            // world in another state keeps it.
            if (FWorld.State() == TGameState::Running) FWorld.Pause();
            FHost.SetCadencerEnabled(false);
            AbortGameMenu.Visible = true;
            Visible = true;
            return;
        }
    }
    if (alt && (key == VK_X || key == VK_F4)) {
        FHost.CloseWindow();
        return;
    }
    if (key == VK_F2) {
        FHost.ShowOptions();
        return;
    }
    if (!Visible) return;
    // The main menu comes first on purpose. Return in either of the other two can open it, and if
    // it were asked after them the same key press would also choose its selected item. Visible is
    // tested again below because a choice may have hidden the menus.
    if (GameMenu.Visible) MenuKey(GameMenu, key);
    if (GameOverMenu.Visible && Visible) MenuKey(GameOverMenu, key);
    if (AbortGameMenu.Visible && Visible) MenuKey(AbortGameMenu, key);
}

void TMainMenus::MenuKey(TGLGameMenu& menu, int key) {
    if (key == VK_UP)
        menu.SelectPrev();
    else if (key == VK_DOWN)
        menu.SelectNext();
    else if (key == VK_RETURN)
        Choose(menu);
}

// Tells the menus apart by address, so it has to be given the member itself and not a copy.
void TMainMenus::Choose(TGLGameMenu& menu) {
    if (&menu == &GameMenu)
        GameMenuEnter();
    else if (&menu == &GameOverMenu)
        GameOverEnter();
    else
        AbortEnter();
}

// Serves both the main list and the Instant Action list, which share one menu, by comparing the
// selected text. The call at the top gives the click and schedules the announcement for every
// choice.
void TMainMenus::GameMenuEnter() {
    GameMenuSelectedChanged();
    const std::string text = GameMenu.SelectedText();
    if (text == "Options") {
        FHost.ShowOptions();
    } else if (text == "Exit Game") {
        // Withdraws the announcement scheduled a few lines above and cuts one already being spoken
        // before the window closes.
        FVoiceDue = -1;
        FWorld.Sound().StopVoice("GameMenu");
        FHost.CloseWindow();
    } else if (text == "Back") {
        ShowMainMenu();
    } else if (text == "Instant Action") {
        GameMenu.SetItems(InstantActionItems);
    } else if (text == "Tutorial") {
        // Set only when the mission did start; otherwise the end of the mission still running
        // would count as a passed tutorial.
        if (FHost.StartMission("Tutorial.mis")) TutorialRunning = true;
    } else {
        for (const TMatchEntry& entry : MatchEntries)
            if (text == entry.Text) {
                if (FHost.StartMission(entry.Mission) && entry.Announced) {
                    SayMenu(entry.Text);
                    SayMenu("Match Beginning");
                }
                return;
            }
    }
}

void TMainMenus::GameOverEnter() {
    // Hidden before the next mission, because AfterSteps ignores a finished mission for as long as
    // this menu is visible.
    GameOverMenu.Visible = false;
    FWorld.Sound().StopMusic();
    FHost.StartMission("Demo.mis");
    ShowMainMenu();
}

void TMainMenus::AbortEnter() {
    AbortGameMenu.Visible = false;
    if (AbortGameMenu.SelectedText() == "Yes") {
        // An abandoned tutorial is not passed by the next mission's end.
        TutorialRunning = false;
        FHost.StartMission("Demo.mis");
        ShowMainMenu();
    } else {
        Visible = false;
        FHost.SetCadencerEnabled(true);
        if (FWorld.State() == TGameState::Paused) FWorld.Resume();
    }
}

// Asks in the reverse of the drawing order in Render, so the mouse reaches the menu on top.
TGLGameMenu* TMainMenus::ActiveMenu() {
    if (!Visible) return nullptr;
    if (AbortGameMenu.Visible) return &AbortGameMenu;
    if (GameOverMenu.Visible) return &GameOverMenu;
    if (GameMenu.Visible) return &GameMenu;
    return nullptr;
}

// Returns whether the pointer is on an item. A disabled item counts too, but is not selected.
bool TMainMenus::MouseMove(float x, float y, int viewportWidth, int viewportHeight) {
    TGLGameMenu* menu = ActiveMenu();
    if (!menu) return false;
    const int item = menu->ItemAt(x, y, viewportWidth, viewportHeight);
    if (item < 0) return false;
    if (menu->Enabled(item)) menu->SetSelected(item);
    return true;
}

bool TMainMenus::MouseClick(float x, float y, int viewportWidth, int viewportHeight) {
    TGLGameMenu* menu = ActiveMenu();
    if (!menu) return false;
    const int item = menu->ItemAt(x, y, viewportWidth, viewportHeight);
    if (item < 0) return false;
    // A click on a disabled item is used up without effect, so the caller does not take it for a
    // click beside the menu.
    if (!menu->Enabled(item)) return true;
    // Comes before Choose, whose handlers act on the selected text.
    menu->SetSelected(item);
    Choose(*menu);
    return true;
}

std::string TMainMenus::LockedHint() const {
    // The items are compared because entry 0 is "Instant Action" only in the main list; in the
    // sub-menu it is "Back".
    if (!Visible || !GameMenu.Visible || GameMenu.Items() != MainMenuItems || GameMenu.Enabled(0)) return "";
    return "Pass the Tutorial to open Instant Action";
}

std::vector<TScreenLine> TMainMenus::LinesUnderMenus(const std::vector<TNotice>& notices, int viewportWidth,
                                                     int viewportHeight) const {
    std::vector<TScreenLine> lines;
    if (!Visible || viewportWidth <= 0 || viewportHeight <= 0) return lines;
    // The menus lay out in their own coordinates, scaled to the viewport.
    const float w = static_cast<float>(viewportWidth), h = static_cast<float>(viewportHeight);
    const float sx = w / GameMenu.LogicalWidth(viewportWidth),
                sy = h / GameMenu.LogicalHeight(viewportHeight);
    // Lowest edge of the visible menus in viewport pixels. At a scale of 2, a menu at Y 384 with
    // height 300 ends at (384 + 150) * 2 = 1068, and the text starts 24 pixels lower at 1092. It
    // stays -1 when no menu is visible.
    float bottom = -1;
    for (const TGLGameMenu* menu : {&GameMenu, &GameOverMenu, &AbortGameMenu})
        if (menu->Visible)
            bottom = std::max(bottom, (menu->Y + static_cast<float>(menu->MenuHeight() / 2)) * sy);
    if (bottom < 0) return lines;
    TGLWindowsBitmapFont& font = DVMessageFont(viewportWidth, viewportHeight);
    // At least 1, so a viewport narrower than both margins still gives WrapText a usable width.
    const float margin = 20, width = std::max(1.0f, w - 2 * margin);
    const float charHeight = static_cast<float>(font.CharHeight()), step = charHeight + 4;
    float y = std::round(bottom + 12 * sy);
    for (const std::string& text : WrapText(LockedHint(), font, width)) {
        const float textWidth = static_cast<float>(font.TextWidth(text));
        // Centred under the main menu but kept within the margins. The inner max keeps the upper
        // limit from falling below the lower one, which std::clamp does not allow.
        const float left =
            std::clamp(GameMenu.X * sx - textWidth / 2, margin, std::max(margin, w - margin - textWidth));
        lines.push_back({text, std::round(left), y, TVector(1, 1, 0.6f, 1)});
        y += step;
    }
    for (const TNotice& notice : notices)
        for (const std::string& text : WrapText(notice.Text, font, width)) {
            lines.push_back({text, margin, y, notice.Colour});
            y += step;
        }
    if (lines.empty()) return lines;
    // Moves the whole block up when it runs past the bottom, but never by more than the first
    // line's Y, so the top stays on screen. With a height of 600, a last line at 590 and 16-pixel
    // characters, everything rises by 6.
    const float lift = std::min(lines.back().Y + charHeight - h, lines.front().Y);
    if (lift > 0)
        for (TScreenLine& line : lines) line.Y -= std::ceil(lift);
    return lines;
}

void TMainMenus::Render(int viewportWidth, int viewportHeight, const std::vector<TNotice>& notices) {
    if (!Visible) return;
    GameMenu.Render(viewportWidth, viewportHeight);
    GameOverMenu.Render(viewportWidth, viewportHeight);
    AbortGameMenu.Render(viewportWidth, viewportHeight);
    // Measured with the same message font that draws the lines below, so the wrapping and centring
    // hold. They are drawn after the menus and stay readable where a lifted block overlaps one.
    const std::vector<TScreenLine> lines = LinesUnderMenus(notices, viewportWidth, viewportHeight);
    if (lines.empty()) return;
    TGLWindowsBitmapFont& font = DVMessageFont(viewportWidth, viewportHeight);
    for (const TScreenLine& line : lines)
        font.TextOut(viewportWidth, viewportHeight, line.X, line.Y, line.Text, line.Colour);
}
