// The tool box's top views of models, drawn offscreen as the cockpit display gets them: the
// shipped fighter and a one-triangle fixture that tells left from right and nose from tail,
// then the files that cannot be drawn. The pictures, as the display shows them, are written
// as top-view-*.png under top-view-test in the build folder.
#include "frontend/ToolBox.h"

#include "GLContextTest.h"
#include "engine/base/Errors.h"
#include "engine/base/Image.h"
#include "engine/gl/SceneRenderer.h"
#include "engine/scene/File3DS.h"
#include "engine/scene/FreeForm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

class TopViewRenderTest : public TGLContextTest {
protected:
    void SetUp() override {
        ToolBox = std::make_unique<TDMToolBox>();
        Folder = std::filesystem::path(DRAVEX_BINARY_DIR) / "top-view-test" /
                 testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove_all(Folder);
        std::filesystem::create_directories(Folder);
    }
    // The tool box goes while the window's context is still current.
    void TearDown() override { ToolBox.reset(); }

    std::unique_ptr<TDMToolBox> ToolBox;
    std::filesystem::path Folder;
};

int Alpha(const TImage& image, int x, int y) {
    return image.Pixel(x, y)[3];
}

// The picture as the cockpit display shows it, four times larger for looking at: its alpha
// lays a green pen colour over the panel's dark grey.
void SaveShown(const TImage& image, const std::filesystem::path& file) {
    const int k = 4;
    TImage shown(image.Width * k, image.Height * k, 0);
    for (int y = 0; y < shown.Height; ++y)
        for (int x = 0; x < shown.Width; ++x) {
            const float a = image.Pixel(x / k, y / k)[3] / 255.0f;
            uint8_t* p = shown.Pixel(x, y);
            p[0] = static_cast<uint8_t>(40 + a * (60 - 40));
            p[1] = static_cast<uint8_t>(40 + a * (230 - 40));
            p[2] = static_cast<uint8_t>(40 + a * (90 - 40));
            p[3] = 255;
        }
    SaveBytesToFile(file.string(), EncodePNG(shown));
}

// The box of the pixels with some alpha, y from the top; right < left when none.
struct TOutline {
    int left = 1 << 20, right = -1, top = 1 << 20, bottom = -1, covered = 0;
    float Width() const { return static_cast<float>(right - left + 1); }
    float Height() const { return static_cast<float>(bottom - top + 1); }
};

TOutline Outline(const TImage& image) {
    TOutline o;
    for (int y = 0; y < image.Height; ++y)
        for (int x = 0; x < image.Width; ++x)
            if (Alpha(image, x, y) > 0) {
                ++o.covered;
                o.left = std::min(o.left, x);
                o.right = std::max(o.right, x);
                o.top = std::min(o.top, y);
                o.bottom = std::max(o.bottom, y);
            }
    return o;
}

// The pixel showing the model point (x, z) in a picture of size pixels that spans the
// radius r each way from the origin: +x (the left wing) to the left, +z (the nose) up.
std::pair<int, int> PixelOf(float x, float z, float r, int size) {
    const float perUnit = size / 2.0f / r;
    return {static_cast<int>(std::floor(size / 2.0f - x * perUnit)),
            static_cast<int>(std::floor(size / 2.0f - z * perUnit))};
}

TEST_F(TopViewRenderTest, KestrelFromAboveFillsItsRadiusWithItsOutline) {
    const std::string file = std::string(DRAVEX_GAME_DIR) + "/Models/Kestrel.3ds";
    TGLFreeForm model;
    model.LoadFromFile(file);
    TVector lo, hi;
    ASSERT_TRUE(model.MeshObjects.GetExtents(lo, hi));
    const TVector half = (hi - lo) * 0.5f;
    const float r = std::sqrt(half.x * half.x + half.y * half.y + half.z * half.z);

    float inverseRadius = 0;
    TImage picture = ToolBox->RenderTopView(file, 64, inverseRadius);
    SaveShown(picture, Folder / "top-view-Kestrel.png");
    ASSERT_EQ(picture.Width, 64);
    ASSERT_EQ(picture.Height, 64);
    EXPECT_NEAR(inverseRadius, 1 / r, 1e-6f);
    // The radius the world's shared models give, so the picture's scale and the airplane agree.
    EXPECT_FLOAT_EQ(inverseRadius, 1 / model.BoundingRadius());

    for (auto [x, y] : {std::pair{0, 0}, {63, 0}, {0, 63}, {63, 63}})
        EXPECT_EQ(Alpha(picture, x, y), 0) << x << "," << y;
    EXPECT_GT(Alpha(picture, 32, 32), 200);
    // White everywhere: the cockpit display colours it through the alpha.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            if (Alpha(picture, x, y) > 0) {
                const uint8_t* p = picture.Pixel(x, y);
                ASSERT_GT(std::min({p[0], p[1], p[2]}), 240) << x << "," << y;
            }

    // The outline's box is the model's box from above, where the radius puts it.
    TOutline o = Outline(picture);
    const float perUnit = 32 * inverseRadius;
    EXPECT_NEAR(o.Width(), (hi.x - lo.x) * perUnit, 2);
    EXPECT_NEAR(o.Height(), (hi.z - lo.z) * perUnit, 2);
    EXPECT_NEAR(o.Width() / o.Height(), (hi.x - lo.x) / (hi.z - lo.z), 0.08f);
    EXPECT_NEAR(o.left, 32 - hi.x * perUnit, 1.5f);
    EXPECT_NEAR(o.top, 32 - hi.z * perUnit, 1.5f);

    // The same model at the instruments' other size, from the same tool box.
    TImage small = ToolBox->RenderTopView(file, 32, inverseRadius);
    EXPECT_EQ(small.Width, 32);
    EXPECT_EQ(small.Height, 32);
    EXPECT_NEAR(Outline(small).Width(), (hi.x - lo.x) * 16 * inverseRadius, 1.5f);
    // However small, a top view shows the full model, not one of its coarser levels.
    EXPECT_EQ(ToolBox->MemoryViewer.Buffer.Renderer().TriangleCount(), model.MeshObjects.TriangleCount());
}

