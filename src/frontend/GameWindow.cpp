#include "frontend/GameWindow.h"

#include "core/DataPaths.h"
#include "core/GameEngineObject.h"
#include "engine/audio/SoundSystem.h"
#include "engine/base/Cadencer.h"
#include "engine/base/Errors.h"
#include "engine/base/FileService.h"
#include "engine/base/Image.h"
#include "engine/canvas/BitmapFont.h"
#include "engine/canvas/Canvas.h"
#include "engine/gl/MemoryViewer.h"
#include "engine/gl/OrvaneBuffer.h"
#include "engine/gl/RenderScaleControl.h"
#include "engine/particles/ParticleFX.h"
#include "engine/particles/ParticleManagers.h"
#include "engine/platform/JoystickSDL.h"
#include "engine/platform/KeyboardSDL.h"
#include "engine/platform/PlatformWindow.h"
#include "engine/scene/Camera.h"
#include "engine/scene/LightSource.h"
#include "engine/scene/MaterialLibrary.h"
#include "engine/scene/Orvane.h"
#include "engine/sound/Sound.h"
#include "engine/terrain/TerrainHeight.h"
#include "engine/terrain/TerrainRenderer.h"
#include "frontend/ToolBox.h"
#include "pilots/DVControler.h"
#include "pilots/InputScript.h"
#include "pilots/KeyBoard.h"
#include "scenery/DesertWorld.h"
#include "voice/PlaybackChannels.h"
#include "world/DravexEngine.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>

int TFrameAccumulator::Advance(double deltaTime, const std::function<void()>& step) {
    int steps = 0;
    Accumulated += deltaTime;
    // A hair of tolerance: 0.025 is not a whole number of binary hundredths.
    while (Accumulated >= StepTime - 1e-12) {
        step();
        Accumulated -= StepTime;
        ++steps;
    }
    if (Accumulated < 0) Accumulated = 0;
    return steps;
}

void TCoverFade::Frame() {
    if (!Visible) return;
    Alpha -= 0.01f;
    if (Alpha < 0) Alpha = 0;
    if (!(Alpha > 0)) Visible = false;
}

std::string StatisticsLine(const TVector* playerPosition, const std::string& fpsText, int triangles,
                           int particles, double sortMilliseconds, int scalePercent, bool automaticScale) {
    std::string line;
    char text[128];
    if (playerPosition) {
        std::snprintf(text, sizeof text, "%.1f, %.1f, %.1f / ", playerPosition->x, playerPosition->y,
                      playerPosition->z);
        line = text;
    }
    std::snprintf(text, sizeof text, " (%.1f ms sort)", sortMilliseconds);
    return line + fpsText + " at " + std::to_string(scalePercent) + " %" + (automaticScale ? " auto" : "") +
           " / " + std::to_string(triangles) + " tris / " + std::to_string(particles) + " particles" + text;
}

int TOrvaneCamBuffer::ViewportWidth() const {
    return FBuffer.Width();
}

int TOrvaneCamBuffer::ViewportHeight() const {
    return FBuffer.Height();
}

void TOrvaneCamBuffer::Bind(TDVViewerCam* viewerCam, TGLCamera* camera) {
    FBuffer.Camera = camera;
    if (!viewerCam) {
        FBuffer.BeforeRender = nullptr;
        FBuffer.WrapUpRendering = nullptr;
        FBuffer.AfterRender = nullptr;
        return;
    }
    FBuffer.BeforeRender = [viewerCam](TOrvaneBuffer&) { viewerCam->BeforeRender(); };
    FBuffer.WrapUpRendering = [this, viewerCam](TOrvaneBuffer&, TRenderContextInfo& info) {
        Assert(SDL_GL_GetCurrentContext() != nullptr, "No current rendering context");
        viewerCam->WrapUpRendering(info.ViewPortWidth, info.ViewPortHeight);
        if (AfterOverlay) AfterOverlay(info.ViewPortWidth, info.ViewPortHeight);
    };
    FBuffer.AfterRender = [viewerCam](TOrvaneBuffer&) { viewerCam->AfterRender(); };
}

