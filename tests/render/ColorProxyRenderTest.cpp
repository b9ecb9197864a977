// A colour proxy draws its master with its own diffuse colour and emission: the hoop's gate,
// grey and a little see-through, glows yellow while active and blue while not, under a sun.
#include "GLContextTest.h"

#include "engine/gl/MemoryViewer.h"
#include "engine/scene/Camera.h"
#include "engine/scene/LightSource.h"
#include "engine/scene/Orvane.h"
#include "engine/scene/Proxy.h"
#include "engine/scene/Sphere.h"

#include <gtest/gtest.h>

namespace {

class ColorProxyRenderTest : public TGLContextTest {};

TEST_F(ColorProxyRenderTest, TheProxysEmissionLightsItsMaster) {
    TOrvane scene;
    TGLBaseSceneObject& root = scene.Objects();
    auto* sun = root.AddNewChild<TGLLightSource>();
    sun->LightStyle = lsParallel;
    sun->SpotDirection = VectorNormalize(VectorMake(0.3f, 0.4f, 1));
    auto* masters = root.AddNewChild<TGLDummyCube>();
    masters->Visible = false;
    auto* ball = masters->AddNewChild<TGLSphere>();
    ball->Radius = 1;
    auto* gate = root.AddNewChild<TGLColorProxy>();
    gate->SetMasterObject(ball);
    auto* camera = root.AddNewChild<TGLCamera>();
    camera->Position.SetPoint(0, 0, 6);
    camera->Direction.SetVector(0, 0, -1);
    camera->Up.SetVector(0, 1, 0);
    camera->FocalLength = 7.0f / 60 * 128;
    TGLMemoryViewer viewer;
    viewer.SetCamera(camera);
    viewer.SetSize(128, 128);
    viewer.Buffer.BackgroundColor = {0, 0, 0, 1};

    const struct {
        const char* What;
        TVector Emission;
        bool Red, Green, Blue; // the channels the glow raises to full (0.8 of it: the gate is see-through)
    } cases[] = {
        {"active: yellow", {1, 1, 0, 1}, true, true, false},
        {"inactive: blue", {0, 0, 1, 1}, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        gate->FrontColor = TVector(0.5f, 0.5f, 0.5f, 0.8f);
        gate->FrontEmission = c.Emission;
        const TImage image = viewer.RenderToImage();
        const uint8_t* centre = image.Pixel(64, 64);
        // The grey alone, lit by the sun, stays well below full in every channel.
        EXPECT_EQ(centre[0] > 180, c.Red) << int(centre[0]);
        EXPECT_EQ(centre[1] > 180, c.Green) << int(centre[1]);
        EXPECT_EQ(centre[2] > 180, c.Blue) << int(centre[2]);
    }
    // Drawn directly, the master keeps its own (no) emission.
    gate->FrontEmission = TVector(0, 0, 0, 1);
    const TImage plain = viewer.RenderToImage();
    EXPECT_LT(plain.Pixel(64, 64)[2], 180);
}

} // namespace
