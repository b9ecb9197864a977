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

TEST_F(HudLayoutRenderTest, RoundShapesAndTextsInsideTheScreenAtEverySize) {
    TArmedWorld t;
    t.World.Scoreboard().AddTeam("Blue Squadron", 0);
    TDVAirplane* player = t.Add("Player", 0, PointMake(0, 0, 1500));
    player->Direction = TVector(0, 1, 0, 0); // away from the sun: no glare
    t.World.AddMessage("Three bandits, one at a time, straight ahead, and two more behind them.", nullptr,
                       nullptr);
    t.World.Start();
    TDVViewerCam* camera = t.World.AddViewerCam();
    camera->Mobile = "Player";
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
        TGLMemoryViewer viewer;
        viewer.SetSize(w, h);
        viewer.Buffer.BackgroundColor = {200 / 255.0f, 220 / 255.0f, 240 / 255.0f, 1};
        InstallGLCanvas(&viewer.Buffer.Renderer().Materials());
        InstallGLBitmapFontDrawer();
        viewer.Buffer.WrapUpRendering = [&](TOrvaneBuffer&, TRenderContextInfo& info) {
            camera->WrapUpRendering(info.ViewPortWidth, info.ViewPortHeight);
        };
        const TImage image = viewer.RenderToImage();
        ASSERT_EQ(image.Width, w);

        // The radar bottom right and the status panel bottom left: as high as they are wide.
        const TBox radar = DarkBox(image, w * 2 / 3, h / 2, w, h);
        const TBox panel = DarkBox(image, 0, h / 2, w / 3, h);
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

} // namespace
