// The cockpit's 2D overlay drawn at three screen sizes from 800 x 600 to 2560 x 1440: the radar
// stays round and the status panel square, the scores keep to the right edge, the radio
// messages stay clear of the countdown, and every text ends inside the screen.
#include "GLContextTest.h"
#include "equipment/EquipmentTestSupport.h"

#include "core/HudDrawing.h"
#include "engine/canvas/BitmapFont.h"
#include "engine/gl/GLBitmapFont.h"
#include "engine/gl/GLCanvas.h"
#include "engine/gl/MemoryViewer.h"
#include "equipment/DVEqptInstruments.h"
#include "world/DVViewerCam.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

class HudLayoutRenderTest : public TGLContextTest {};

// The bounding box of the pixels in a part of the picture that the overlay darkened.
struct TBox {
    int Left = 1 << 30, Top = 1 << 30, Right = -1, Bottom = -1;
    int Width() const { return Right - Left + 1; }
    int Height() const { return Bottom - Top + 1; }
};
TBox DarkBox(const TImage& image, int x0, int y0, int x1, int y1) {
    TBox box;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (image.Pixel(x, y)[1] < 150) { // the background is 220 green; half black gives 110
                box.Left = std::min(box.Left, x);
                box.Right = std::max(box.Right, x);
                box.Top = std::min(box.Top, y);
                box.Bottom = std::max(box.Bottom, y);
            }
    return box;
}

// The cockpit overlay of the camera over a plain background of that colour.
TImage RenderOverlay(TDVViewerCam& camera, int w, int h, const TVector& background) {
    TGLMemoryViewer viewer;
    viewer.SetSize(w, h);
    viewer.Buffer.BackgroundColor = background;
    InstallGLCanvas(&viewer.Buffer.Renderer().Materials());
    InstallGLBitmapFontDrawer();
    viewer.Buffer.WrapUpRendering = [&](TOrvaneBuffer&, TRenderContextInfo& info) {
        camera.WrapUpRendering(info.ViewPortWidth, info.ViewPortHeight);
    };
    return viewer.RenderToImage();
}

// A world with a player looking away from the sun (no glare), three teams and a camera on the
// player.
struct TCockpitWorld {
    TArmedWorld T;
    TDVAirplane* Player = nullptr;
    TDVViewerCam* Camera = nullptr;
    explicit TCockpitWorld(const std::string& message = "") {
        T.World.Scoreboard().AddTeam("Blue Squadron", 0);
        Player = T.Add("Player", 0, PointMake(0, 0, 1500));
        Player->Direction = TVector(0, 1, 0, 0);
        if (!message.empty()) T.World.AddMessage(message, nullptr, nullptr);
        T.World.Start();
        Camera = T.World.AddViewerCam();
        Camera->Mobile = "Player";
    }
};

