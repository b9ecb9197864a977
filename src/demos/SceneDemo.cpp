/*
 * Builds a reference scene out of generated meshes and textures, and runs it either in an
 * interactive window or as a fixed-step screenshot. The TReferenceScene constructor fills the
 * material library first, then adds objects that refer to it by name, with proxies drawing one
 * hidden jet mesh. RunSceneDemo opens the window, builds scene, viewer and effects, adds the
 * desert if its data is found, and hands over to RunScreenshot or RunWindow. Both set the focal
 * length from the window height and render through the same viewer, but the first steps time by
 * 1/30 s while the second leaves it to a cadencer.
 */
#include "demos/SceneDemo.h"

#include "demos/ParticleDemoEffects.h"
#include "engine/audio/SoundSystem.h"
#include "engine/base/Errors.h"
#include "engine/gl/MemoryViewer.h"
#include "engine/platform/PlatformWindow.h"
#include "engine/scene/Camera.h"
#include "engine/scene/FreeForm.h"
#include "engine/scene/HUDSprite.h"
#include "engine/scene/LightSource.h"
#include "engine/scene/Lines.h"
#include "engine/scene/Points.h"
#include "engine/scene/Proxy.h"
#include "engine/scene/Sphere.h"
#include "scenery/DesertWorld.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace {

constexpr float Pi = std::numbers::pi_v<float>;

// Appends one triangle with its own three corners (normals come from the smoothing groups).
void AddTriangle(TMeshObject& mesh, TFaceGroup& group, uint32_t smoothing, const TVector& a, const TVector& b,
                 const TVector& c) {
    // Taken before the corners are added, so it is the index of the first one: 0 for the first
    // triangle of an empty mesh, then 3, then 6.
    uint32_t base = static_cast<uint32_t>(mesh.Vertices.size());
    for (const TVector& p : {a, b, c}) mesh.Vertices.push_back(PointMake(p.x, p.y, p.z));
    group.Indices.insert(group.Indices.end(), {base, base + 1, base + 2});
    // One entry per triangle, in step with the three indices.
    group.SmoothingGroups.push_back(smoothing);
}

// Both faces of a thin surface.
void AddTwoSided(TMeshObject& mesh, TFaceGroup& group, const TVector& a, const TVector& b, const TVector& c) {
    // The second copy has its corners in reverse order, so each side gets a front face and a
    // normal of its own. The wing material culls back faces, and a single copy would vanish when
    // seen from behind.
    AddTriangle(mesh, group, 0, a, b, c);
    AddTriangle(mesh, group, 0, a, c, b);
}

// A small jet, nose along +z, up +y, wings along x: a smooth hexagonal body with a pointed
// nose and flat wings and fin. About 22 units long.
TMeshObjectList MakeJet() {
    TMeshObjectList list;
    TMeshObject& mesh = list.Add("Jet");
    mesh.FaceGroups.push_back({"JetBody", {}, {}});
    mesh.FaceGroups.push_back({"JetWing", {}, {}});
    // Both groups are added before a reference is taken, since adding another could move the
    // first.
    TFaceGroup& body = mesh.FaceGroups[0];
    const int sides = 8;
    const float radius = 1.3f, tail = -9, front = 6, nose = 12;
    auto ring = [&](int i, float z) {
        // Eight sides put the corners 45 degrees apart. ring(sides) lands on the same place as
        // ring(0), up to rounding, so the loop below can ask for i + 1 without wrapping.
        float a = 2 * Pi * i / sides;
        return PointMake(radius * std::cos(a), radius * std::sin(a), z);
    };
    for (int i = 0; i < sides; ++i) {
        TVector t0 = ring(i, tail), t1 = ring(i + 1, tail), f0 = ring(i, front), f1 = ring(i + 1, front);
        // The side and nose triangles share smoothing group 1 and are shaded as one round body;
        // the tail cap uses 0 and stays flat.
        AddTriangle(mesh, body, 1, t0, t1, f1);
        AddTriangle(mesh, body, 1, t0, f1, f0);
        AddTriangle(mesh, body, 1, f0, f1, PointMake(0, 0.3f, nose));
        // t1 comes before t0 here so that the cap faces backwards, away from the body.
        AddTriangle(mesh, body, 0, t1, t0, PointMake(0, 0, tail)); // flat tail cap
    }
    TFaceGroup& wing = mesh.FaceGroups[1];
    AddTwoSided(mesh, wing, PointMake(0, 0, 3), PointMake(-10, 0, -5), PointMake(0, 0, -6));
    AddTwoSided(mesh, wing, PointMake(0, 0, 3), PointMake(0, 0, -6), PointMake(10, 0, -5));
    AddTwoSided(mesh, wing, PointMake(0, 1, -5), PointMake(0, 5, -9.5f), PointMake(0, 1, -9));
    // Needs the finished triangles and their smoothing groups, so it comes last.
    mesh.BuildNormals();
    return list;
}

