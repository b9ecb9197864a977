// The desert under the sky box with the game's settings, drawn offscreen and checked by pixel
// statistics: terrain below, sky above and fog between with no band of background; no gaps
// looking straight down over a tile corner; the quality settings; the 2D canvas and text.
#include "GLContextTest.h"

#include "engine/gl/MemoryViewer.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Orvane.h"
#include "engine/scene/SkyBox.h"
#include "engine/terrain/TerrainRenderer.h"
#include "scenery/DesertWorld.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace {

struct TRgb {
    float r, g, b;
};

TRgb At(const TImage& image, int x, int yFromTop) {
    const uint8_t* p = image.Pixel(x, yFromTop);
    return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f};
}

// Mean colour of one row (from the top).
TRgb RowMean(const TImage& image, int y) {
    TRgb sum{0, 0, 0};
    for (int x = 0; x < image.Width; ++x) {
        TRgb c = At(image, x, y);
        sum = {sum.r + c.r, sum.g + c.g, sum.b + c.b};
    }
    return {sum.r / image.Width, sum.g / image.Width, sum.b / image.Width};
}

float Distance(TRgb a, TRgb b) {
    return std::sqrt((a.r - b.r) * (a.r - b.r) + (a.g - b.g) * (a.g - b.g) + (a.b - b.b) * (a.b - b.b));
}

const TRgb Fog{0.824f, 0.863f, 0.902f};

class TerrainRenderTest : public TGLContextTest {
protected:
    TOrvane scene;
    TGLCamera* camera = nullptr;
    std::unique_ptr<TDesertWorld> desert;
    std::unique_ptr<TGLMemoryViewer> viewer;

    void SetUp() override {
        ASSERT_TRUE(TDesertWorld::Available(DRAVEX_GAME_DIR)) << "the build makes the desert";
        desert = std::make_unique<TDesertWorld>(scene.Objects(), DRAVEX_GAME_DIR);
        camera = scene.Objects().AddNewChild<TGLCamera>();
        camera->Up.SetVector(0, 0, 1);
        viewer = std::make_unique<TGLMemoryViewer>();
        viewer->SetCamera(camera);
        desert->Install(viewer->Buffer);
        desert->Overlay = false;
    }
    void TearDown() override {
        viewer.reset();
        desert.reset();
    }
    // Above the ground at (x, y) by height, looking along the heading (degrees from +x),
    // pitched down by the given degrees.
    TImage View(float x, float y, float height, float heading, float down, int w, int h) {
        viewer->SetSize(w, h);
        camera->FocalLength = 7.0f / 60 * h;
        camera->Position.SetPoint(x, y, desert->GroundHeight(x, y) + height);
        float a = heading * 3.14159265f / 180, d = down * 3.14159265f / 180;
        camera->Direction.SetVector(std::cos(a) * std::cos(d), std::sin(a) * std::cos(d), -std::sin(d));
        return viewer->RenderToImage();
    }
};

TEST_F(TerrainRenderTest, HorizonFromLowAndHighMeetsWithoutASeam) {
    for (float height : {300.0f, 5000.0f}) {
        SCOPED_TRACE(height);
        const int w = 800, h = 600;
        TImage image = View(2000, -3000, height, 60, 4, w, h);
        SaveBytesToFile(std::string(DRAVEX_BINARY_DIR) + "/render-desert-" + std::to_string(int(height)) +
                            ".png",
                        EncodePNG(image));
        // Sky at the top: bluer than the fog, brighter blue than red.
        TRgb top = RowMean(image, 2);
        EXPECT_GT(top.b, top.r + 0.1f);
        // Sand at the bottom: warm, far from the fog colour.
        TRgb bottom = RowMean(image, h - 3);
        EXPECT_GT(bottom.r, bottom.b + 0.05f);
        EXPECT_GT(Distance(bottom, Fog), 0.15f);
        // From the bottom up, the rows turn into the fog colour at the horizon and into the sky
        // above it. A seam or a band of background is a row far from both its neighbours; the
        // cliffs of mesas on the horizon make a few such rows, a seam makes a strong one.
        int jumps = 0;
        for (int y = 1; y + 1 < h; ++y) {
            TRgb a = RowMean(image, y - 1), b = RowMean(image, y), c = RowMean(image, y + 1);
            float jump = std::min(Distance(a, b), Distance(b, c));
            jumps += jump > 0.06f;
            EXPECT_LT(jump, 0.2f) << "row " << y;
        }
        EXPECT_LE(jumps, h / 50);
        // Where the terrain meets the sky, the colour is the fog's.
        float best = 10;
        for (int y = 0; y < h; ++y) best = std::min(best, Distance(RowMean(image, y), Fog));
        EXPECT_LT(best, 0.05f);
    }
}

