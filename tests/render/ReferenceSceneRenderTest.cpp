// Draws the reference scene under SDL's offscreen driver and checks the pictures by pixel
// statistics: the sky where nothing is, each model's colour where it stands, fog towards
// the far plane, an offscreen top view's alpha, and the screenshot command.
#include "GLContextTest.h"

#include "demos/SceneDemo.h"
#include "engine/base/Image.h"
#include "engine/gl/MemoryViewer.h"
#include "engine/scene/FreeForm.h"
#include "engine/scene/Proxy.h"
#include "engine/scene/Sphere.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

struct TRgb {
    float r, g, b, a;
};

TRgb At(const TImage& image, int x, int yFromBottom) {
    const uint8_t* p = image.Pixel(x, image.Height - 1 - yFromBottom);
    return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
}

// Mean colour of a (2r+1)^2 block around (x, y from the bottom).
TRgb Mean(const TImage& image, int x, int y, int r = 2) {
    TRgb sum{0, 0, 0, 0};
    int n = 0;
    for (int j = y - r; j <= y + r; ++j)
        for (int i = x - r; i <= x + r; ++i) {
            if (i < 0 || j < 0 || i >= image.Width || j >= image.Height) continue;
            TRgb c = At(image, i, j);
            sum = {sum.r + c.r, sum.g + c.g, sum.b + c.b, sum.a + c.a};
            ++n;
        }
    return {sum.r / n, sum.g / n, sum.b / n, sum.a / n};
}

float Distance(const TRgb& c, const TVector& v) {
    return std::sqrt((c.r - v.x) * (c.r - v.x) + (c.g - v.y) * (c.g - v.y) + (c.b - v.z) * (c.b - v.z));
}

class RenderTest : public TGLContextTest {};

TEST_F(RenderTest, ReferenceSceneShowsSkyModelsAndFog) {
    const int w = 640, h = 480;
    TReferenceScene scene;
    TGLMemoryViewer viewer;
    scene.SetupBuffer(viewer.Buffer);
    viewer.SetSize(w, h);
    scene.Camera->FocalLength = 7.0f / 60 * h;
    TImage image = viewer.RenderToImage();
    ASSERT_EQ(image.Width, w);
    SaveBytesToFile(DRAVEX_BINARY_DIR "/render-reference.png", EncodePNG(image));

    // The sky: the background colour exactly, where nothing is drawn (top right).
    TRgb sky = Mean(image, w - 20, h - 10);
    EXPECT_LT(Distance(sky, TReferenceScene::SkyColour), 0.01f);

    // Each jet where the camera projects it: the master's red, the colour proxy's blue,
    // and the jet under the rotated parent red too, although the masters' parent is hidden.
    struct Model {
        const char* name;
        TGLBaseSceneObject* object;
        bool blue;
    };
    for (const Model& m : {Model{"red", scene.RedJet, false}, Model{"blue", scene.BlueJet, true},
                           Model{"turned", scene.TurnedJet, false}}) {
        SCOPED_TRACE(m.name);
        TVector s = scene.Camera->WorldToScreen(m.object->AbsolutePosition(), w, h);
        ASSERT_GT(s.x, 8);
        ASSERT_LT(s.x, w - 8);
        // The body is a few pixels thick: count the pixels of its colour around the centre.
        int hits = 0;
        for (int y = static_cast<int>(s.y) - 8; y <= static_cast<int>(s.y) + 8; ++y)
            for (int x = static_cast<int>(s.x) - 8; x <= static_cast<int>(s.x) + 8; ++x) {
                TRgb c = At(image, x, y);
                hits +=
                    m.blue ? (c.b > c.r + 0.2f && c.b > c.g + 0.1f) : (c.r > c.g + 0.2f && c.r > c.b + 0.2f);
            }
        EXPECT_GE(hits, 12);
    }

    // Fog: with only the ground shown, the ground's colour approaches the fog colour from
    // the bottom of the view up to the horizon, where it is the fog colour.
    for (int i = 0; i < scene.Camera->Parent()->Count(); ++i) {
        TGLBaseSceneObject* o = scene.Camera->Parent()->Children(i);
        if (o->Name == "World")
            for (int j = 0; j < o->Count(); ++j) o->Children(j)->Visible = o->Children(j)->Name == "Ground";
        if (o->Name == "Badge") o->Visible = false;
    }
    TImage ground = viewer.RenderToImage();
    SaveBytesToFile(DRAVEX_BINARY_DIR "/render-fog.png", EncodePNG(ground));
    TVector eye = scene.Camera->AbsolutePosition();
    TVector ahead = VectorNormalize(VectorMake(-eye.x, -eye.y, 0));
    float previous = 10;
    for (float d : {110.0f, 200.0f, 400.0f, 800.0f, 1500.0f}) {
        TVector s = scene.Camera->WorldToScreen(VectorCombine(PointMake(eye.x, eye.y, 0), ahead, d), w, h);
        ASSERT_GT(s.y, 0) << d;
        // A whole row's mean evens out the checker pattern of the ground.
        TRgb row{0, 0, 0, 0};
        for (int x = 0; x < w; ++x) {
            TRgb c = At(ground, x, static_cast<int>(s.y));
            row = {row.r + c.r / w, row.g + c.g / w, row.b + c.b / w, 1};
        }
        float fog = Distance(row, TReferenceScene::FogColour);
        EXPECT_LT(fog, previous) << "ground " << d << " ahead";
        previous = fog;
        if (d == 110.0f) EXPECT_GT(fog, 0.2f);
    }
    EXPECT_LT(previous, 0.03f);
}

