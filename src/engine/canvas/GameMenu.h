#pragma once
// A menu drawn as a 2D overlay over the scene: an optional title picture, one line of text per
// item coloured as selected, selectable or disabled, over an optional translucent background.
// The menu reads no input itself: the owner calls SelectNext, SelectPrev and the mouse hit
// test, and acts on SelectedText.

#include "engine/base/VectorGeometry.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class TGLCanvas;
class TGLMaterialLibrary;
class TGLWindowsBitmapFont;

// The menu's coordinates: the viewport's pixels, or a 1024 x 768 screen stretched over it.
enum class TGLGameMenuScale { gmsNormal, gms1024x768 };

// One line of the menu as laid out: its text, the top-left corner and the size of its box in
// menu coordinates, and the colour it is drawn in.
struct TGameMenuLine {
    std::string Text;
    float Left = 0, Top = 0;
    int Width = 0, Height = 0;
    TVector Colour;
};

class TGLGameMenu {
public:
    TGLGameMenu() = default;
    TGLGameMenu(const TGLGameMenu&) = delete;
    TGLGameMenu& operator=(const TGLGameMenu&) = delete;
    ~TGLGameMenu();

    // The menu's centre in menu coordinates, y downwards.
    float X = 0, Y = 0;
    bool Visible = true;
    TGLGameMenuScale MenuScale = TGLGameMenuScale::gmsNormal;
    int MarginHorz = 16; // left and right of the widest line
    int MarginVert = 16; // above the title and below the last line
    int Spacing = 16;    // between lines, and between the title and the first line
    // Where the title material is looked up, and the lines' font (not owned; without a font
    // nothing is drawn and no line is hit).
    TGLMaterialLibrary* MaterialLibrary = nullptr;
    TGLWindowsBitmapFont* Font = nullptr;
    std::string TitleMaterialName;
    TVector BackColor{0, 0, 0, 0}; // drawn only when its alpha is above 0
    TVector InactiveColor{0.75f, 0.75f, 0.75f, 1};
    TVector ActiveColor{1, 1, 1, 1};
    TVector DisabledColor{0.6f, 0.6f, 0.6f, 1};
    // Called after Selected changed.
    std::function<void()> OnSelectedChanged;

    // Width and height of the title picture; the width is also the menu's least width. 0 height:
    // no title area. Negative values become 0.
    int TitleWidth() const { return FTitleWidth; }
    void SetTitleWidth(int width);
    int TitleHeight() const { return FTitleHeight; }
    void SetTitleHeight(int height);

    // The lines. Replacing them enables every line and clamps Selected to the new count.
    const std::vector<std::string>& Items() const { return FItems; }
    void SetItems(const std::vector<std::string>& items);
    // Appends one enabled line (Selected is clamped as for SetItems).
    void AddItem(const std::string& text);
    void ClearItems();
    // Sets line i's text, keeping its flag; an index out of range does nothing.
    void SetItem(int i, const std::string& text);
    int Count() const { return static_cast<int>(FItems.size()); }

    // Whether line i can be selected; false out of range. Setting out of range does nothing.
    bool Enabled(int i) const;
    void SetEnabled(int i, bool enabled);

    // The selected line, -1 for none. Setting clamps to -1 .. Count - 1 and calls
    // OnSelectedChanged when the result differs from the current one.
    int Selected() const { return FSelected; }
    void SetSelected(int i);
    // The nearest enabled line after (before) the selected one; nothing at the ends.
    void SelectNext();
    void SelectPrev();
    // The selected line's text; "" with no selection.
    std::string SelectedText() const;

    // The lines' boxes and colours as they are drawn (needs the font's metrics; empty without a
    // font), and the whole menu's height and width in menu coordinates.
    std::vector<TGameMenuLine> Layout() const;
    int MenuHeight() const;
    int MenuWidth() const;
    // The line under a point of the viewport (pixels, y downwards) of that size: its index, or
    // -1 when the point is on no line, the menu is hidden or has no font. Disabled lines are hit
    // too; the caller decides.
    int ItemAt(float pixelX, float pixelY, int viewportWidth, int viewportHeight) const;

    // Draws the menu with the canvas (background, title) and the text drawer (lines, in menu
    // coordinates). Nothing without a font or when hidden.
    using TTextDrawer = std::function<void(const TGameMenuLine& line)>;
    void Draw(TGLCanvas& canvas, const TTextDrawer& drawText) const;
    // Draws over the viewport of the frame being drawn: a canvas from CreateCanvas, the lines in
    // the font rasterised at the viewport's scale, so that text stays sharp when stretched.
    void Render(int viewportWidth, int viewportHeight);
    // The menu coordinates' size for a viewport: itself, or 1024 x 768.
    float LogicalWidth(int viewportWidth) const;
    float LogicalHeight(int viewportHeight) const;

private:
    void Changed();

    int FTitleWidth = 0, FTitleHeight = 0;
    std::vector<std::string> FItems;
    std::vector<bool> FEnabled;
    int FSelected = -1;
    // The font at the scale of the last Render (owned), rebuilt when the scale changes.
    std::unique_ptr<TGLWindowsBitmapFont> FScaledFont;
};