// A flat square of size units a side on z = 0 with texture coordinates repeating every tile
// units, in cells x cells quads (fog is computed per vertex, so the cells stay small).
TMeshObjectList MakeGround(float size, int cells, float tile) {
    TMeshObjectList list;
    TMeshObject& mesh = list.Add("Ground");
    mesh.FaceGroups.push_back({"Ground", {}, {}});
    TFaceGroup& g = mesh.FaceGroups[0];
    // One more vertex than cells in each direction: 40 cells give 41 x 41 vertices. At size 4000 a
    // cell is 100 units wide, so a tile of 50 repeats the texture twice across it.
    for (int j = 0; j <= cells; ++j)
        for (int i = 0; i <= cells; ++i) {
            float x = -size / 2 + size * i / cells, y = -size / 2 + size * j / cells;
            mesh.Vertices.push_back(PointMake(x, y, 0));
            mesh.TexCoords.push_back({x / tile, y / tile});
        }
    for (int j = 0; j < cells; ++j)
        for (int i = 0; i < cells; ++i) {
            // a and b lie on this row, c and d above them on the next. With 40 cells the first
            // quad is 0, 1, 41, 42, and both its triangles wind counter-clockwise seen from above,
            // so the ground faces up.
            uint32_t a = j * (cells + 1) + i, b = a + 1, c = a + cells + 1, d = c + 1;
            g.Indices.insert(g.Indices.end(), {a, b, d, a, d, c});
            g.SmoothingGroups.insert(g.SmoothingGroups.end(), {1, 1});
        }
    mesh.BuildNormals();
    return list;
}

// Two squares by two, starting with a in the first corner; b fills the quarters where exactly one
// of x and y is in the second half. The size should be even, and at least 2 because half of it is
// the divisor.
TImage Checker(int size, uint32_t a, uint32_t b) {
    TImage image(size, size, a);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            if (((x / (size / 2)) + (y / (size / 2))) % 2) {
                uint8_t* p = image.Pixel(x, y);
                // Colours are packed with red in the top byte and alpha in the lowest: 0xA89470FF
                // becomes 168, 148, 112, 255.
                p[0] = static_cast<uint8_t>(b >> 24);
                p[1] = static_cast<uint8_t>(b >> 16);
                p[2] = static_cast<uint8_t>(b >> 8);
                p[3] = static_cast<uint8_t>(b);
            }
    return image;
}

} // namespace