TEST_F(HudLayoutRenderTest, RoundShapesAndTextsInsideTheScreenAtEverySize) {
    TCockpitWorld cockpit("Three bandits, one at a time, straight ahead, and two more behind them.");
    TDVAirplane* player = cockpit.Player;
    TDVViewerCam* camera = cockpit.Camera;
    auto* instruments = [&]() -> TDVEqptInstruments* {
        for (const auto& equipment : player->Equipments)
            if (auto* i = dynamic_cast<TDVEqptInstruments*>(equipment.get())) return i;
        return nullptr;
    }();
    ASSERT_NE(instruments, nullptr);

    const struct { int Width, Height; } sizes[] = {{800, 600}, {1920, 1080}, {2560, 1440}};
    for (const auto& size : sizes) {
        const int w = size.Width, h = size.Height;
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        const TImage image = RenderOverlay(*camera, w, h, {200 / 255.0f, 220 / 255.0f, 240 / 255.0f, 1});
        ASSERT_EQ(image.Width, w);

        // The radar bottom right and the status panel bottom left: as high as they are wide.
        // Looked for below the flight data, whose texts have dark rims.
        const TBox radar = DarkBox(image, w * 2 / 3, h * 3 / 5, w, h);
        const TBox panel = DarkBox(image, 0, h * 3 / 5, w / 3, h);
        ASSERT_GT(radar.Width(), 0);
        ASSERT_GT(panel.Width(), 0);
        EXPECT_NEAR(radar.Width(), radar.Height(), 2) << "the radar is an ellipse";
        EXPECT_NEAR(panel.Width(), panel.Height(), 2) << "the panel is not square";
        EXPECT_NEAR(radar.Height(), 180.0 * h / 768, 3);
        EXPECT_NEAR(w - 1 - radar.Right, 10.0 * h / 768, 2) << "the radar keeps to the right edge";
        EXPECT_NEAR(panel.Left, 10.0 * h / 768, 2);

        // The messages' box top left: its text is readable (the font grows with the screen) and
        // the box ends before the countdown's middle.
        const TBox messages = DarkBox(image, 0, 0, w / 2 + 1, h / 4);
        ASSERT_GT(messages.Width(), 0);
        EXPECT_LT(messages.Right, w / 2 - 40 * h / 768);
        EXPECT_GE(DVMessageFont(w, h).CharHeight(), 12 * h / 768);

        // Every text of the instruments and of the overlay ends inside the screen; the scores'
        // right column ends near the right edge, as on a 4:3 screen.
        const THudLayout layout = HudLayout(w, h);
        TGLWindowsBitmapFont hudFont;
        hudFont.SetFontName("Courrier New");
        hudFont.SetBold(true);
        hudFont.SetSize(TDVEqptInstruments::FontSize(w, h));
        ASSERT_FALSE(instruments->Texts().empty());
        for (const TDVHudText& text : instruments->Texts()) {
            const float x = text.X * layout.Scale(w), y = text.Y * layout.Scale(w);
            const float width = static_cast<float>(hudFont.TextWidth(text.Text));
            const float left = text.Centred ? x - width / 2 : x;
            EXPECT_GE(left, 0) << text.Text;
            EXPECT_LE(left + width, w) << text.Text;
            EXPECT_GE(y, 0) << text.Text;
            EXPECT_LE(y + static_cast<float>(hudFont.CharHeight()), h) << text.Text;
        }
        TGLWindowsBitmapFont& large = DVLargeFont(h);
        const float toLogical = layout.Width / static_cast<float>(w);
        const auto texts = camera->OverlayTexts(
            [&](const std::string& s) { return static_cast<float>(large.TextWidth(s)) * toLogical; },
            layout.Width, static_cast<float>(large.CharHeight()) * toLogical);
        float scoresEnd = 0;
        ASSERT_EQ(texts.size(), 3u);
        for (const TDVOverlayText& text : texts) {
            const float x = text.X * static_cast<float>(w) / text.LogicalWidth;
            const float end = x + static_cast<float>(large.TextWidth(text.Text));
            EXPECT_GE(x, 0) << text.Text;
            EXPECT_LE(end, w) << text.Text;
            scoresEnd = std::max(scoresEnd, end);
        }
        // The third team's row stands under the first one's, not over it.
        EXPECT_GE((texts[2].Y - texts[0].Y) * static_cast<float>(h) / 1200, large.CharHeight());
        EXPECT_GT(scoresEnd, w - 0.12f * static_cast<float>(w)) << "the scores do not keep to the right";
    }
}

// White HUD figures over a white sky: their dark rims keep them readable, while the glyphs
// themselves stay white. Pixels in a part of the picture darker than mid grey.
int DarkPixels(const TImage& image, int x0, int y0, int x1, int y1) {
    int dark = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const uint8_t* p = image.Pixel(x, y);
            dark += p[0] < 128 && p[1] < 128 && p[2] < 128;
        }
    return dark;
}

TEST_F(HudLayoutRenderTest, WhiteTextsStayReadableOverAWhiteSky) {
    TCockpitWorld cockpit;

    const struct { int Width, Height; } sizes[] = {{1024, 768}, {2560, 1440}};
    for (const auto& size : sizes) {
        const int w = size.Width, h = size.Height;
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        const TImage image = RenderOverlay(*cockpit.Camera, w, h, {1, 1, 1, 1});
        ASSERT_EQ(image.Width, w);
        const THudLayout layout = HudLayout(w, h);
        const float s = layout.Scale(w);
        auto region = [&](float x0, float y0, float x1, float y1) {
            return DarkPixels(image, static_cast<int>(x0 * s), static_cast<int>(y0 * s),
                              static_cast<int>(x1 * s), static_cast<int>(y1 * s));
        };
        const float middle = layout.MiddleX(), low = layout.MiddleY();
        // The speed in its box (its lines are white too, and the rims of its figures dark), the
        // throttle under it, "No Target", and the scores at the top right.
        EXPECT_GT(region(middle + 294, low + 376, middle + 331, low + 393), 20) << "speed";
        EXPECT_GT(region(middle + 290, low + 406, middle + 340, low + 422), 20) << "throttle";
        EXPECT_GT(region(middle + 596, low + 598, middle + 680, low + 614), 40) << "No Target";
        EXPECT_GT(region(layout.Width - 300, 0, layout.Width, 40), 40) << "scores";
        // The figures themselves keep their colour: the middle of the speed box has white pixels.
        int white = 0;
        for (int y = static_cast<int>((low + 378) * s); y < static_cast<int>((low + 390) * s); ++y)
            for (int x = static_cast<int>((middle + 300) * s); x < static_cast<int>((middle + 326) * s); ++x)
                white += image.Pixel(x, y)[0] == 255 && image.Pixel(x, y)[2] == 255;
        EXPECT_GT(white, 20);
    }
}

} // namespace