void RegisterSoundsFolder(TGLSoundLibrary& library, const std::string& folder,
                          std::vector<std::string>& errors) {
    std::vector<std::string> names;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code typeError;
        if (name.empty() || name[0] == '.' || !it->is_regular_file(typeError)) continue;
        names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        try {
            library.AddFile((std::filesystem::path(folder) / name).string());
        } catch (const std::exception& e) {
            errors.emplace_back(e.what());
        }
    }
}

std::string ConfigFolder() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && *xdg) return (std::filesystem::path(xdg) / "dravex").string();
    const char* home = std::getenv("HOME");
    return (std::filesystem::path(home && *home ? home : ".") / ".config" / "dravex").string();
}

namespace {

// The main form's scene and the world wired to it.
class TGame {
public:
    TGame(const TCommandLine& line, const std::string& dataDir) : FLine(line), FDataDir(dataDir) {}
    ~TGame() {
        SetKeyboardState(nullptr);
        SetJoystickState(nullptr);
        // The world's airplanes and voices let go of the sound first.
        FWorld.reset();
    }

    void Create();
    int Run();

private:
    void LoadOptions();
    void CreateSound();
    void StartMission(const std::string& fileName);
    // Shows the error on screen and stderr and goes back to the demonstration mission.
    void MissionFailed(const std::string& what);
    bool FrameStep(double deltaTime);
    void LoadLogo();
    void DrawCover(int width, int height);
    void UpdateTitle();

