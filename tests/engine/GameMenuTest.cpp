// The in-scene game menu: selection over enabled lines, clamping, the layout and what it draws,
// and the mouse hit test, with the real menu font and a recording canvas.
#include "engine/canvas/GameMenu.h"

#include "engine/canvas/BitmapFont.h"
#include "engine/canvas/Canvas.h"
#include "engine/scene/MaterialLibrary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Five lines give valid indexes 0 to 4, the bounds that the clamping cases and the height sum for
// the drawn menu rely on.
const std::vector<std::string> Five = {"Instant Action", "Enter Tournament", "Tutorial", "Options",
                                       "Exit Game"};

// The handler captures this, so a fixture must stay where it was built; a copy's menu would still
// count into the original.
struct TMenuFixture {
    TGLGameMenu Menu;
    int Changes = 0;
    TMenuFixture(const std::vector<std::string>& items = Five) {
        Menu.SetItems(items);
        // Attached after SetItems, so filling the menu is not counted as a change.
        Menu.OnSelectedChanged = [this] { ++Changes; };
    }
};

TEST(GameMenuSelection, NextAndPrevSkipDisabledLinesAndStopAtTheEnds) {
    struct Case {
        const char* what;
        std::vector<int> disabled;
        int start;
        bool next;
        int expected;
        int changes;
    } cases[] = {
        {"next from none skips the first two", {0, 1}, -1, true, 2, 1},
        {"next from the last stays", {}, 4, true, 4, 0},
        {"next with only disabled lines after stays", {3, 4}, 2, true, 2, 0},
        {"prev from the first enabled line stays", {0, 1}, 2, false, 2, 0},
        {"prev skips a disabled line", {2}, 3, false, 1, 1},
        {"prev from none finds nothing", {}, -1, false, -1, 0},
        {"next from none on the first line", {}, -1, true, 0, 1},
    };
    for (const Case& c : cases) {
        TMenuFixture f;
        // Lines are disabled before the start is selected, and the counter is cleared after both,
        // so only the step under test is counted.
        for (int i : c.disabled) f.Menu.SetEnabled(i, false);
        f.Menu.SetSelected(c.start);
        f.Changes = 0;
        if (c.next)
            f.Menu.SelectNext();
        else
            f.Menu.SelectPrev();
        EXPECT_EQ(f.Menu.Selected(), c.expected) << c.what;
        EXPECT_EQ(f.Changes, c.changes) << c.what;
    }
}

TEST(GameMenuSelection, SelectedIsClampedAndTheEventFiresOnlyOnChange) {
    TMenuFixture f;
    f.Menu.SetSelected(10);
    EXPECT_EQ(f.Menu.Selected(), 4);
    EXPECT_EQ(f.Menu.SelectedText(), "Exit Game");
    f.Menu.SetSelected(-7);
    EXPECT_EQ(f.Menu.Selected(), -1);
    EXPECT_EQ(f.Menu.SelectedText(), "");
    // One change for 10 clamped to 4, one for -7 clamped to -1. Selecting -1 again below adds
    // none.
    EXPECT_EQ(f.Changes, 2);
    f.Menu.SetSelected(-1);
    EXPECT_EQ(f.Changes, 2);
}

TEST(GameMenuSelection, ReplacingTheItemsReenablesAllAndClampsTheSelection) {
    TMenuFixture f;
    f.Menu.SetEnabled(1, false);
    f.Menu.SetSelected(3);
    f.Changes = 0;
    // Again five lines, so index 3 stays valid and no event fires, although the text under it is
    // different.
    f.Menu.SetItems({"Back", "1 vs 1", "1 vs 1 Furball", "1 vs 1 Firestorm", "Endurance"});
    EXPECT_EQ(f.Menu.Selected(), 3);
    EXPECT_EQ(f.Changes, 0);
    EXPECT_TRUE(f.Menu.Enabled(1));
    // Three lines, the blank one included, end at index 2, so selection 3 is pulled down to 2 and
    // reported once.
    f.Menu.SetItems({"Abort?", "", "Yes"});
    EXPECT_EQ(f.Menu.Selected(), 2);
    EXPECT_EQ(f.Changes, 1);
    f.Menu.ClearItems();
    EXPECT_EQ(f.Menu.Selected(), -1);
    EXPECT_FALSE(f.Menu.Enabled(0));
    f.Menu.SetEnabled(5, false); // out of range: nothing
}

// The menu keeps plain pointers to the font and the library. Both are declared before it and so
// outlive it.
class GameMenuDrawing : public ::testing::Test {
protected:
    TGLWindowsBitmapFont Font;
    TGLMaterialLibrary Materials;
    TGLGameMenu Menu;
    void SetUp() override {
        Font.SetFontFolder(std::string(DRAVEX_GAME_DIR) + "/Fonts");
        Font.SetFontName("Courier New");
        Font.SetBold(true);
        Font.SetHeight(30);
        Materials.Add("Title");
        Menu.Font = &Font;
        Menu.MaterialLibrary = &Materials;
        Menu.TitleMaterialName = "Title";
        Menu.MenuScale = TGLGameMenuScale::gms1024x768;
        Menu.MarginHorz = Menu.MarginVert = 32;
        Menu.Spacing = 20;
        Menu.X = 700;
        Menu.Y = 384;
        Menu.SetTitleWidth(512);
        Menu.SetTitleHeight(128);
        Menu.BackColor = {0, 0, 0, 0.5f};
        Menu.SetItems(Five);
        Menu.SetEnabled(1, false);
        Menu.SetSelected(2);
    }
};

