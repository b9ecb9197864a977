// The render scale: the automatic choice from the frame rate, and a scaled frame that fills
// the whole view while its overlay keeps the full resolution.
#include "GLContextTest.h"

#include "engine/gl/MemoryViewer.h"
#include "engine/gl/RenderScaleControl.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Orvane.h"
#include "scenery/DesertWorld.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

struct TStretch {
    double Fps, Seconds;
};

// Frames at each rate for so long; returns the percentage drawn at the end.
int Feed(TRenderScaleControl& control, const std::vector<TStretch>& stretches) {
    for (const TStretch& s : stretches) {
        const int frames = static_cast<int>(std::lround(s.Fps * s.Seconds));
        for (int i = 0; i < frames; ++i) control.Frame(1 / s.Fps);
    }
    return control.Percent();
}

TEST(RenderScaleControl, AutoFollowsTheFrameRateWithHysteresis) {
    struct TCase {
        const char* name;
        std::vector<TStretch> stretches;
        int percent;
    } cases[] = {
        {"fast enough", {{60, 10}}, 100},
        {"slow for less than a second", {{45, 0.9}, {60, 5}}, 100},
        {"slow for a second", {{45, 1.2}}, 75},
        {"slow for two seconds", {{45, 2.4}}, 50},
        {"never below half", {{20, 10}}, 50},
        {"between the thresholds keeps the step", {{45, 1.2}, {60, 20}}, 75},
        {"fast again raises", {{45, 1.2}, {80, 1.5}}, 100},
        {"a raise taken back waits twice as long", {{45, 1.2}, {80, 1.5}, {45, 1.2}, {80, 1.5}}, 75},
        {"and raises after the longer wait", {{45, 1.2}, {80, 1.5}, {45, 1.2}, {80, 2.6}}, 100},
        {"a single long frame does not lower", {{60, 0.5}, {2, 0.5}, {60, 2}}, 100},
        {"two frames a second lower", {{2, 1}}, 75},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TRenderScaleControl control;
        EXPECT_TRUE(control.Automatic());
        EXPECT_EQ(Feed(control, c.stretches), c.percent);
    }
}

TEST(RenderScaleControl, AFixedScaleIgnoresTheFrameRate) {
    for (int percent : {100, 75, 50}) {
        TRenderScaleControl control;
        control.SetPercent(percent);
        EXPECT_FALSE(control.Automatic());
        EXPECT_EQ(Feed(control, {{10, 5}, {200, 5}}), percent);
        EXPECT_FLOAT_EQ(control.Scale(), percent / 100.0f);
    }
    TRenderScaleControl control;
    control.SetPercent(33);
    EXPECT_EQ(control.Percent(), 100) << "an unknown scale draws the full picture";
}

class RenderScaleTest : public TGLContextTest {};

TEST_F(RenderScaleTest, AScaledFrameFillsTheViewAndKeepsTheOverlaySharp) {
    ASSERT_TRUE(TDesertWorld::Available(DRAVEX_GAME_DIR)) << "the build makes the desert";
    TOrvane scene;
    TDesertWorld desert(scene.Objects(), DRAVEX_GAME_DIR);
    auto* camera = scene.Objects().AddNewChild<TGLCamera>();
    camera->Up.SetVector(0, 0, 1);
    TGLMemoryViewer viewer;
    viewer.SetCamera(camera);
    desert.Install(viewer.Buffer);
    const int w = 400, h = 300;
    viewer.SetSize(w, h);
    camera->FocalLength = 7.0f / 60 * h;
    camera->Position.SetPoint(2000, -3000, desert.GroundHeight(2000, -3000) + 300);
    camera->Direction.SetVector(0.5f, 0.86f, -0.07f);
    const TImage full = viewer.RenderToImage();
    EXPECT_EQ(viewer.Buffer.SceneWidth(), w);
    viewer.Buffer.RenderScale = 0.5f;
    const TImage half = viewer.RenderToImage();
    SaveBytesToFile(DRAVEX_BINARY_DIR "/render-scale-100.png", EncodePNG(full));
    SaveBytesToFile(DRAVEX_BINARY_DIR "/render-scale-50.png", EncodePNG(half));
    EXPECT_EQ(viewer.Buffer.SceneWidth(), w / 2);
    EXPECT_EQ(viewer.Buffer.SceneHeight(), h / 2);
    EXPECT_EQ(viewer.Buffer.Width(), w);

    auto green = [](const uint8_t* p) { return p[1] > 200 && p[0] < 60 && p[2] < 60; };
    int greenFull = 0, greenHalf = 0, sameGreen = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool a = green(full.Pixel(x, y)), b = green(half.Pixel(x, y));
            greenFull += a, greenHalf += b, sameGreen += a && b;
        }
    // The overlay's green sight is drawn pixel for pixel the same over the smaller scene.
    ASSERT_GT(greenFull, 50);
    EXPECT_EQ(greenHalf, greenFull);
    EXPECT_EQ(sameGreen, greenFull);
    // The scene covers the whole view: the sky at the top and the ground at the bottom are
    // as bright as at 100 %.
    auto bandMean = [&](const TImage& image, int y0, int y1) {
        double sum = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < w; ++x) {
                const uint8_t* p = image.Pixel(x, y);
                sum += (p[0] + p[1] + p[2]) / 3.0;
            }
        return sum / (static_cast<double>(w) * (y1 - y0));
    };
    EXPECT_NEAR(bandMean(half, 0, h / 5), bandMean(full, 0, h / 5), 6);
    EXPECT_NEAR(bandMean(half, h * 4 / 5, h), bandMean(full, h * 4 / 5, h), 6);
}

} // namespace