    TCommandLine FLine;
    std::string FDataDir;
    std::unique_ptr<TPlatformWindow> FWindow;
    std::unique_ptr<TDMToolBox> FToolBox; // offscreen top views; freed before the window
    TOrvane FScene;
    TOrvaneViewer FViewer;
    std::unique_ptr<TOrvaneCamBuffer> FCamBuffer;
    std::unique_ptr<TDesertWorld> FDesert;
    TTerrainHeight FHeights;
    TGLParticleFXRenderer* FParticles = nullptr;
    TGLCadencer FCadencer;
    double FClock = 0;
    std::unique_ptr<TMainParticleManagers> FManagers;
    TGLSoundLibrary FSounds;
    std::unique_ptr<TGLSoundManager> FSoundManager;
    std::unique_ptr<TDravexEngine> FWorld;
    TSDLKeyboard FKeyboard;
    TInputScript FInput; // keys from --input FILE instead of the keyboard
    TSDLJoysticks FJoysticks;
    TFrameAccumulator FAccumulator;
    TCoverFade FCover;
    TRenderScaleControl FRenderScale;
    TGLMaterialLibrary FCoverMaterials; // the logo on the fading cover
    TGLLibMaterial* FLogo = nullptr;
    std::string FErrorText;
    double FErrorUntil = 0;
    double FNextTitle = 1;
};

void TGame::LoadOptions() {
    std::string file = FLine.OptionsFile;
    if (file.empty()) {
        const std::string config = FLine.ConfigDir.empty() ? ConfigFolder() : FLine.ConfigDir;
        std::error_code ec;
        file = (std::filesystem::path(config) / "Dravex.options").string();
        if (!std::filesystem::is_regular_file(file, ec)) file = FDataDir + "/Dravex.options";
    }
    FWorld->Options.Lines = LoadLinesFromFile(file);
    FWorld->ApplyOptions();
}

void TGame::CreateSound() {
    // OpenAL on the default device, or the silent manager when there is none.
    FSoundManager = CreateSoundManager(true);
    FSoundManager->RollOffFactor = 0.01f;
    FSoundManager->Doppler = 0.1f;
    FSoundManager->SetCadencer(&FCadencer);
    std::vector<std::string> errors;
    RegisterSoundsFolder(FSounds, FDataDir + "/Sounds", errors);
    for (const std::string& error : errors) std::fprintf(stderr, "error: %s\n", error.c_str());
    if (!errors.empty()) {
        FErrorText = errors.front();
        FErrorUntil = 10;
    }
}

void TGame::Create() {
    FCadencer.Mode = cmManual;
    FCadencer.SetClock([this] { return FClock; });
    CreateSound();
    FWorld = std::make_unique<TDravexEngine>();
    LoadOptions();

    TWindowSettings settings;
    settings.Title = "Dravex";
    settings.FullScreen = !FLine.Windowed;
    settings.Width = FLine.Width;
    settings.Height = FLine.Height;
    const TDVAntiAliasing aa = FWorld->AntiAliasingLevel();
    settings.Samples = aa == TDVAntiAliasing::aa2x ? 2 : aa == TDVAntiAliasing::aa4x ? 4 : 0;
    settings.VSync = FWorld->Options.Value("VSync") == "Y";
    if (settings.FullScreen)
        settings.DisplayModeIndex = FWorld->VideoModeIndex([](int width, int height, int depth) {
            return BestDisplayMode(TPlatformWindow::DisplayModeList(), width, height, depth);
        });
    FWindow = std::make_unique<TPlatformWindow>(settings);
    // The cockpit display's pictures of airplanes and missiles, seen from above.
    FToolBox = std::make_unique<TDMToolBox>();
    if (FLine.InputFile.empty()) {
        SetKeyboardState(&FKeyboard);
    } else {
        FInput.LoadFromFile(FLine.InputFile);
        SetKeyboardState(&FInput);
    }
    SetJoystickState(&FJoysticks);
    // The player's controller and the wingmen's orders come from the pilots' unit.
    RegisterDravexControlers();

    // The scene: the sky and the desert, the sun, the world's roots and the particles.
    TGLBaseSceneObject& root = FScene.Objects();
    FDesert = std::make_unique<TDesertWorld>(root, FDataDir);
    FDesert->Overlay = false;
    FDesert->ApplyQuality(StrToIntDef(FWorld->Options.Value("TerrainQuality"), 1));
    AddDesertSun(root);
    auto* rootCube = root.AddNewChild<TGLDummyCube>();
    auto* sortedRoot = root.AddNewChild<TGLDummyCube>();
    sortedRoot->ObjectsSorting = osRenderFarthestFirst;
    FParticles = root.AddNewChild<TGLParticleFXRenderer>();
    auto* proxies = root.AddNewChild<TGLDummyCube>();
    proxies->Visible = false;
    FHeights.SetPosition(FDesert->Terrain->Position.AsVector());
    FHeights.SetScale(FDesert->Terrain->Scale.AsVector());
    FHeights.SetTileSize(FDesert->Terrain->TileSize());
    FHeights.SetHeightDataSource(&FDesert->HTF);

    FCadencer.SetScene(&FScene);
    FManagers = std::make_unique<TMainParticleManagers>(CreateMainParticleManagers(&FCadencer, FParticles));

    FDesert->Install(FViewer.Buffer);
    FCamBuffer = std::make_unique<TOrvaneCamBuffer>(FViewer.Buffer);
    FCamBuffer->AfterOverlay = [this](int width, int height) { DrawCover(width, height); };

    LoadLogo();
    // Everything the world needs of the scene, handed over once.
    TDVScene scene;
    scene.MaterialLibrary = &FDesert->Materials;
    scene.TerrainRenderer = &FHeights;
    scene.Cadencer = &FCadencer;
    scene.RootCube = rootCube;
    scene.SortedRootCube = sortedRoot;
    scene.ProxyRoot = proxies;
    scene.SoundChannels = FSoundManager.get(); // voices and music on the device's channels
    scene.SoundLibrary = &FSounds;
    scene.SoundManager = FSoundManager.get();
    scene.ParticleRenderer = FParticles;
    scene.SmokeManager = FManagers->Smoke.get();
    scene.FireManager = FManagers->Fire.get();
    scene.DustManager = FManagers->Dust.get();
    scene.RenderTopView = [this](const std::string& file, int size, float& inverseRadius) {
        return FToolBox->RenderTopView(file, size, inverseRadius);
    };
    FWorld->SetScene(scene);

    FCadencer.OnProgress = [this](TGLCadencer&, double deltaTime, double) {
        FAccumulator.Advance(deltaTime, [this] {
            if (!FLine.InputFile.empty()) FInput.ApplyUntil(FWorld->Tick + 1);
            FWorld->Progress(TFrameAccumulator::StepTime);
        });
    };
    StartMission(FLine.Mission.empty() ? "FreeFlight.mis" : FLine.Mission);
}

void TGame::StartMission(const std::string& fileName) {
    try {
        FWorld->StartMission(
            fileName,
            [this](TDVViewerCam& camera) {
                camera.SetBuffer(FCamBuffer.get());
                FSoundManager->SetListener(camera.Camera());
            },
            [this] {
                if (!FLine.InputFile.empty()) FInput.ApplyUntil(FWorld->Tick + 1);
            });
    } catch (const std::exception& e) {
        if (fileName == "Demo.mis") throw;
        MissionFailed(e.what());
    }
}

void TGame::MissionFailed(const std::string& what) {
    std::fprintf(stderr, "error: %s\n", what.c_str());
    FErrorText = what;
    FErrorUntil = FClock + 10;
    StartMission("Demo.mis");
}

void TGame::LoadLogo() {
    const std::string fileName = "Textures/Orvane.bmp";
    try {
        TImage picture = LoadImageFromFile(fileName);
        TGLLibMaterial& logo = FCoverMaterials.Add("Cover");
        logo.Material.BlendingMode = TBlendingMode::bmTransparency;
        logo.Material.MaterialOptions = moNoLighting;
        logo.Material.FrontProperties.Diffuse = TVector(1, 1, 1, 1);
        logo.Texture.TextureMode = TGLTextureMode::tmModulate;
        logo.Texture.TextureWrap = TGLTextureWrap::twNone;
        logo.Texture.TextureFormat = TGLTextureFormat::tfRGB;
        logo.Texture.MinFilter = TGLMinFilter::miLinear;
        logo.Texture.MagFilter = TGLMagFilter::maLinear;
        logo.Texture.SetImage(std::move(picture));
        FLogo = &logo;
    } catch (const std::exception& e) {
        // The cover then shows the title in letters; the game goes on.
        std::fprintf(stderr, "error: %s\n", e.what());
    }
}

void TGame::DrawCover(int width, int height) {
    if (!FErrorText.empty() && FClock < FErrorUntil) {
        TGLWindowsBitmapFont& font = DVSmallFont();
        font.TextOut(width, height, 20, static_cast<float>(height) - 40, FErrorText, 0x0000FF);
    }
    if (!FCover.Visible) return;
    std::unique_ptr<TGLCanvas> canvas =
        CreateCanvas(width, height, static_cast<float>(width), static_cast<float>(height));
    if (FLogo) {
        // One quad over the whole screen: the 512 x 128 logo in its middle, its border
        // pixels stretched to the edges (the texture is clamped), fading as one.
        const float w = static_cast<float>(width), h = static_cast<float>(height);
        const float left = (w - 512) / 2, top = (h - 128) / 2;
        const float s0 = -left / 512, s1 = (w - left) / 512;
        const float tTop = (top + 128) / 128, tBottom = (top + 128 - h) / 128;
        const TVector colour(1, 1, 1, FCover.Alpha);
        TCanvasVertex v[4];
        v[0] = {0, h, s0, tBottom, colour};
        v[1] = {w, h, s1, tBottom, colour};
        v[2] = {w, 0, s1, tTop, colour};
        v[3] = {0, 0, s0, tTop, colour};
        canvas->TexturedQuad(*FLogo, &FCoverMaterials, v, colour);
        return;
    }
    canvas->SetPenColor(0xFFFFFF);
    canvas->SetPenAlpha(FCover.Alpha);
    canvas->FillRect(0, 0, width, height);
    canvas.reset();
    TGLWindowsBitmapFont& font = DVLargeFont();
    const std::string title = "DRAVEX";
    font.TextOut(width, height, (static_cast<float>(width) - static_cast<float>(font.TextWidth(title))) / 2,
                 static_cast<float>(height) / 2 - 15, title, TVector(0.2f, 0.25f, 0.35f, FCover.Alpha));
}

void TGame::UpdateTitle() {
    TMobile* player = FWorld->FindMobile("Player");
    const std::string line =
        StatisticsLine(player ? &player->Position : nullptr, FViewer.Buffer.FramesPerSecondText(),
                       FDesert->Terrain->LastTriangleCount(), FParticles->LastParticleCount(),
                       FParticles->LastSortTime(), FRenderScale.Percent(), FRenderScale.Automatic());
    if (SDL_Window* window = SDL_GL_GetCurrentWindow()) SDL_SetWindowTitle(window, line.c_str());
    FViewer.Buffer.ResetPerformanceMonitor();
}

bool TGame::FrameStep(double deltaTime) {
    FCover.Frame();
    FClock += deltaTime;
    try {
        FCadencer.Progress();
        if (FWorld->State() == TGameState::Over)
            StartMission(FLine.Mission.empty() ? "FreeFlight.mis" : FLine.Mission);
    } catch (const std::exception& e) {
        MissionFailed(e.what());
    }
    FViewer.Width = FWindow->Width();
    FViewer.Height = FWindow->Height();
    // Pictures and frame rates of --screenshot runs are of the full picture unless the
    // options fix a smaller scale.
    const int scale = FWorld->SceneQuality.RenderScalePercent;
    FRenderScale.SetPercent(scale == 0 && !FLine.Screenshot.empty() ? 100 : scale);
    FViewer.Buffer.RenderScale = FRenderScale.Frame(deltaTime);
    FViewer.Render();
    if (FClock >= FNextTitle) {
        FNextTitle = FClock + 1;
        UpdateTitle();
    }
    return true;
}

int TGame::Run() {
    if (!FLine.Screenshot.empty()) {
        // Fixed frames of 1/30 s, so that pictures do not depend on the machine's speed.
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < FLine.Frames; ++i) {
            TInputEvent event;
            while (FWindow->PollEvent(event)) {
            }
            FrameStep(1.0 / 30);
            if (i + 1 < FLine.Frames) FWindow->SwapBuffers();
        }
        const TImage image = ReadFramebufferImage(FViewer.Width, FViewer.Height);
        SaveBytesToFile(FLine.Screenshot, EncodePNG(image));
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("%d frames in %.2f s (%.1f fps)\n", FLine.Frames, seconds, FLine.Frames / seconds);
        return 0;
    }
    auto last = std::chrono::steady_clock::now();
    for (;;) {
        TInputEvent event;
        while (FWindow->PollEvent(event)) {
            if (event.Kind == TInputEvent::Quit) return 0;
            if (event.Kind == TInputEvent::KeyDown && event.KeyCode == SDLK_ESCAPE) return 0;
            if (event.Kind == TInputEvent::MouseWheel) ReportWheelDelta(event.WheelDelta);
        }
        const auto now = std::chrono::steady_clock::now();
        double deltaTime = std::chrono::duration<double>(now - last).count();
        last = now;
        if (deltaTime > 0.5) deltaTime = 0.5; // the cadencer's longest step
        FrameStep(deltaTime);
        FWindow->SwapBuffers();
    }
}

} // namespace

int RunGame(TCommandLine line, const std::string& programFolder) {
    try {
        // Files named on the command line are the player's, relative to where the game was
        // started; the game then works in its data folder. A mission not found here is looked
        // for in the data folders.
        std::error_code ec;
        const auto absolute = [&ec](std::string& path) {
            if (!path.empty()) path = std::filesystem::absolute(path, ec).string();
        };
        absolute(line.DataDir);
        absolute(line.ConfigDir);
        absolute(line.OptionsFile);
        absolute(line.Screenshot);
        absolute(line.InputFile);
        if (!line.Mission.empty() && std::filesystem::is_regular_file(line.Mission, ec))
            absolute(line.Mission);
        const std::string dataDir = line.DataDir.empty() ? programFolder : line.DataDir;
        if (!std::filesystem::is_directory(dataDir, ec))
            throw std::runtime_error("data folder not found: \"" + dataDir + "\"");
        std::filesystem::current_path(dataDir, ec);
        InstallDataFolderHooks(dataDir);
        TGame game(line, dataDir);
        game.Create();
        return game.Run();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 2;
    }
}