TEST_F(GameMenuDrawing, DrawsBackgroundTitleAndColouredLinesCentred) {
    TRecordingCanvas canvas(1920, 1080, 1024, 768);
    std::vector<TGameMenuLine> lines;
    Menu.Draw(canvas, [&](const TGameMenuLine& line) { lines.push_back(line); });

    const int H = Font.CharHeight();
    // Title, five lines each with its spacing, and two margins of 32. The last line's spacing is
    // taken off and the gap under the title added. With H at 30 that is 128 + 250 + 64 - 20 + 20 =
    // 442.
    const int h = 128 + 5 * (H + 20) + 64 - 20 + 20;
    ASSERT_EQ(Menu.MenuHeight(), h);
    ASSERT_EQ(Menu.MenuWidth(), 512 + 64); // the title is wider than every line
    // Only the background and the title reach the canvas; the texts go to the callback instead.
    ASSERT_EQ(canvas.Commands.size(), 2u);
    const TCanvasCommand& back = canvas.Commands[0];
    EXPECT_EQ(back.Op, TCanvasOp::coFillRect);
    EXPECT_FLOAT_EQ(back.X1, 700 - 288);
    // X and Y are the menu's centre. The height is halved as an integer before the cast: 384 - 221
    // = 163.
    EXPECT_FLOAT_EQ(back.Y1, 384.0f - static_cast<float>(h / 2));
    EXPECT_FLOAT_EQ(back.PenAlpha, 0.5f);
    const TCanvasCommand& title = canvas.Commands[1];
    EXPECT_EQ(title.Op, TCanvasOp::coTexturedQuad);
    const float top = 384.0f - static_cast<float>(h / 2) + 32;
    EXPECT_FLOAT_EQ(title.Vertices[0].X, 700 - 256);
    EXPECT_FLOAT_EQ(title.Vertices[0].Y, top);
    EXPECT_FLOAT_EQ(title.Vertices[0].T, 1); // the picture's top
    EXPECT_FLOAT_EQ(title.Vertices[2].Y, top + 128);

    ASSERT_EQ(lines.size(), 5u);
    EXPECT_FLOAT_EQ(lines[0].Top, top + 128 + 20);
    EXPECT_FLOAT_EQ(lines[1].Top, top + 128 + 20 + H + 20);
    for (const TGameMenuLine& line : lines) {
        EXPECT_EQ(line.Width, Font.TextWidth(line.Text));
        EXPECT_FLOAT_EQ(line.Left, 700.0f - static_cast<float>(line.Width / 2));
    }
    EXPECT_EQ(lines[1].Colour, Menu.DisabledColor);
    EXPECT_EQ(lines[2].Colour, Menu.ActiveColor);
    EXPECT_EQ(lines[3].Colour, Menu.InactiveColor);
}

TEST_F(GameMenuDrawing, ATitleHeightWithoutMaterialStillLeavesItsGap) {
    Menu.TitleMaterialName = "NoSuchMaterial";
    Menu.BackColor = {0, 0, 0, 0};
    TRecordingCanvas canvas(1024, 768, 1024, 768);
    std::vector<TGameMenuLine> lines;
    Menu.Draw(canvas, [&](const TGameMenuLine& line) { lines.push_back(line); });
    EXPECT_TRUE(canvas.Commands.empty());
    ASSERT_FALSE(lines.empty());
    // The same place as with a title picture: 384 - 221 + 32 + 128 + 20 = 343 when H is 30.
    EXPECT_FLOAT_EQ(lines[0].Top, 384.0f - static_cast<float>(Menu.MenuHeight() / 2) + 32 + 128 + 20);
}

TEST_F(GameMenuDrawing, NothingWithoutAFontOrWhenHidden) {
    TRecordingCanvas canvas(1024, 768, 1024, 768);
    int texts = 0;
    Menu.Visible = false;
    Menu.Draw(canvas, [&](const TGameMenuLine&) { ++texts; });
    EXPECT_EQ(Menu.ItemAt(700, 384, 1024, 768), -1);
    Menu.Visible = true;
    Menu.Font = nullptr;
    Menu.Draw(canvas, [&](const TGameMenuLine&) { ++texts; });
    EXPECT_EQ(texts, 0);
    EXPECT_TRUE(canvas.Commands.empty());
    EXPECT_EQ(Menu.ItemAt(700, 384, 1024, 768), -1);
}

TEST_F(GameMenuDrawing, TheMouseHitsTheLineUnderItAtAnyViewportSize) {
    const std::vector<TGameMenuLine> lines = Menu.Layout();
    for (const auto& [w, h] : {std::pair{1024, 768}, std::pair{1920, 1080}}) {
        const float sx = static_cast<float>(w) / 1024, sy = static_cast<float>(h) / 768;
        for (int i = 0; i < 5; ++i) {
            const float y = (lines[static_cast<size_t>(i)].Top + 5) * sy;
            EXPECT_EQ(Menu.ItemAt(700 * sx, y, w, h), i) << w << " line " << i;
        }
        // The height is that of a real line, so only the horizontal position can reject this
        // point.
        EXPECT_EQ(Menu.ItemAt(100 * sx, lines[0].Top * sy, w, h), -1) << "left of the menu";
        EXPECT_EQ(Menu.ItemAt(700 * sx, 10 * sy, w, h), -1) << "above the lines";
    }
}

} // namespace
