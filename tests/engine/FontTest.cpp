// Bitmap fonts rasterised from the Liberation fonts the build copies into the game's
// "Fonts" folder: metrics of known strings, cell heights, layout and bad font files.
#include "engine/canvas/BitmapFont.h"
#include "engine/canvas/Canvas.h"

#include "engine/base/Errors.h"
#include "engine/base/FileService.h"

#include <gtest/gtest.h>

#include <cmath>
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

// An outlined font's rim: the glyphs' coverage spread by a radius that grows with the font,
// with room enough in the atlas that no glyph's rim reaches another's.
TEST_F(FontTest, OutlinesSpreadTheGlyphsByARadiusThatGrowsWithTheFont) {
    TGLWindowsBitmapFont plain;
    plain.SetSize(8);
    EXPECT_EQ(plain.OutlineRadius(), 0);
    EXPECT_EQ(plain.OutlineAtlas().Width, 0);

    const struct { int Size, Radius; } cases[] = {{8, 1}, {15, 2}, {20, 2}, {38, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE("size " + std::to_string(c.Size));
        TGLWindowsBitmapFont font;
        font.SetFontName("Courrier New");
        font.SetBold(true);
        font.SetOutline(true);
        font.SetSize(c.Size);
        const int r = font.OutlineRadius();
        EXPECT_EQ(r, c.Radius);
        const TImage& atlas = font.Atlas();
        const TImage& rim = font.OutlineAtlas();
        ASSERT_EQ(rim.Width, atlas.Width);
        ASSERT_EQ(rim.Height, atlas.Height);

        // The texts' glyphs in atlas pixels, each grown by the radius.
        struct TBox {
            int X1, Y1, X2, Y2;
        };
        std::vector<TBox> boxes;
        for (const TGlyphQuad& q : font.Layout(0, 0, "0123456789%+-ABCNTXagkmrtx")) {
            const int x1 = static_cast<int>(std::lround(q.S1 * atlas.Width));
            const int y1 = static_cast<int>(std::lround(q.T1 * atlas.Height));
            boxes.push_back({x1 - r, y1 - r, x1 + static_cast<int>(q.X2 - q.X1) + r,
                             y1 + static_cast<int>(q.Y2 - q.Y1) + r});
        }
        for (size_t i = 0; i < boxes.size(); ++i) {
            const TBox& b = boxes[i];
            ASSERT_GE(b.X1, 0);
            ASSERT_GE(b.Y1, 0);
            ASSERT_LE(b.X2, atlas.Width);
            ASSERT_LE(b.Y2, atlas.Height);
            for (size_t j = i + 1; j < boxes.size(); ++j) {
                const TBox& o = boxes[j];
                if (o.X1 == b.X1 && o.Y1 == b.Y1) continue; // the same glyph twice
                EXPECT_TRUE(o.X1 >= b.X2 || o.X2 <= b.X1 || o.Y1 >= b.Y2 || o.Y2 <= b.Y1)
                    << "the rims of glyphs " << i << " and " << j << " overlap";
            }
            // Every covered pixel is under the rim, and so is every pixel the radius away.
            int covered = 0, reached = 0;
            for (int y = b.Y1 + r; y < b.Y2 - r; ++y)
                for (int x = b.X1 + r; x < b.X2 - r; ++x) {
                    const uint8_t coverage = atlas.Pixel(x, y)[3];
                    if (coverage < 255) continue;
                    ++covered;
                    EXPECT_GE(rim.Pixel(x, y)[3], coverage);
                    reached += rim.Pixel(x - r, y)[3] == 255 && rim.Pixel(x + r, y)[3] == 255 &&
                               rim.Pixel(x, y - r)[3] == 255 && rim.Pixel(x, y + r)[3] == 255;
                }
            EXPECT_EQ(reached, covered);
        }
        // Nothing of the rim lies outside the grown boxes of the glyphs it came from: the rim
        // atlas has no pixel where neither the glyph nor a neighbour within the radius is.
        int stray = 0;
        for (int y = 0; y < rim.Height; ++y)
            for (int x = 0; x < rim.Width; ++x) {
                if (rim.Pixel(x, y)[3] == 0) continue;
                bool near = false;
                for (int dy = -r; dy <= r && !near; ++dy)
                    for (int dx = -r; dx <= r && !near; ++dx) {
                        const int sx = x + dx, sy = y + dy;
                        near = sx >= 0 && sy >= 0 && sx < atlas.Width && sy < atlas.Height &&
                               atlas.Pixel(sx, sy)[3] > 0;
                    }
                stray += !near;
            }
        EXPECT_EQ(stray, 0);
    }
}

// The rim darkens under light texts only, as transparent as the text.
TEST_F(FontTest, LightTextsGetADarkRimAndDarkOnesNone) {
    const struct {
        TVector Colour;
        float RimAlpha;
    } cases[] = {
        {TVector(1, 1, 1, 1), 0.65f},            // the HUD's white
        {TVector(1, 1, 1, 0.5f), 0.325f},        // fading with the text
        {TVector(0, 1, 0, 1), 0.65f},            // a friend's green
        {TVector(1, 1, 0, 1), 0.65f},            // yellow
        {TVector(0.9f, 0.91f, 0.98f, 1), 0.65f}, // the status panel's texts
        {TVector(1, 0, 0, 1), 0},                // an enemy's red
        {TVector(0.2f, 0.25f, 0.35f, 1), 0},     // the cover's dark title
    };
    for (const auto& c : cases) {
        const TVector rim = TextOutlineColour(c.Colour);
        EXPECT_EQ(rim.x, 0);
        EXPECT_EQ(rim.y, 0);
        EXPECT_EQ(rim.z, 0);
        EXPECT_NEAR(rim.w, c.RimAlpha, 1e-6) << c.Colour.x << " " << c.Colour.y << " " << c.Colour.z;
    }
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