TReferenceScene::TReferenceScene() {
    // JetBody, JetWing and Ground are also the face group names in MakeJet and MakeGround; rename
    // them in both places.
    TGLLibMaterial& jetBody = Materials.Add("JetBody");
    jetBody.Material.FrontProperties.Diffuse = JetColour;
    jetBody.Material.FrontProperties.Ambient = JetColour * 0.6f;
    jetBody.Material.FrontProperties.Specular = {0.4f, 0.4f, 0.4f, 1};
    jetBody.Material.FrontProperties.Shininess = 40;
    TGLLibMaterial& jetWing = Materials.Add("JetWing");
    jetWing.Material.FrontProperties.Diffuse = JetColour * 0.8f;
    // Keeps the wings opaque whatever the scaling above did to the alpha.
    jetWing.Material.FrontProperties.Diffuse.w = 1;
    jetWing.Material.FrontProperties.Ambient = JetColour * 0.5f;
    jetWing.Material.FaceCulling = true;
    TGLLibMaterial& ground = Materials.AddTextureMaterial("Ground", Checker(64, 0xC8B48CFF, 0xA89470FF));
    ground.Material.FrontProperties.Diffuse = {1, 1, 1, 1};
    ground.Material.FrontProperties.Ambient = {0.6f, 0.6f, 0.6f, 1};
    ground.Texture.TextureMode = TGLTextureMode::tmModulate;
    TGLLibMaterial& badge = Materials.AddTextureMaterial("Badge", Checker(32, 0xFFFFFFFF, 0x3050A0FF));
    badge.Material.BlendingMode = TBlendingMode::bmTransparency;
    // Unlit, so the badge on the screen keeps its colours whatever the sun does.
    badge.Material.MaterialOptions = moNoLighting;
    badge.Texture.TextureMode = TGLTextureMode::tmModulate;
    badge.Texture.TextureWrap = TGLTextureWrap::twNone;

    TGLBaseSceneObject& root = Scene.Objects();
    AddDesertSun(root)->Name = "Sun";

    auto* world = root.AddNewChild<TGLDummyCube>();
    // TReferenceEffects looks this node up by name to hang its effects under it.
    world->Name = "World";
    auto* groundForm = world->AddNewChild<TGLFreeForm>();
    groundForm->Name = "Ground";
    groundForm->MaterialLibrary = &Materials;
    groundForm->Assign(MakeGround(4000, 40, 50));

    auto* masters = root.AddNewChild<TGLDummyCube>();
    masters->Name = "Masters";
    // Hides the master itself, while the jets seen in the scene are proxies that refer to it.
    masters->Visible = false;
    JetMaster = masters->AddNewChild<TGLFreeForm>();
    JetMaster->Name = "JetMaster";
    JetMaster->MaterialLibrary = &Materials;
    JetMaster->Assign(MakeJet());

    RedJet = world->AddNewChild<TGLFreeFormProxy>();
    RedJet->Name = "RedJet";
    RedJet->SetMasterObject(JetMaster);
    RedJet->Position.SetPoint(0, 0, 20);
    // The mesh has its nose along its own z, so this points the jet along the world's x, and the
    // next line turns its fin up.
    RedJet->Direction.SetVector(1, 0, 0);
    RedJet->Up.SetVector(0, 0, 1);
    RedJet->Scale.SetVector(1.5f, 1.5f, 1.5f);

    BlueJet = world->AddNewChild<TGLColorProxy>();
    BlueJet->Name = "BlueJet";
    BlueJet->SetMasterObject(JetMaster);
    BlueJet->FrontColor = ProxyColour;
    BlueJet->Position.SetPoint(35, -30, 28);
    BlueJet->Direction.SetVector(0, 1, 0);
    BlueJet->Up.SetVector(0, 0, 1);
    BlueJet->Roll(25);
    BlueJet->Scale.SetVector(1.5f, 1.5f, 1.5f);

    // This jet sits at its parent's origin and takes place and heading from it, which exercises
    // nested transforms. RunWindow later spins this parent.
    auto* turned = world->AddNewChild<TGLDummyCube>();
    turned->Name = "TurnedParent";
    turned->Position.SetPoint(-35, 30, 35);
    turned->Direction.SetVector(1, 0, 0);
    turned->Up.SetVector(0, 0, 1);
    turned->Turn(120);
    turned->Pitch(15);
    TurnedJet = turned->AddNewChild<TGLProxyObject>();
    TurnedJet->Name = "TurnedJet";
    TurnedJet->SetMasterObject(JetMaster);
    TurnedJet->Scale.SetVector(1.2f, 1.2f, 1.2f);

    Sphere = world->AddNewChild<TGLSphere>();
    Sphere->Name = "Sphere";
    Sphere->Radius = 9;
    Sphere->Slices = 24;
    Sphere->Stacks = 16;
    Sphere->Position.SetPoint(30, 45, 18);
    Sphere->Material.FrontProperties.Diffuse = {0.95f, 0.8f, 0.15f, 1};
    Sphere->Material.FrontProperties.Ambient = {0.5f, 0.4f, 0.1f, 1};

    auto* marker = world->AddNewChild<TGLSphere>();
    marker->Name = "WireSphere";
    marker->Radius = 14;
    marker->Slices = 9;
    marker->Stacks = 7;
    marker->PolygonMode = pmLines;
    marker->Material.MaterialOptions = moNoLighting;
    marker->Material.FaceCulling = false;
    marker->Material.FrontProperties.Diffuse = {1, 1, 1, 1};
    marker->Position.SetPoint(-40, -45, 22);

    auto* path = world->AddNewChild<TGLLines>();
    path->Name = "Path";
    path->NodesAspect = lnaCube;
    path->NodeSize = 3;
    path->LineColor = {0.1f, 0.6f, 0.1f, 1};
    path->NodeColor = {0.1f, 0.7f, 0.2f, 1};
    path->LineWidth = 2;
    for (TVector n : {PointMake(-70, -70, 6), PointMake(-35, -75, 25), PointMake(0, -80, 32),
                      PointMake(35, -70, 25), PointMake(70, -60, 8)})
        path->AddNode(n);

    auto* sorted = world->AddNewChild<TGLDummyCube>();
    sorted->Name = "Sorted";
    // The smooth points blend at their edges, so the farther ones must be drawn first.
    sorted->ObjectsSorting = osRenderFarthestFirst;
    auto* points = sorted->AddNewChild<TGLPoints>();
    points->Name = "Ring";
    points->Style = psSmooth;
    points->Size = 7;
    points->PointParameters.Enabled = true;
    points->PointParameters.MinSize = 2;
    points->PointParameters.MaxSize = 12;
    // The size is divided by the square root of 1 + 0.00002 d²: 7 becomes about 6.4 at distance
    // 100 and 2.9 at 500, and reaches the minimum of 2 at 750.
    points->PointParameters.DistanceAttenuation = {1, 0, 0.00002f, 0};
    for (int i = 0; i < 72; ++i) {
        // One point every 5 degrees; the height swings by 6 around 45, three waves to the circle.
        float a = 2 * Pi * i / 72;
        points->AddPosition(PointMake(80 * std::cos(a), 80 * std::sin(a), 45 + 6 * std::sin(3 * a)));
        // h runs from 0 up to just under 3 as a hue: point 0 is pure red, point 24 (h = 1) green,
        // point 48 (h = 2) blue, and point 12 half red and half green. The clamps cut off the
        // parts outside 0 to 1.
        float h = static_cast<float>(i) / 72 * 3;
        points->AddColor({std::clamp(std::fabs(h - 1.5f) - 0.5f, 0.0f, 1.0f),
                          std::clamp(1 - std::fabs(h - 1), 0.0f, 1.0f),
                          std::clamp(1 - std::fabs(h - 2), 0.0f, 1.0f), 1});
    }

    auto* target = root.AddNewChild<TGLDummyCube>();
    target->Name = "CameraTarget";
    target->Position.SetPoint(0, 0, 18);
    Camera = root.AddNewChild<TGLCamera>();
    Camera->Name = "Camera";
    Camera->Up.SetVector(0, 0, 1);
    Camera->DepthOfView = 3000;
    Camera->SetTargetObject(target);
    // Writes to Camera, so it has to come after the camera is created.
    SetOrbitAngle(-60);

    auto* hud = root.AddNewChild<TGLHUDSprite>();
    hud->Name = "Badge";
    hud->MaterialLibrary = &Materials;
    hud->LibMaterialName = "Badge";
    hud->Width = 64;
    hud->Height = 64;
    hud->Position.SetPoint(48, 48, 0);
    hud->SetAlphaChannel(0.8f);
}

