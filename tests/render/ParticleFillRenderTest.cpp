// The particles filled at half the view's resolution and laid over it must give the picture
// they give when drawn straight into the view: the smoke and fire of the reference scene among
// its models (whose depth must still hide what is behind them) compared pixel by pixel, and the
// view left as it was for what is drawn after them.
#include "GLContextTest.h"

#include "demos/ParticleDemoEffects.h"
#include "demos/SceneDemo.h"
#include "engine/base/Image.h"
#include "engine/gl/MemoryViewer.h"
#include "engine/particles/ParticleFX.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

struct TDifference {
    int Off = 0;     // pixels with a channel more than the tolerance apart
    int Worst = 0;   // the largest channel difference
    double Mean = 0; // mean channel difference
};

TDifference Compare(const TImage& a, const TImage& b, int tolerance) {
    TDifference d;
    long long sum = 0;
    for (size_t i = 0; i + 3 < a.Pixels.size(); i += 4) {
        int largest = 0;
        for (size_t c = 0; c < 3; ++c) {
            const int diff = std::abs(int(a.Pixels[i + c]) - int(b.Pixels[i + c]));
            largest = std::max(largest, diff);
            sum += diff;
        }
        d.Worst = std::max(d.Worst, largest);
        d.Off += largest > tolerance;
    }
    d.Mean = static_cast<double>(sum) / (static_cast<double>(a.Pixels.size()) / 4 * 3);
    return d;
}

class ParticleFillTest : public TGLContextTest {
protected:
    static constexpr int W = 512, H = 384;
    TReferenceScene scene;
    std::unique_ptr<TReferenceEffects> effects;
    TGLMemoryViewer viewer;

    void SetUp() override {
        effects = std::make_unique<TReferenceEffects>(scene, nullptr);
        scene.SetupBuffer(viewer.Buffer);
        viewer.SetSize(W, H);
        scene.Camera->FocalLength = 7.0f / 60 * H;
    }
    void TearDown() override { effects.reset(); }

    TImage Draw(int divisor) {
        effects->Renderer->FillDivisor = divisor;
        return viewer.RenderToImage();
    }
    // The frame with the particles at full and at half resolution, and without them.
    struct TFrames {
        TImage Full, Half, None;
    };
    TFrames DrawEach() {
        TFrames frames{Draw(1), Draw(2), {}};
        effects->Renderer->Visible = false;
        frames.None = Draw(1);
        effects->Renderer->Visible = true;
        return frames;
    }
};

TEST_F(ParticleFillTest, SoftParticlesAtHalfResolutionLookLikeFullResolution) {
    // Smoke, fire and dust only: the sharp particles are drawn at full resolution anyway.
    effects->Flash->SetRenderer(nullptr);
    effects->Sparks->SetRenderer(nullptr);
    for (float angle : {0.0f, 70.0f, 200.0f}) {
        SCOPED_TRACE(angle);
        scene.SetOrbitAngle(angle);
        const auto [full, half, none] = DrawEach();
        SaveBytesToFile(std::string(DRAVEX_BINARY_DIR) + "/render-particles-half-" +
                            std::to_string(static_cast<int>(angle)) + ".png",
                        EncodePNG(half));
        SaveBytesToFile(std::string(DRAVEX_BINARY_DIR) + "/render-particles-full-" +
                            std::to_string(static_cast<int>(angle)) + ".png",
                        EncodePNG(full));
        // The particles cover much of the picture: without them it is far from either.
        const TDifference shown = Compare(full, none, 8);
        ASSERT_GT(shown.Off, W * H / 20) << "the scene shows too few particles to compare";
        // Half resolution: the same to the eye, within 8/255 on every channel over 98 % of the
        // pixels and far closer on the whole than the particles are to nothing. What differs is
        // a pixel-wide seam along the models seen through the smoke (the depth they hide it by
        // is taken at half resolution), most of it on the wire sphere's one-pixel lines.
        const TDifference d = Compare(full, half, 8);
        EXPECT_LE(d.Off, W * H / 50) << "worst " << d.Worst << ", mean " << d.Mean;
        EXPECT_LT(d.Mean, shown.Mean / 10);
    }
}

TEST_F(ParticleFillTest, SharpParticlesAreDrawnAtFullResolution) {
    // Lines and polygons alone: not a pixel changes with the fill divisor.
    for (TGLParticleFXManager* soft : {static_cast<TGLParticleFXManager*>(effects->Main.Smoke.get()),
                                       static_cast<TGLParticleFXManager*>(effects->Main.Fire.get()),
                                       static_cast<TGLParticleFXManager*>(effects->Main.Dust.get())})
        soft->SetRenderer(nullptr);
    Draw(1); // the first frame of a context differs from the next ones in a few pixels
    for (float angle : {0.0f, 200.0f}) {
        SCOPED_TRACE(angle);
        scene.SetOrbitAngle(angle);
        const auto [full, half, none] = DrawEach();
        ASSERT_GT(Compare(full, none, 8).Off, 100) << "the scene shows no sharp particles";
        EXPECT_EQ(Compare(full, half, 0).Off, 0);
    }
}

TEST_F(ParticleFillTest, AutomaticFillReducesOnlyOnFewThreadsWhenTheSmokeCoversTheViewManyTimes) {
    const std::string renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const bool software =
        renderer.find("llvmpipe") != std::string::npos || renderer.find("softpipe") != std::string::npos;
    Draw(1); // the first frame of a context differs from the next ones in a few pixels
    // The reference scene's smoke and fire as they are, then only the few youngest puffs.
    for (bool thinned : {false, true}) {
        SCOPED_TRACE(thinned);
        if (thinned)
            for (TGLParticleFXManager* m : {static_cast<TGLParticleFXManager*>(effects->Main.Smoke.get()),
                                            static_cast<TGLParticleFXManager*>(effects->Main.Dust.get())})
                m->ClearParticles();
        // A rasterizer of few threads reduces; one of many fills at full size.
        int& threads = viewer.Buffer.Renderer().Materials().RasterizerThreads;
        const int machine = threads;
        for (int rasterizers : {2, 15}) {
            SCOPED_TRACE(rasterizers);
            threads = rasterizers;
            const TImage automatic = Draw(0);
            const double screens = effects->Renderer->LastSoftCoverage() / (W * H);
            // The scene as it is covers the view more than twice over; thinned, hardly at all.
            EXPECT_EQ(screens > 2, !thinned) << screens;
            const TImage full = Draw(1);
            const TImage half = Draw(2);
            const bool reduce = software && rasterizers <= 4 && screens > 2;
            EXPECT_EQ(Compare(automatic, reduce ? half : full, 0).Off, 0) << screens << " screens";
        }
        threads = machine;
    }
}

TEST_F(ParticleFillTest, TheViewIsLeftAsTheParticlesFoundIt) {
    GLint before = -1;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &before);
    viewer.Buffer.BackgroundColor = {0.25f, 0.5f, 0.75f, 1};
    Draw(2);
    // Drawn again with the same settings: the same picture, so nothing the particle pass
    // changed (the clear colour, the bound target, the viewport) leaks into the next frame.
    const TImage first = Draw(2);
    const TImage second = Draw(2);
    EXPECT_EQ(Compare(first, second, 0).Off, 0);
    GLfloat clear[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    EXPECT_FLOAT_EQ(clear[0], 0.25f);
    EXPECT_FLOAT_EQ(clear[2], 0.75f);
    GLint after = -1;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &after);
    EXPECT_EQ(after, before);
}

} // namespace