TEST_F(TerrainRenderTest, NoGapsLookingDownOverATileCorner) {
    // Background magenta and no sky: any background pixel is a hole in the terrain. The
    // corner of four tiles (every 64 samples, 6400 world units) lies under the camera.
    viewer->Buffer.BackgroundColor = {1, 0, 1, 1};
    desert->SkyBox->Visible = false;
    for (float height : {400.0f, 3000.0f}) {
        for (int quality : {0, 1, 2}) {
            desert->ApplyQuality(quality);
            const int w = 400, h = 300;
            TImage image = View(-51200 + 6400 * 8 + 0.5f, -51200 + 6400 * 9 + 0.5f, height, 30, 89.9f, w, h);
            int holes = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    TRgb c = At(image, x, y);
                    holes += c.r > 0.95f && c.g < 0.05f && c.b > 0.95f;
                }
            EXPECT_EQ(holes, 0) << "height " << height << " quality " << quality;
        }
    }
}

TEST_F(TerrainRenderTest, QualitySettingsSpendDifferentTriangles) {
    int previous = 0;
    for (int quality : {0, 1, 2}) {
        desert->ApplyQuality(quality);
        View(2000, -3000, 300, 60, 4, 320, 240);
        int triangles = desert->Terrain->LastTriangleCount();
        EXPECT_GT(triangles, previous) << quality;
        EXPECT_LE(triangles, desert->Terrain->MaxCLODTriangles);
        previous = triangles;
    }
}

TEST_F(TerrainRenderTest, FasterSettingsLookTheSameAsFullDetail) {
    // The frame as the ground was drawn before it was made faster: full detail in the
    // quality distance unless a coarser level is exactly the same surface, no relaxing by the
    // fog, lit vertices. Today's settings must give the same picture to the eye: within
    // 8/255 on every channel over 99 % of the pixels, for every quality and from low and
    // high over the ground.
    struct TLook {
        float X, Y, Height, Heading, Down;
    };
    const TLook looks[] = {
        {2000, -3000, 300, 60, 4}, {-8000, 12000, 60, 200, 2}, {5000, 5000, 3000, 120, 25}};
    TGLTerrainRenderer& terrain = *desert->Terrain;
    TGLMaterial& material = desert->Materials.LibMaterialByName("Terrain")->Material;
    const int w = 512, h = 384;
    for (int quality : {0, 1, 2})
        for (const TLook& look : looks) {
            SCOPED_TRACE(testing::Message() << "quality " << quality << " at height " << look.Height);
            desert->ApplyQuality(quality);
            const TImage fast = View(look.X, look.Y, look.Height, look.Heading, look.Down, w, h);
            const int fastTriangles = terrain.LastTriangleCount();
            const float tolerance = terrain.QualityTolerance;
            const uint32_t options = material.MaterialOptions;
            terrain.QualityTolerance = 0;
            terrain.FogRelaxesPrecision = false;
            material.MaterialOptions = 0;
            const TImage full = View(look.X, look.Y, look.Height, look.Heading, look.Down, w, h);
            const int fullTriangles = terrain.LastTriangleCount();
            terrain.QualityTolerance = tolerance;
            terrain.FogRelaxesPrecision = true;
            material.MaterialOptions = options;
            int off = 0, worst = 0;
            for (size_t i = 0; i < full.Pixels.size(); i += 4) {
                int largest = 0;
                for (size_t c = 0; c < 3; ++c)
                    largest = std::max(largest, std::abs(int(full.Pixels[i + c]) - int(fast.Pixels[i + c])));
                worst = std::max(worst, largest);
                if (largest > 8) ++off;
            }
            EXPECT_LE(off, w * h / 100) << "worst difference " << worst;
            EXPECT_LE(fastTriangles, fullTriangles);
        }
}

