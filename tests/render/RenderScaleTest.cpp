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

TEST(RenderScaleControl, AutoLowersOnASlowSecondOnly) {
    struct TCase {
        const char* name;
        std::vector<TStretch> stretches;
        int percent;
    } cases[] = {
        {"fast enough", {{60, 10}}, 100},
        {"slow for less than a second", {{45, 0.8}, {60, 5}}, 100},
        {"slow for a second", {{45, 1.2}}, 75},
        {"slow for two seconds", {{45, 2.4}}, 50},
        {"never below half", {{20, 10}}, 50},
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

// A scene whose frame costs Fixed seconds plus PerPixel seconds at full resolution times the
// share of the pixels drawn.
struct TScene {
    double Fixed, PerPixel;
    double Fps(float scale) const { return 1 / (Fixed + PerPixel * scale * scale); }
};

// A scene whose full resolution runs at fps, with that share of its frame growing with the pixels.
TScene SceneAt(double fps, double pixelShare) {
    return {(1 - pixelShare) / fps, pixelShare / fps};
}

struct TRun {
    int Percent = 100;
    int Changes = 0;      // over the whole run
    int LateChanges = 0;  // over its last half
    double FullShare = 0; // of the time at 100 %
};

// Draws the scenes one after the other, each for its seconds, at the scale the control gives.
TRun Play(TRenderScaleControl& control, const std::vector<std::pair<TScene, double>>& scenes) {
    TRun run;
    double total = 0, clock = 0, full = 0;
    for (const auto& [scene, seconds] : scenes) total += seconds;
    float scale = control.Scale();
    for (const auto& [scene, seconds] : scenes)
        for (double t = 0; t < seconds;) {
            const double dt = 1 / scene.Fps(scale);
            const float next = control.Frame(dt);
            if (scale == 1) full += dt;
            if (next != scale) {
                ++run.Changes;
                if (clock > total / 2) ++run.LateChanges;
            }
            scale = next;
            t += dt, clock += dt;
        }
    run.Percent = control.Percent();
    run.FullShare = full / clock;
    return run;
}

TEST(RenderScaleControl, AutoComesBackToFullResolutionWheneverItHoldsTheTarget) {
    struct TCase {
        const char* name;
        std::vector<std::pair<TScene, double>> scenes;
        int percent;
        int lateChanges;
    } cases[] = {
        {"full resolution at 65 fps stays there", {{SceneAt(65, 0.5), 60}}, 100, 0},
        {"full resolution at 60 fps stays there", {{SceneAt(60, 0.8), 60}}, 100, 0},
        // The Demo on many cores: a heavy moment sends it down, the fight moving on brings it
        // back although half resolution gives only a little over the target.
        {"back from half after a heavy moment, mostly fixed cost",
         {{SceneAt(30, 0.3), 10}, {SceneAt(64, 0.3), 30}},
         100,
         0},
        {"back from half after a heavy moment, mostly pixels",
         {{SceneAt(20, 0.9), 10}, {SceneAt(62, 0.9), 30}},
         100,
         0},
        // Tried again after 8 seconds at each step: the last step up comes late.
        {"back from half when the cost learnt in another scene is out of date",
         {{SceneAt(20, 1), 10}, {SceneAt(61, 0), 40}},
         100,
         1},
        {"75 % when it holds the target and 100 % does not", {{SceneAt(45, 0.9), 60}}, 75, 0},
        {"half when nothing holds the target", {{SceneAt(20, 0.5), 60}}, 50, 0},
        {"no see-saw when only the fixed cost is slow", {{SceneAt(40, 0.05), 60}}, 50, 0},
        {"no see-saw just under the target at full", {{SceneAt(52, 0.5), 60}}, 75, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TRenderScaleControl control;
        const TRun run = Play(control, c.scenes);
        EXPECT_EQ(run.Percent, c.percent);
        EXPECT_LE(run.LateChanges, c.lateChanges) << run.Changes << " changes in all";
    }
}

TEST(RenderScaleControl, TheCostOfAStepIsLearntAtAChange) {
    TRenderScaleControl control;
    // Full resolution at 45 fps, all of it growing with the pixels: 75 % runs at 80.
    const TScene scene = SceneAt(45, 1);
    Play(control, {{scene, 1.3}});
    ASSERT_EQ(control.Percent(), 75);
    Play(control, {{scene, 1.1}});
    EXPECT_NEAR(control.RaiseCost(), scene.Fps(0.75f) / scene.Fps(1), 0.05);
    // So it does not try 100 % again while that would miss the target.
    EXPECT_EQ(Play(control, {{scene, 30}}).Changes, 0);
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