TReferenceScene::~TReferenceScene() = default;

void TReferenceScene::SetOrbitAngle(float degrees) {
    // 0 degrees lies on the positive x axis; the starting -60 puts the camera at about (65,
    // -112.6, 55).
    float a = degrees * Pi / 180;
    Camera->Position.SetPoint(130 * std::cos(a), 130 * std::sin(a), 55);
}

void TReferenceScene::SetupBuffer(TOrvaneBuffer& buffer) {
    buffer.BackgroundColor = SkyColour;
    buffer.FogEnable = true;
    // The fog has nearly the same colour as the background and is complete at 1200 units, while
    // the ground's edge is more than 1800 from the orbiting camera, so the ground melts into the
    // sky with no visible edge.
    buffer.FogEnvironment.FogColor = FogColour;
    buffer.FogEnvironment.FogStart = FogStart;
    buffer.FogEnvironment.FogEnd = FogEnd;
    buffer.DepthPrecision = dp24bits;
    buffer.Camera = Camera;
}

namespace {

std::string Fixed(double v, int decimals) {
    char text[64];
    // to_chars ignores the locale, so the decimal separator is a point everywhere.
    auto r = std::to_chars(text, text + sizeof(text), v, std::chars_format::fixed, decimals);
    return std::string(text, r.ptr);
}

int RunScreenshot(const TCommandLine& o, TPlatformWindow& window, TReferenceScene& scene,
                  TOrvaneViewer& viewer) {
    auto start = std::chrono::steady_clock::now();
    TImage last;
    for (int frame = 0; frame < o.Frames; ++frame) {
        // Half a degree per frame, counted from the frame number and not the clock: frame 0 is at
        // -60, frame 29 at -45.5.
        scene.SetOrbitAngle(-60 + 0.5f * frame);
        viewer.Width = window.Width();
        viewer.Height = window.Height();
        // Growing with the height keeps the vertical field of view the same in a window of any
        // size: 600 pixels give 70, 1080 give 126.
        scene.Camera->FocalLength = 7.0f / 60 * viewer.Height;
        // The first step ends at 1/30 s, following on from the effects' warm-up, which ended at 0.
        scene.Scene.DoProgress({1.0 / 30, (frame + 1) / 30.0}); // fixed frames: the same picture every run
        viewer.Render();
        if (frame + 1 == o.Frames) {
            // Read before the swap, since the back buffer's content is undefined afterwards.
            last = ReadFramebufferImage(viewer.Width, viewer.Height);
        }
        window.SwapBuffers();
    }
    // Includes reading back the last frame but not the PNG encoding and writing below.
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    SaveBytesToFile(o.Screenshot, EncodePNG(last));
    std::printf("%d frames in %s s (%s fps)\n", o.Frames, Fixed(seconds, 3).c_str(),
                Fixed(seconds > 0 ? o.Frames / seconds : 0, 1).c_str());
    std::fflush(stdout);
    return 0;
}

int RunWindow(TPlatformWindow& window, TReferenceScene& scene, TOrvaneViewer& viewer) {
    TGLCadencer cadencer;
    cadencer.MaxDeltaTime = 0.5;
    cadencer.SetScene(&scene.Scene);
    // 12 degrees per second, one orbit in 30 seconds. The angle follows the total time, so uneven
    // frames do not make it drift.
    cadencer.OnProgress = [&](TGLCadencer&, double, double newTime) {
        scene.SetOrbitAngle(-60 + static_cast<float>(newTime) * 12);
    };
    // Here the turn does add up, 40 degrees per second scaled by each step. The handler captures
    // nothing, as it stays on the scene's object after this function returns.
    scene.TurnedJet->Parent()->OnProgress = [](TGLBaseSceneObject& o, const TProgressTimes& t) {
        o.Turn(static_cast<float>(t.deltaTime) * 40);
    };
    TMainLoopHandlers handlers;
    handlers.OnEvent = [](const TInputEvent& e) {
        // False asks the loop to stop, on a quit event or on Escape, key code 27.
        return !(e.Kind == TInputEvent::Quit || (e.Kind == TInputEvent::KeyDown && e.KeyCode == 27));
    };
    handlers.OnFrame = [&] {
        // Read afresh for each frame, so a change of the window's size reaches both the viewport
        // and the focal length.
        viewer.Width = window.Width();
        viewer.Height = window.Height();
        scene.Camera->FocalLength = 7.0f / 60 * viewer.Height;
        viewer.Render();
        window.SwapBuffers();
        return true;
    };
    RunMainLoop(window, handlers);
    std::printf("%s\n", viewer.Buffer.FramesPerSecondText().c_str());
    return 0;
}

} // namespace