// One triangle, lying flat and facing down, in the box x -2..2, z -1..1: the corner at
// (+2, +1) is on the left wing's side ahead, the missing half is on the right.
TEST_F(TopViewRenderTest, TheLeftWingIsOnTheLeftAndTheNoseUpFacesSeenFromBehindIncluded) {
    T3DSModel model;
    TMeshObject& mesh = model.Meshes.Add("Wedge");
    mesh.Vertices = {PointMake(2, 0, -1), PointMake(-2, 0, -1), PointMake(2, 0, 1)};
    mesh.FaceGroups.push_back({"", {0, 2, 1}, {0}});
    mesh.BuildNormals();
    ASSERT_LT(mesh.Normals[0].y, 0) << "the fixture faces down";
    const std::string file = (Folder / "wedge.3ds").string();
    SaveModel3DS(model, file);

    float inverseRadius = 0;
    TImage picture = ToolBox->RenderTopView(file, 64, inverseRadius);
    SaveShown(picture, Folder / "top-view-wedge.png");
    const float r = std::sqrt(5.0f);
    EXPECT_NEAR(inverseRadius, 1 / r, 1e-6f);

    const struct {
        float x, z;
        bool covered;
    } points[] = {
        {1.5f, 0.5f, true},   // left wing side, ahead
        {1.5f, -0.7f, true},  // left wing side, behind
        {-1.5f, -0.8f, true}, // right side at the tail edge
        {-1.2f, 0.6f, false}, // right side ahead: the missing half
        {0, 0.8f, false},
    };
    for (const auto& p : points) {
        auto [x, y] = PixelOf(p.x, p.z, r, 64);
        if (p.covered)
            EXPECT_GT(Alpha(picture, x, y), 200) << p.x << "," << p.z;
        else
            EXPECT_EQ(Alpha(picture, x, y), 0) << p.x << "," << p.z;
    }
    // Edges in pixel boundaries: the full edges (left, tail) sharp, the corners ending in a
    // tip (right, nose) a pixel short at most.
    TOutline o = Outline(picture);
    EXPECT_NEAR(o.left, 32 - 2 * 32 / r, 1);
    EXPECT_NEAR(o.bottom + 1, 32 + 32 / r, 1);
    EXPECT_NEAR(o.right + 1, 32 + 2 * 32 / r, 2);
    EXPECT_NEAR(o.top, 32 - 32 / r, 2);
}

TEST_F(TopViewRenderTest, FilesThatCannotBeDrawnRaiseFileErrorsNamingThem) {
    T3DSModel flat;
    TMeshObject& mesh = flat.Meshes.Add("Point");
    mesh.Vertices = {PointMake(1, 1, 1), PointMake(1, 1, 1), PointMake(1, 1, 1)};
    mesh.FaceGroups.push_back({"", {0, 1, 2}, {0}});
    mesh.BuildNormals();
    SaveModel3DS(flat, (Folder / "point.3ds").string());
    std::ofstream((Folder / "garbage.3ds").string(), std::ios::binary) << "not a model at all";

    const std::string good = std::string(DRAVEX_GAME_DIR) + "/Models/aim9.3ds";
    float inverseRadius = 0;
    const TImage before = ToolBox->RenderTopView(good, 32, inverseRadius);
    const float goodInverse = inverseRadius;

    for (const char* name : {"missing.3ds", "garbage.3ds", "point.3ds"}) {
        SCOPED_TRACE(name);
        const std::string file = (Folder / name).string();
        inverseRadius = -1;
        try {
            ToolBox->RenderTopView(file, 32, inverseRadius);
            ADD_FAILURE() << "no error";
        } catch (const EFileError& e) {
            EXPECT_NE(std::string(e.what()).find(file), std::string::npos) << e.what();
        }
        EXPECT_EQ(inverseRadius, -1) << "left as it was";
    }
    // The tool box still draws after the refusals.
    const TImage after = ToolBox->RenderTopView(good, 32, inverseRadius);
    EXPECT_EQ(inverseRadius, goodInverse);
    EXPECT_EQ(after.Pixels, before.Pixels);
}

} // namespace