TEST_F(RenderTest, OffscreenTopViewMarksTheModelWithAlpha) {
    // The cockpit display's model top view: orthogonal camera 2r above, scene scale 1/r,
    // white background with alpha 0, lighting off, 4x anti-aliasing.
    TReferenceScene scene;
    TGLFreeForm* model = scene.JetMaster;
    float r = model->BoundingRadius();
    ASSERT_GT(r, 0);
    TOrvane top;
    auto* form = top.Objects().AddNewChild<TGLFreeForm>();
    form->MaterialLibrary = &scene.Materials;
    form->UseMeshMaterials = false;
    form->Material.FrontProperties.Diffuse = {1, 1, 1, 1};
    form->Direction.SetVector(0, 1, 0);
    form->Up.SetVector(0, 0, -1);
    TMeshObjectList copy;
    for (int i = 0; i < model->MeshObjects.Count(); ++i)
        copy.Items.push_back(std::make_unique<TMeshObject>(model->MeshObjects[i]));
    form->Assign(std::move(copy));
    auto* camera = top.Objects().AddNewChild<TGLCamera>();
    camera->CameraStyle = csOrthogonal;
    camera->Position.SetPoint(0, 0, 2 * r);
    camera->Direction.SetVector(0, 0, -1);
    camera->Up.SetVector(0, 1, 0);
    camera->DepthOfView = 4 * r;
    camera->SceneScale = 1 / r;

    TGLMemoryViewer viewer;
    viewer.SetCamera(camera);
    viewer.Buffer.BackgroundColor = {1, 1, 1, 0};
    viewer.Buffer.Lighting = false;
    viewer.Buffer.AntiAliasing = aa4x;
    viewer.SetSize(128, 128);
    TImage image = viewer.RenderToImage();
    SaveBytesToFile(DRAVEX_BINARY_DIR "/render-topview.png", EncodePNG(image));
    ASSERT_EQ(image.Width, 128);
    ASSERT_EQ(image.Height, 128);
    EXPECT_EQ(At(image, 2, 2).a, 0);       // corner: background, transparent
    EXPECT_GT(At(image, 64, 64).a, 0.99f); // centre: the body, opaque
    int covered = 0;
    for (size_t i = 3; i < image.Pixels.size(); i += 4) covered += image.Pixels[i] > 128;
    EXPECT_GT(covered, 128 * 128 / 20); // wings and body cover a fair part
    EXPECT_LT(covered, 128 * 128 / 2);
    // Resizing reallocates; the old size's framebuffer is gone.
    viewer.SetSize(40, 30);
    EXPECT_EQ(viewer.RenderToImage().Width, 40);
}

TEST(SceneDemoCommand, ScreenshotWritesAPngAndReportsFrames) {
    std::string file = DRAVEX_BINARY_DIR "/render-screenshot.png";
    std::filesystem::remove(file);
    testing::internal::CaptureStdout();
    int status = RunSceneDemo(ParseCommandLine(
        {"--scene-demo", "--screenshot", file, "--frames", "3", "--windowed", "--size", "320x240"}));
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(status, 0);
    EXPECT_TRUE(out.rfind("3 frames in ", 0) == 0) << out;
    EXPECT_NE(out.find(" fps)\n"), std::string::npos) << out;
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 8u);
    EXPECT_EQ(bytes.substr(1, 3), "PNG");

    struct Bad {
        std::vector<std::string> args;
    };
    for (const Bad& b :
         {Bad{{"--screenshot", file, "--frames", "0"}}, Bad{{"--screenshot", file, "--size", "12"}},
          Bad{{"--screenshot", file, "--size", "-5x10"}}, Bad{{"--screenshot"}}}) {
        std::vector<std::string> args = b.args;
        args.insert(args.begin(), "--scene-demo");
        EXPECT_THROW(ParseCommandLine(args), EUsageError);
    }
}

} // namespace