// Locals are destroyed in reverse order, and the order of declaration relies on it: the desert and
// the effects go before the scene they were added to, the effects before the sound manager they
// use, and the window last. An exception unwinds them the same way before the message is printed.
int RunSceneDemo(const TCommandLine& o) {
    try {
        TWindowSettings settings;
        settings.Title = "Dravex";
        settings.Width = o.Width;
        settings.Height = o.Height;
        settings.FullScreen = !o.Windowed;
        if (settings.FullScreen)
            settings.DisplayModeIndex =
                BestDisplayMode(TPlatformWindow::DisplayModeList(), o.Width, o.Height, 24);
        // Screenshot runs go without vertical sync, so the frame rate they print is not held to
        // the display's refresh.
        settings.VSync = o.Screenshot.empty();
        // The window (and its GL context) outlives the scene and viewer that hold GL names.
        TPlatformWindow window(settings);
        TReferenceScene scene;
        TOrvaneViewer viewer;
        scene.SetupBuffer(viewer.Buffer);
        // A screenshot run has no sound manager, and the effects accept the null pointer and stay
        // silent.
        std::unique_ptr<TGLSoundManager> sound = o.Screenshot.empty() ? CreateSoundManager() : nullptr;
        TReferenceEffects effects(scene, sound.get());
        // With the game's data beside the program, the scene stands on the desert under the sky.
        std::unique_ptr<TDesertWorld> desert;
        if (TDesertWorld::Available(TDesertWorld::ProgramFolder())) {
            desert = std::make_unique<TDesertWorld>(scene.Scene.Objects(), TDesertWorld::ProgramFolder());
            // Comes after the effects are built, so the tree passed in already holds their objects
            // as well. Install follows SetupBuffer and so works on a buffer that already has the
            // plain view's settings.
            desert->StandOnGround(scene.Scene.Objects());
            desert->Install(viewer.Buffer);
        }
        if (!o.Screenshot.empty()) return RunScreenshot(o, window, scene, viewer);
        return RunWindow(window, scene, viewer);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 2;
    }
}
