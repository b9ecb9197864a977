/*
 * Keeps a menu's lines, their enabled flags and the selection, and turns them into boxes, hit
 * tests and drawing. The two lists run in parallel, and a change of their length ends in Changed,
 * which brings the selection back into range. Layout, Draw and ItemAt share MenuHeight and
 * MenuWidth in menu coordinates, so a line is hit where it is drawn. Render converts to pixels:
 * background and title go through a temporary canvas, then the collected lines straight to the
 * font.
 */
#include "engine/canvas/GameMenu.h"

#include "engine/base/Errors.h"
#include "engine/canvas/BitmapFont.h"
#include "engine/canvas/Canvas.h"
#include "engine/scene/MaterialLibrary.h"

#include <algorithm>
#include <cmath>

// Defined here because the header only forward-declares the font, and deleting the owned
// FScaledFont needs its complete type.
TGLGameMenu::~TGLGameMenu() = default;

// Must run after both lists have their new length, since OnSelectedChanged may read them.
// Replacing lines while the selected index stays valid does not call it, even if SelectedText
// differs.
void TGLGameMenu::Changed() {
    // Re-applying the selection clamps it to the new count.
    SetSelected(FSelected);
}

void TGLGameMenu::SetTitleWidth(int width) {
    FTitleWidth = std::max(width, 0);
}

void TGLGameMenu::SetTitleHeight(int height) {
    FTitleHeight = std::max(height, 0);
}

void TGLGameMenu::SetItems(const std::vector<std::string>& items) {
    FItems = items;
    FEnabled.assign(FItems.size(), true);
    Changed();
}

void TGLGameMenu::AddItem(const std::string& text) {
    FItems.push_back(text);
    FEnabled.push_back(true);
    Changed();
}

void TGLGameMenu::ClearItems() {
    FItems.clear();
    FEnabled.clear();
    Changed();
}

void TGLGameMenu::SetItem(int i, const std::string& text) {
    if (i < 0 || i >= Count()) return;
    FItems[static_cast<size_t>(i)] = text;
}

bool TGLGameMenu::Enabled(int i) const {
    return i >= 0 && i < Count() && FEnabled[static_cast<size_t>(i)];
}

void TGLGameMenu::SetEnabled(int i, bool enabled) {
    if (i < 0 || i >= Count()) return;
    FEnabled[static_cast<size_t>(i)] = enabled;
}

void TGLGameMenu::SetSelected(int i) {
    // With no lines the range is -1 to -1, so any index becomes -1. Disabled lines are accepted
    // here; SelectNext and SelectPrev skip them.
    i = std::clamp(i, -1, Count() - 1);
    if (i == FSelected) return;
    FSelected = i;
    if (OnSelectedChanged) OnSelectedChanged();
}

void TGLGameMenu::SelectNext() {
    for (int i = FSelected + 1; i < Count(); ++i)
        if (Enabled(i)) {
            SetSelected(i);
            return;
        }
}

void TGLGameMenu::SelectPrev() {
    for (int i = std::min(FSelected, Count()) - 1; i >= 0; --i)
        if (Enabled(i)) {
            SetSelected(i);
            return;
        }
}

std::string TGLGameMenu::SelectedText() const {
    if (FSelected < 0 || FSelected >= Count()) return {};
    return FItems[static_cast<size_t>(FSelected)];
}

float TGLGameMenu::LogicalWidth(int viewportWidth) const {
    return MenuScale == TGLGameMenuScale::gms1024x768 ? 1024.0f
                                                      : static_cast<float>(std::max(viewportWidth, 1));
}

float TGLGameMenu::LogicalHeight(int viewportHeight) const {
    return MenuScale == TGLGameMenuScale::gms1024x768 ? 768.0f
                                                      : static_cast<float>(std::max(viewportHeight, 1));
}

// Each line brings one Spacing and the last one's is taken off again: three lines of height 20,
// spacing 16 and margins 16 give 3 * 36 + 32 - 16 = 124.
int TGLGameMenu::MenuHeight() const {
    if (!Font) return 0;
    const int lineHeight = Font->CharHeight();
    int h = Count() * (lineHeight + Spacing) + 2 * MarginVert - Spacing;
    if (FTitleHeight > 0) h = FTitleHeight + h + Spacing;
    return h;
}

int TGLGameMenu::MenuWidth() const {
    if (!Font) return 0;
    int w = FTitleWidth;
    for (const std::string& item : FItems) w = std::max(w, Font->TextWidth(item));
    return w + 2 * MarginHorz;
}

std::vector<TGameMenuLine> TGLGameMenu::Layout() const {
    std::vector<TGameMenuLine> lines;
    if (!Font) return lines;
    const int lineHeight = Font->CharHeight();
    // For a menu 124 high without a title and Y = 300, the lines start at 300 - 62 + 16 = 254,
    // then 290 and 326; the last ends at 346, one margin above the bottom edge at 362.
    float y = std::round(Y - static_cast<float>(MenuHeight() / 2) + static_cast<float>(MarginVert));
    if (FTitleHeight > 0) y += static_cast<float>(FTitleHeight + Spacing);
    for (int i = 0; i < Count(); ++i) {
        TGameMenuLine line;
        line.Text = FItems[static_cast<size_t>(i)];
        line.Width = Font->TextWidth(line.Text);
        line.Height = lineHeight;
        line.Left = X - static_cast<float>(line.Width / 2);
        line.Top = y;
        // Disabled wins over selected, so a selected line that gets disabled shows DisabledColor.
        line.Colour = !Enabled(i) ? DisabledColor : i == FSelected ? ActiveColor : InactiveColor;
        lines.push_back(line);
        y += static_cast<float>(lineHeight + Spacing);
    }
    return lines;
}

