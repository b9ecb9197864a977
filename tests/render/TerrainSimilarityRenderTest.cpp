// The ground and the airplanes over it as shipped against their reference picture at each terrain
// quality: the same view drawn with the reference settings (every patch within the quality
// distance in full, every model at its full level of detail) and with the shipped ones must look
// the same, by structural similarity over the whole frame and over its lower third, where the near
// ground is. Leaving out the ground that nearer ground hides changes no pixel at all.
#include "GLContextTest.h"
#include "ImageSimilarity.h"

#include "engine/gl/MemoryViewer.h"
#include "engine/scene/Camera.h"
#include "engine/scene/FreeForm.h"
#include "engine/scene/LightSource.h"
#include "engine/scene/Orvane.h"
#include "engine/scene/Proxy.h"
#include "engine/terrain/TerrainRenderer.h"
#include "scenery/DesertWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

struct TViewCase {
    const char* name;
    float x, y, height;  // above the ground there
    float heading, down; // degrees from +x; degrees below the horizon
};

// Free flight's opening, a low pass along the mesas, the Demo's chase height over the dunes,
// and a look down from high up.
const TViewCase kViews[] = {
    {"free-flight", -3000, 0, 900, 0, 8},
    {"low-pass", -22000, -20000, 120, 0, 4},
    {"mesas", 3000, 3000, 200, 45, 3},
    {"high", 0, 0, 6000, 45, 35},
};

class TerrainSimilarityRenderTest : public TGLContextTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(TDesertWorld::Available(DRAVEX_GAME_DIR)) << "the build makes the desert";
        desert = std::make_unique<TDesertWorld>(scene.Objects(), DRAVEX_GAME_DIR);
        AddDesertSun(scene.Objects());
        // Airplanes as the world draws them: proxies of hidden masters.
        auto* masters = scene.Objects().AddNewChild<TGLDummyCube>();
        masters->Visible = false;
        for (const char* file : {"Kestrel.3ds", "Vulture.3ds"}) {
            auto* model = masters->AddNewChild<TGLFreeForm>();
            model->LoadFromFile(std::string(DRAVEX_GAME_DIR) + "/Models/" + file);
            for (int i = 0; i < 3; ++i) {
                auto* proxy = scene.Objects().AddNewChild<TGLFreeFormProxy>();
                proxy->SetMasterObject(model);
                airplanes.push_back(proxy);
            }
        }
        camera = scene.Objects().AddNewChild<TGLCamera>();
        camera->Up.SetVector(0, 0, 1);
        viewer = std::make_unique<TGLMemoryViewer>();
        viewer->SetCamera(camera);
        desert->Install(viewer->Buffer);
        desert->Overlay = false;
        viewer->SetSize(Width, Height);
        camera->FocalLength = 7.0f / 60 * Height;
    }
    void TearDown() override {
        viewer.reset();
        desert.reset();
    }
    // The reference draws the hidden ground too unless told otherwise.
    TImage View(const TViewCase& v, int quality, bool reference, bool occlusion = true) {
        desert->ApplyQuality(quality, reference);
        desert->Terrain->OcclusionCulling = occlusion && !reference;
        viewer->Buffer.Renderer().FullDetail = reference;
        camera->Position.SetPoint(v.x, v.y, desert->GroundHeight(v.x, v.y) + v.height);
        const float a = v.heading * 3.14159265f / 180, d = v.down * 3.14159265f / 180;
        const TVector ahead = VectorMake(std::cos(a) * std::cos(d), std::sin(a) * std::cos(d), -std::sin(d));
        camera->Direction.SetVector(ahead.x, ahead.y, ahead.z);
        // The airplanes from 60 units ahead to 4 km, off the view's axis, in several attitudes.
        const TVector side = VectorMake(-std::sin(a), std::cos(a), 0);
        const float distances[] = {60, 250, 700, 1500, 2500, 4000};
        for (size_t i = 0; i < airplanes.size(); ++i) {
            const float far = distances[i], offset = (i % 2 ? 0.12f : -0.1f) * far;
            TVector p = camera->Position.AsVector() + ahead * far + side * offset;
            airplanes[i]->Position.SetPoint(p.x, p.y, p.z - 0.03f * far);
            airplanes[i]->Direction.SetVector(std::cos(a + i), std::sin(a + i), 0.1f * i);
            airplanes[i]->Up.SetVector(0, 0.3f * i, 1);
        }
        // Twice: the first frame fetches the tiles, the second draws them settled.
        viewer->Render();
        TImage image = viewer->RenderToImage();
        triangles = static_cast<int>(viewer->Buffer.Renderer().TriangleCount());
        terrainTriangles = desert->Terrain->LastTriangleCount();
        return image;
    }

    static constexpr int Width = 1024, Height = 768;
    TOrvane scene;
    TGLCamera* camera = nullptr;
    std::unique_ptr<TDesertWorld> desert;
    std::unique_ptr<TGLMemoryViewer> viewer;
    std::vector<TGLBaseSceneObject*> airplanes;
    int triangles = 0, terrainTriangles = 0;
};

