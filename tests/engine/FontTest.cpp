// Bitmap fonts rasterised from the Liberation fonts the build copies into the game's
// "Fonts" folder: metrics of known strings, cell heights, layout and bad font files.
#include "engine/canvas/BitmapFont.h"
#include "engine/canvas/Canvas.h"

#include "engine/base/Errors.h"
#include "engine/base/FileService.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Serves "Fonts/..." from the game folder, and fake files given by the test.
class FontTest : public ::testing::Test {
protected:
    std::map<std::string, std::string> Fake;
    void SetUp() override {
        SetFileStreamHook([this](const std::string& name, TFileMode) -> std::unique_ptr<std::iostream> {
            auto it = Fake.find(name);
            if (it != Fake.end()) return std::make_unique<std::stringstream>(it->second);
            std::filesystem::path p = std::filesystem::path(DRAVEX_GAME_DIR) / name;
            if (!std::filesystem::exists(p)) return nullptr;
            auto f = std::make_unique<std::fstream>(p, std::ios::in | std::ios::binary);
            return f;
        });
    }
    void TearDown() override { SetFileStreamHook(nullptr); }
};

TEST_F(FontTest, NamesChooseTheLiberationFiles) {
    struct Case {
        const char* name;
        bool bold;
        const char* file;
    } cases[] = {{"Arial", true, "Fonts/LiberationSans-Bold.ttf"},
                 {"arial", false, "Fonts/LiberationSans-Regular.ttf"},
                 {"Courier New", true, "Fonts/LiberationMono-Bold.ttf"},
                 {"Courrier New", true, "Fonts/LiberationMono-Bold.ttf"},
                 {"Tahoma", false, "Fonts/LiberationSans-Regular.ttf"}};
    for (const Case& c : cases) {
        TGLWindowsBitmapFont font;
        font.SetFontName(c.name);
        font.SetBold(c.bold);
        EXPECT_EQ(font.FontFileName(), c.file) << c.name;
    }
}

TEST_F(FontTest, KnownStringsHaveArialAndCourierMetrics) {
    // Arial Bold advances (of 2048 units): H 1479, e 1139, l 569, o 1251; at size 20 (26.67
    // pixels em) "Hello" is about 65 pixels wide; its cell (ascent 1854 + descent 434) about 30.
    TGLWindowsBitmapFont arial;
    arial.SetFontName("Arial");
    arial.SetSize(20);
    arial.SetBold(true);
    EXPECT_NEAR(arial.TextWidth("Hello"), 65, 2);
    EXPECT_NEAR(arial.CharHeight(), 30, 1);
    EXPECT_EQ(arial.TextWidth(""), 0);
    EXPECT_GT(arial.TextWidth("WWW"), arial.TextWidth("iii"));

    // Courier New: every character 1229/2048 em wide.
    TGLWindowsBitmapFont courier;
    courier.SetFontName("Courrier New");
    courier.SetSize(8);
    courier.SetBold(true);
    const int one = courier.TextWidth("M");
    EXPECT_NEAR(one, 6.4, 0.6);
    EXPECT_EQ(courier.TextWidth("iiii"), 4 * one);
    EXPECT_EQ(courier.TextWidth("12:34 - Go!"), 11 * one);

    // A cell height in pixels is met exactly, and a bigger font is wider.
    TGLWindowsBitmapFont menu;
    menu.SetFontName("Courier New");
    menu.SetBold(true);
    menu.SetHeight(30);
    EXPECT_EQ(menu.CharHeight(), 30);
    EXPECT_GT(menu.TextWidth("Instant Action"), courier.TextWidth("Instant Action") * 2);
}

