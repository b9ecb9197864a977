#include "demos/EffectsDemo.h"

#include "core/DataPaths.h"
#include "core/GameEngineObject.h"
#include "demos/SceneDemo.h"
#include "engine/base/Cadencer.h"
#include "engine/base/Errors.h"
#include "engine/base/FileService.h"
#include "engine/base/Image.h"
#include "engine/gl/MemoryViewer.h"
#include "engine/particles/ParticleManagers.h"
#include "engine/platform/PlatformWindow.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Proxy.h"
#include "scenery/DesertWorld.h"
#include "world/DVAirplane.h"
#include "world/DravexEngine.h"

#include <cstdio>
#include <filesystem>
#include <memory>

namespace {

// The fighter's course: level along +x, 300 units up, passing the camera's view centre.
const char* const Mission = "airplane:Type=Kestrel.type,Name=Burning,Team=1,Throttle=1,"
                            "\"Position=-420,0,300\",\"Velocity=260,0,0\"";

constexpr double SetOnFireAt = 0.2; // seconds of game time
constexpr double FrameTimes[] = {1.0, 2.0, 3.0};

} // namespace

int RunEffectsDemo(const TCommandLine& line) {
    try {
        const std::string folder = line.ModeFile.empty() ? "." : line.ModeFile;
        std::filesystem::create_directories(folder);
        const std::string dataDir = line.DataDir.empty() ? TDesertWorld::ProgramFolder() : line.DataDir;
        InstallDataFolderHooks(dataDir);

        TWindowSettings settings;
        settings.Title = "Dravex";
        settings.Width = 1024;
        settings.Height = 768;
        settings.FullScreen = false;
        settings.VSync = false;
        TPlatformWindow window(settings);
        TReferenceScene scene;
        // Only the sun, the camera and the model masters of the reference scene are used.
        scene.RedJet->Parent()->Visible = false;
        TOrvaneViewer viewer;
        scene.SetupBuffer(viewer.Buffer);
        TDesertWorld desert(scene.Scene.Objects(), dataDir);
        desert.StandOnGround(scene.Scene.Objects());
        desert.Overlay = false;
        desert.Install(viewer.Buffer);

        // The scene components the main form hands the world.
        TGLBaseSceneObject& root = scene.Scene.Objects();
        auto* renderer = root.AddNewChild<TGLParticleFXRenderer>();
        auto* rootCube = root.AddNewChild<TGLDummyCube>();
        auto* sortedRoot = root.AddNewChild<TGLDummyCube>();
        auto* proxies = root.AddNewChild<TGLDummyCube>();
        proxies->Visible = false;
        auto* target = root.AddNewChild<TGLDummyCube>();
        target->Position.SetPoint(-60, 0, 260);

        double clock = 0;
        TGLCadencer cadencer;
        cadencer.Mode = cmManual;
        cadencer.SetClock([&] { return clock; });
        cadencer.SetScene(&scene.Scene);
        TMainParticleManagers managers = CreateMainParticleManagers(&cadencer, renderer);

        auto world = std::make_unique<TDravexEngine>();
        TDVScene parts;
        parts.MaterialLibrary = &scene.Materials;
        parts.Cadencer = &cadencer;
        parts.RootCube = rootCube;
        parts.SortedRootCube = sortedRoot;
        parts.ProxyRoot = proxies;
        parts.ParticleRenderer = renderer;
        parts.SmokeManager = managers.Smoke.get();
        parts.FireManager = managers.Fire.get();
        parts.DustManager = managers.Dust.get();
        world->SetScene(parts);
        world->Settings().SetOptions(TStringList(LoadLinesFromFile(dataDir + "/Dravex.options")));
        world->ApplyOptions();
        world->GameSpeed = 1; // the pictures are a second of game time apart
        world->LoadFromStrings(TStringList(std::vector<std::string>{Mission}));
        world->Start();

        scene.Camera->SetTargetObject(target);
        scene.Camera->DepthOfView = 20000;

        // The main form's step: the world advances in 10 ms steps of the frame time.
        double accumulated = 0;
        bool onFire = false;
        cadencer.OnProgress = [&](TGLCadencer&, double deltaTime, double newTime) {
            accumulated += deltaTime;
            while (accumulated >= 0.01) {
                accumulated -= 0.01;
                world->Progress(0.01);
            }
            auto* airplane = dynamic_cast<TDVAirplane*>(world->FindMobile("Burning"));
            if (!airplane) return;
            target->Position.SetPoint(airplane->Position.x, airplane->Position.y, airplane->Position.z);
            if (!onFire && newTime >= SetOnFireAt) {
                onFire = true;
                // A heavy hit from the right: fire on the right side, 2 units behind, eating
                // some 300 hull points a second, so that the airplane explodes about 1.5 s in.
                airplane->Hull = 1000;
                airplane->TakeDamage(airplane->Position + airplane->RightVector() * 5, 0, 600);
            }
        };

        const double frameStep = 1.0 / 60;
        int written = 0;
        for (double frameTime : FrameTimes) {
            while (clock + 1e-9 < frameTime) {
                clock += frameStep;
                cadencer.Progress();
            }
            // The camera watches the airplane from behind its right wing, then, from further
            // away, the place where it exploded.
            const TMobile* airplane = world->FindMobile("Burning");
            const TVector at = target->Position.AsVector();
            const TVector offset = airplane ? TVector(-45, -70, 18, 0) : TVector(-20, -260, 60, 0);
            scene.Camera->Position.SetPoint(at.x + offset.x, at.y + offset.y, at.z + offset.z);
            viewer.Width = window.Width();
            viewer.Height = window.Height();
            scene.Camera->FocalLength = 7.0f / 60 * viewer.Height;
            viewer.Render();
            const TImage image = ReadFramebufferImage(viewer.Width, viewer.Height);
            window.SwapBuffers();
            const std::string file =
                (std::filesystem::path(folder) / ("effects-" + std::to_string(++written) + ".png")).string();
            SaveBytesToFile(file, EncodePNG(image));
            std::printf("%s: %.1f s, %d particles\n", file.c_str(), frameTime, renderer->LastParticleCount());
        }
        std::fflush(stdout);
        world->Clear();
        world.reset();
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 2;
    }
}
