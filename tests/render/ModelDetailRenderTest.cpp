// Models drawn at their size on screen: a model outside the view is not drawn at all, a small
// one is drawn with a coarser level of its model, and that level looks like the full model at
// the size where it takes over.
#include "GLContextTest.h"
#include "ImageSimilarity.h"

#include "engine/gl/MemoryViewer.h"
#include "engine/scene/Camera.h"
#include "engine/scene/FreeForm.h"
#include "engine/scene/LightSource.h"
#include "engine/scene/Orvane.h"
#include "engine/scene/Proxy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

// A shipped model under a hidden parent, drawn through a proxy at the origin, as the world
// draws its airplanes; a camera on the +x axis looks at it from a distance.
class TDetailStage {
public:
    explicit TDetailStage(const std::string& file) {
        TGLBaseSceneObject& root = FScene.Objects();
        auto* sun = root.AddNewChild<TGLLightSource>();
        sun->LightStyle = lsParallel;
        sun->SpotDirection = VectorNormalize(VectorMake(0.45f, 0.75f, 0.5f));
        auto* masters = root.AddNewChild<TGLDummyCube>();
        masters->Visible = false;
        Model = masters->AddNewChild<TGLFreeForm>();
        Model->LoadFromFile(std::string(DRAVEX_GAME_DIR) + "/Models/" + file);
        auto* proxy = root.AddNewChild<TGLFreeFormProxy>();
        proxy->SetMasterObject(Model);
        proxy->Direction.SetVector(0, 0, 1);
        proxy->Up.SetVector(0, 1, 0);
        Camera = root.AddNewChild<TGLCamera>();
        Camera->DepthOfView = 100000;
        Camera->Up.SetVector(0, 1, 0);
        Camera->FocalLength = 7.0f / 60 * Height;
        Viewer.SetCamera(Camera);
        Viewer.SetSize(Width, Height);
        Viewer.Buffer.BackgroundColor = {0.8f, 0.85f, 0.9f, 1};
    }

    // The camera at the distance where the model's radius covers that many pixels.
    void LookFrom(float pixels, bool away = false) {
        const TMatrix projection = Camera->ProjectionMatrix(Width, Height);
        const float perUnit = 0.5f * Height * projection.v[1][1];
        const float distance = Model->BoundingRadius() * perUnit / pixels;
        Camera->Position.SetPoint(distance, 0.3f, 0.2f);
        Camera->Direction.SetVector(away ? 1.0f : -1.0f, 0, 0);
    }
    long long Triangles() {
        Viewer.Render();
        return Viewer.Buffer.Renderer().TriangleCount();
    }
    int LevelTriangles(int level) const {
        return level == 0 ? Model->MeshObjects.TriangleCount()
                          : Model->CoarserLevels[level - 1].TriangleCount();
    }

    static constexpr int Width = 1024, Height = 768;
    TOrvane FScene;
    TGLFreeForm* Model = nullptr;
    TGLCamera* Camera = nullptr;
    TGLMemoryViewer Viewer;
};

class ModelDetailRenderTest : public TGLContextTest {};

TEST_F(ModelDetailRenderTest, ASmallModelIsDrawnCoarserAndOneOutOfViewNotAtAll) {
    for (const char* file : {"Kestrel.3ds", "aim9.3ds"}) {
        SCOPED_TRACE(file);
        TDetailStage stage(file);
        ASSERT_EQ(stage.Model->CoarserLevels.size(), 2u);
        struct Case {
            float pixels;
            int level;
        } cases[] = {{300, 0},
                     {DetailLevelRadius(1) * 1.2f, 0},
                     {DetailLevelRadius(1) * 0.8f, 1},
                     {DetailLevelRadius(2) * 0.8f, 2},
                     {3, 2},
                     {300, 0}};
        for (const Case& c : cases) {
            stage.LookFrom(c.pixels);
            EXPECT_EQ(stage.Triangles(), stage.LevelTriangles(c.level)) << c.pixels << " pixels";
        }
        stage.LookFrom(300, true);
        EXPECT_EQ(stage.Triangles(), 0) << "behind the camera";
        stage.LookFrom(3);
        stage.Viewer.Buffer.Renderer().FullDetail = true;
        EXPECT_EQ(stage.Triangles(), stage.LevelTriangles(0)) << "reference pictures draw the full model";
    }
}

TEST_F(ModelDetailRenderTest, ACoarserLevelLooksLikeTheFullModelWhereItTakesOver) {
    for (const char* file : {"Kestrel.3ds", "Vulture.3ds", "aaram.3ds"}) {
        for (int level : {1, 2}) {
            SCOPED_TRACE(std::string(file) + " level " + std::to_string(level));
            TDetailStage stage(file);
            // Just under the radius the level takes over at, where it is drawn largest.
            const float pixels = DetailLevelRadius(level) * 0.89f;
            stage.LookFrom(pixels);
            const TImage coarse = stage.Viewer.RenderToImage();
            ASSERT_EQ(stage.Viewer.Buffer.Renderer().TriangleCount(), stage.LevelTriangles(level));
            stage.Viewer.Buffer.Renderer().FullDetail = true;
            const TImage full = stage.Viewer.RenderToImage();
            // The square around the model.
            const int r = static_cast<int>(std::ceil(pixels)) + 4;
            const int cx = TDetailStage::Width / 2, cy = TDetailStage::Height / 2;
            const std::string stem =
                std::string(DRAVEX_BINARY_DIR) + "/model-detail-" + file + "-" + std::to_string(level);
            SaveBytesToFile(stem + "-full.png", EncodePNG(full));
            SaveBytesToFile(stem + "-level.png", EncodePNG(coarse));
            const double ssim = StructuralSimilarity(full, coarse, cy - r, cy + r, cx - r, cx + r);
            std::printf("%s level %d at %.0f px: similarity %.4f\n", file, level, pixels, ssim);
            EXPECT_GE(ssim, 0.97);
        }
    }
}

} // namespace