TEST_F(FontTest, GlyphsSitInsideTheCellAndMoveAlong) {
    TGLWindowsBitmapFont font;
    font.SetSize(20);
    font.SetBold(true);
    std::vector<TGlyphQuad> quads = font.Layout(100, 50, "Hg y");
    ASSERT_EQ(quads.size(), 3u); // the blank draws nothing
    for (const TGlyphQuad& q : quads) {
        EXPECT_GE(q.Y1, 50);
        EXPECT_LE(q.Y2, 50 + font.CharHeight());
        EXPECT_GT(q.X2, q.X1);
        EXPECT_GE(q.S1, 0);
        EXPECT_LE(q.S2, 1);
        EXPECT_GE(q.T1, 0);
        EXPECT_LE(q.T2, 1);
    }
    EXPECT_LT(quads[0].X2, quads[1].X2);
    EXPECT_LT(quads[1].X2 + 5, quads[2].X1); // the blank's advance
    // "g" reaches below the base line, "H" does not.
    EXPECT_GT(quads[1].Y2, quads[0].Y2);
    // Characters beyond Latin-1 are drawn as "?", Latin-1 ones in UTF-8 as themselves.
    EXPECT_EQ(font.TextWidth("\xE2\x82\xAC"), font.TextWidth("?"));
    EXPECT_EQ(font.TextWidth("\xC3\xA9"), font.TextWidth("\xE9"));
}

TEST_F(FontTest, BadFontFilesNameTheFile) {
    Fake["Fonts/LiberationMono-Regular.ttf"] = "not a font at all";
    TGLWindowsBitmapFont broken;
    broken.SetFontName("Courier New");
    try {
        broken.TextWidth("x");
        FAIL() << "no error";
    } catch (const EFileError& e) {
        EXPECT_NE(std::string(e.what()).find("Fonts/LiberationMono-Regular.ttf"), std::string::npos)
            << e.what();
    }
    SetFileStreamHook(nullptr);
    SetFileStreamExistsHook([](const std::string&) { return false; });
    TGLWindowsBitmapFont missing;
    EXPECT_THROW(missing.CharHeight(), EFileError);
    SetFileStreamExistsHook(nullptr);
}

// A font file cut short must not load with glyphs missing (the countdown and scores would
// vanish from the screen): wherever it is cut, the error names the file.
TEST_F(FontTest, FontsCutShortAreRefusedNamingTheFile) {
    std::ifstream in(std::filesystem::path(DRAVEX_GAME_DIR) / "Fonts" / "LiberationSans-Bold.ttf",
                     std::ios::binary);
    const std::string whole((std::istreambuf_iterator<char>(in)), {});
    ASSERT_GT(whole.size(), 1000u);
    for (double part : {0.05, 0.3, 0.6, 0.9, 0.98}) {
        Fake["Fonts/LiberationSans-Bold.ttf"] = whole.substr(0, static_cast<size_t>(whole.size() * part));
        TGLWindowsBitmapFont font;
        font.SetBold(true);
        try {
            font.TextWidth("- 01:30 -");
            ADD_FAILURE() << "loaded cut at " << part;
        } catch (const EFileError& e) {
            EXPECT_NE(std::string(e.what()).find("Fonts/LiberationSans-Bold.ttf"), std::string::npos)
                << e.what();
        }
    }
    // The whole file draws everything.
    Fake["Fonts/LiberationSans-Bold.ttf"] = whole;
    TGLWindowsBitmapFont font;
    font.SetBold(true);
    EXPECT_GT(font.TextWidth("- 01:30 -"), 0);
}

} // namespace

TEST_F(FontTest, CanvasTextsAreCommandsInLogicalUnits) {
    TGLWindowsBitmapFont font;
    font.SetFontName("Courier New");
    font.SetSize(8);
    // A 2048-pixel-wide buffer showing 1024 units: a text's width in units is half its pixels.
    TRecordingCanvas canvas(2048, 1536, 1024, 768);
    EXPECT_FLOAT_EQ(canvas.TextWidth(font, "Guns x800"), font.TextWidth("Guns x800") / 2.0f);
    canvas.SetPenColor(0x0000FF);
    canvas.TextOut(font, 600, 615, "12.3k", TVector(1, 1, 1, 1));
    ASSERT_EQ(canvas.Commands.size(), 1u);
    const TCanvasCommand& c = canvas.Commands[0];
    EXPECT_EQ(c.Op, TCanvasOp::coText);
    EXPECT_EQ(c.Text, "12.3k");
    EXPECT_EQ(c.Font, &font);
    EXPECT_EQ(c.X1, 600);
    EXPECT_EQ(c.Y1, 615);
    // The text's own colour, not the pen's.
    EXPECT_EQ(c.Colour, TVector(1, 1, 1, 1));
}