int TGLGameMenu::ItemAt(float pixelX, float pixelY, int viewportWidth, int viewportHeight) const {
    if (!Visible || !Font) return -1;
    // With the 1024 x 768 scale, pixel 1000 of a 2048 wide viewport is x = 500. The divisor is at
    // least 1, even for an empty viewport.
    const float x = pixelX * LogicalWidth(viewportWidth) / static_cast<float>(std::max(viewportWidth, 1));
    const float y = pixelY * LogicalHeight(viewportHeight) / static_cast<float>(std::max(viewportHeight, 1));
    // A line is hit across the menu's whole width and down to the next line, so that the
    // pointer never falls between two lines.
    const float halfWidth = static_cast<float>(MenuWidth() / 2);
    if (x < X - halfWidth || x >= X + halfWidth) return -1;
    const std::vector<TGameMenuLine> lines = Layout();
    for (size_t i = 0; i < lines.size(); ++i) {
        // Each band takes half a Spacing above and below: Top 254, height 20 and spacing 16 give
        // 246 to 282, where the next band begins. The bottom is exclusive, so a border point hits
        // one line.
        const float top = lines[i].Top - static_cast<float>(Spacing) / 2;
        const float bottom = top + static_cast<float>(lines[i].Height + Spacing);
        if (y >= top && y < bottom) return static_cast<int>(i);
    }
    return -1;
}

void TGLGameMenu::Draw(TGLCanvas& canvas, const TTextDrawer& drawText) const {
    if (!Visible || !Font) return;
    const int h = MenuHeight(), w = MenuWidth();
    if (BackColor.w > 0) {
        canvas.SetPenColor(static_cast<int>(std::lround(BackColor.x * 255)) |
                           static_cast<int>(std::lround(BackColor.y * 255)) << 8 |
                           static_cast<int>(std::lround(BackColor.z * 255)) << 16);
        canvas.SetPenAlpha(BackColor.w);
        canvas.FillRect(X - static_cast<float>(w / 2), Y - static_cast<float>(h / 2),
                        X + static_cast<float>(w / 2), Y + static_cast<float>(h / 2));
    }
    // The same start as in Layout, which then moves the lines down past the title; the two must
    // change together.
    const float y = std::round(Y - static_cast<float>(h / 2) + static_cast<float>(MarginVert));
    if (FTitleHeight > 0 && FTitleWidth > 0 && MaterialLibrary && !TitleMaterialName.empty()) {
        if (const TGLLibMaterial* material = MaterialLibrary->LibMaterialByName(TitleMaterialName)) {
            const float left = X - static_cast<float>(FTitleWidth / 2),
                        right = X + static_cast<float>(FTitleWidth / 2);
            const float bottom = y + static_cast<float>(FTitleHeight);
            const TVector white(1, 1, 1, 1);
            TCanvasVertex v[4];
            v[0] = {left, y, 0, 1, white};
            v[1] = {right, y, 1, 1, white};
            v[2] = {right, bottom, 1, 0, white};
            v[3] = {left, bottom, 0, 0, white};
            canvas.TexturedQuad(*material, MaterialLibrary, v, white);
        }
    }
    for (const TGameMenuLine& line : Layout()) drawText(line);
}

void TGLGameMenu::Render(int viewportWidth, int viewportHeight) {
    if (!Visible || !Font) return;
    const float logicalWidth = LogicalWidth(viewportWidth), logicalHeight = LogicalHeight(viewportHeight);
    const float sx = static_cast<float>(viewportWidth) / logicalWidth;
    const float sy = static_cast<float>(viewportHeight) / logicalHeight;
    // The lines' font at the viewport's vertical scale: the layout stays in menu units, each
    // line is centred where the layout centres it.
    TGLWindowsBitmapFont* font = Font;
    // The font follows the vertical scale: a viewport 1536 high over 768 units gives sy = 2 and
    // turns height 24 into 48. Within one percent the menu's own font serves.
    if (std::fabs(sy - 1) > 0.01f) {
        const int baseHeight = Font->Height() > 0 ? Font->Height() : Font->CharHeight();
        const int height = std::max(1, static_cast<int>(std::lround(static_cast<float>(baseHeight) * sy)));
        if (!FScaledFont) FScaledFont = std::make_unique<TGLWindowsBitmapFont>();
        FScaledFont->SetFontName(Font->FontName());
        FScaledFont->SetFontFolder(Font->FontFolder());
        FScaledFont->SetBold(Font->Bold());
        FScaledFont->SetHeight(height);
        font = FScaledFont.get();
    }
    std::unique_ptr<TGLCanvas> canvas =
        CreateCanvas(viewportWidth, viewportHeight, logicalWidth, logicalHeight);
    std::vector<TGameMenuLine> lines;
    Draw(*canvas, [&lines](const TGameMenuLine& line) { lines.push_back(line); });
    canvas.reset(); // the background and title first, the text over them
    for (const TGameMenuLine& line : lines) {
        // The centre is scaled, not the left edge, because the scaled font's text need not be
        // line.Width * sx wide. Left 400, width 200 and sx = 2 put the centre at 1000; a text now
        // 390 wide starts at 805.
        const float centre = (line.Left + static_cast<float>(line.Width) / 2) * sx;
        const float left = std::round(centre - static_cast<float>(font->TextWidth(line.Text)) / 2);
        font->TextOut(viewportWidth, viewportHeight, left, std::round(line.Top * sy), line.Text, line.Colour);
    }
}