TEST_F(TerrainSimilarityRenderTest, TheShippedGroundLooksLikeItsReferenceAtEachQuality) {
    for (int quality : {0, 1, 2}) {
        for (const TViewCase& v : kViews) {
            SCOPED_TRACE(std::string(v.name) + " at quality " + std::to_string(quality));
            const TImage reference = View(v, quality, true);
            const int referenceTriangles = triangles;
            const TImage shipped = View(v, quality, false);
            const std::string stem =
                std::string(DRAVEX_BINARY_DIR) + "/terrain-" + v.name + "-q" + std::to_string(quality);
            SaveBytesToFile(stem + "-reference.png", EncodePNG(reference));
            SaveBytesToFile(stem + "-shipped.png", EncodePNG(shipped));
            const double whole = StructuralSimilarity(reference, shipped);
            const double lower = StructuralSimilarity(reference, shipped, Height * 2 / 3, Height);
            std::printf("%-12s quality %d: %7d triangles against %7d, similarity %.4f, lower third %.4f\n",
                        v.name, quality, triangles, referenceTriangles, whole, lower);
            EXPECT_GE(whole, 0.97);
            EXPECT_GE(lower, 0.99);
        }
    }
}

TEST_F(TerrainSimilarityRenderTest, GroundHiddenByNearerGroundIsLeftOutWithoutChangingAPixel) {
    // Low over the dunes and along the mesas much of the far ground lies behind nearer
    // ground; leaving it out must not change the picture at all.
    for (int quality : {0, 1, 2}) {
        for (const TViewCase& v : kViews) {
            SCOPED_TRACE(std::string(v.name) + " at quality " + std::to_string(quality));
            const TImage all = View(v, quality, false, false);
            const int allTriangles = terrainTriangles;
            const TImage culled = View(v, quality, false, true);
            int off = 0;
            for (size_t i = 0; i < all.Pixels.size(); ++i) off += all.Pixels[i] != culled.Pixels[i];
            std::printf(
                "%-12s quality %d: %6d terrain triangles, %6d with the hidden ground, %d values off\n",
                v.name, quality, terrainTriangles, allTriangles, off);
            EXPECT_EQ(off, 0);
            EXPECT_LE(terrainTriangles, allTriangles);
            if (std::string(v.name) == "low-pass" || std::string(v.name) == "mesas")
                EXPECT_LT(terrainTriangles, allTriangles * 9 / 10);
        }
    }
}

TEST_F(TerrainSimilarityRenderTest, TheGroundsProgramDrawsWhatItsFixedStagesDraw) {
    // The ground goes through a program standing in for its material's texture stages and
    // fog; the fixed-function stages must give the same picture, all but a few values to a
    // step of the last bit.
    TTextureStagePrograms& programs = viewer->Buffer.Renderer().Materials().StagePrograms();
    for (int quality : {0, 2}) {
        for (const TViewCase& v : kViews) {
            SCOPED_TRACE(std::string(v.name) + " at quality " + std::to_string(quality));
            programs.Enabled = false;
            const TImage fixed = View(v, quality, false);
            programs.Enabled = true;
            const TImage programmed = View(v, quality, false);
            int worst = 0, off = 0;
            for (size_t i = 0; i < fixed.Pixels.size(); ++i) {
                const int d = std::abs(fixed.Pixels[i] - programmed.Pixels[i]);
                worst = std::max(worst, d);
                off += d > 1;
            }
            // A few pixels may take the neighbouring mipmap level, where the level is chosen
            // from derivatives rounded a little differently.
            const double similarity = StructuralSimilarity(fixed, programmed);
            std::printf("%-12s quality %d: largest difference %d, %d values off by more than one, "
                        "similarity %.5f\n",
                        v.name, quality, worst, off, similarity);
            EXPECT_LT(off, static_cast<int>(fixed.Pixels.size() / 1000));
            EXPECT_GE(similarity, 0.999);
        }
    }
}

} // namespace