TEST_F(TerrainRenderTest, SoftwareRasterizersFilterTheGroundWithinOneMipmapLevel) {
    // The ground's textures ask for anisotropy; a software rasterizer gives them the nearest
    // mipmap level instead; the sky, always seen magnified, has no mipmaps to choose from.
    View(2000, -3000, 300, 60, 4, 64, 48);
    const std::string renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const bool software =
        renderer.find("llvmpipe") != std::string::npos || renderer.find("softpipe") != std::string::npos;
    auto minFilter = [&](TGLMaterialLibrary& library, const char* name) {
        GLuint texture =
            viewer->Buffer.Renderer().Materials().TextureName(library.LibMaterialByName(name)->Texture);
        GLint filter = 0;
        glBindTexture(GL_TEXTURE_2D, texture);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
        glBindTexture(GL_TEXTURE_2D, 0);
        return filter;
    };
    const GLint detail = software ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR_MIPMAP_LINEAR;
    EXPECT_EQ(minFilter(desert->Materials, "Detail"), detail) << renderer;
    EXPECT_EQ(minFilter(desert->Materials, "Detail2"), detail) << renderer;
    EXPECT_EQ(minFilter(desert->Materials, "Terrain"), GL_LINEAR_MIPMAP_NEAREST) << renderer;
    EXPECT_EQ(minFilter(desert->SkyMaterials, "north"), GL_LINEAR) << renderer;
}

TEST_F(TerrainRenderTest, CanvasShapesAndTextOverTheFrame) {
    // The overlay alone on black, at half the logical size: shapes land where their logical
    // units put them, stretched.
    viewer->Buffer.BackgroundColor = {0, 0, 0, 1};
    desert->SkyBox->Visible = false;
    desert->Terrain->Visible = false;
    desert->Overlay = true;
    desert->Caption = "Dravex 1024";
    const int w = 512, h = 384;
    TImage image = View(0, 0, 300, 0, 0, w, h);
    SaveBytesToFile(DRAVEX_BINARY_DIR "/render-canvas.png", EncodePNG(image));
    auto green = [](TRgb c) { return c.g > 0.8f && c.r < 0.2f && c.b < 0.2f; };
    // The corner brackets around the centre (512, 384 logical = 256, 192 pixels), 40 units out.
    int bracket = 0;
    for (int y = 188; y <= 196; ++y)
        bracket += green(At(image, 256 - 20, y)) || green(At(image, 256 - 21, y));
    EXPECT_EQ(bracket, 0) << "the brackets leave the middle of the sides open";
    int corner = 0;
    for (int d = 0; d <= 10; ++d)
        corner += green(At(image, 256 - 20 + d, 192 + 20)) || green(At(image, 256 - 20 + d, 192 + 19));
    EXPECT_GE(corner, 8);
    // The yellow filled circle at (900, 650) logical: (450, 325) pixels, radius 20.
    TRgb disc = At(image, 450, 325);
    EXPECT_GT(disc.r, 0.9f);
    EXPECT_GT(disc.g, 0.9f);
    EXPECT_LT(disc.b, 0.1f);
    TRgb outside = At(image, 450, 325 - 24);
    EXPECT_LT(outside.r, 0.1f);
    // The caption: white pixels in the band at the top left, none right of its width.
    const int textWidth = desert->Font.TextWidth("Dravex 1024");
    int white = 0, beyond = 0;
    for (int y = 18; y < 18 + desert->Font.CharHeight(); ++y)
        for (int x = 0; x < w; ++x) {
            TRgb c = At(image, x, y);
            bool isWhite = c.r > 0.9f && c.g > 0.9f && c.b > 0.9f;
            if (x >= 20 && x < 20 + textWidth)
                white += isWhite;
            else if (x > 20 + textWidth + 2)
                beyond += isWhite;
        }
    EXPECT_GT(white, 100);
    EXPECT_EQ(beyond, 0);
    // The white points below the circle, four pixels wide: (452 + 30 i, 520) logical.
    for (int i = 0; i < 5; ++i) {
        TRgb p = At(image, 226 + 15 * i, 260);
        EXPECT_GT(p.r + p.g + p.b, 2.7f) << i;
    }
    // The frame outside the shapes stays background, the buffer's alpha untouched by the
    // half-transparent band.
    TRgb empty = At(image, 100, 300);
    EXPECT_LT(empty.r + empty.g + empty.b, 0.05f);
    EXPECT_EQ(image.Pixel(100, 20)[3], 255);
}

} // namespace
