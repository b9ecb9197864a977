#include "frontend/GameWindow.h"

#include "core/DataPaths.h"
#include "core/GameEngineObject.h"
#include "core/HudDrawing.h"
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
#include "equipment/Equipments.h"
#include "frontend/Dialogs.h"
#include "frontend/MainMenus.h"
#include "frontend/OptionsModel.h"
#include "frontend/PlayerFiles.h"
#include "frontend/Replay.h"
#include "frontend/ToolBox.h"
#include "frontend/VideoOptions.h"
#include "game/GameSetUp.h"
#include "mission/MissionScript.h"
#include "pilots/DVControler.h"
#include "pilots/DVControlerUI.h"
#include "pilots/InputScript.h"
#include "pilots/KeyBoard.h"
#include "scenery/DesertWorld.h"
#include "voice/PlaybackChannels.h"
#include "world/DravexEngine.h"
#include "world/PlayerName.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <utility>

int TFrameAccumulator::Advance(double deltaTime, const std::function<void()>& step,
                               const std::function<bool()>& stopped) {
    int steps = 0;
    Accumulated += deltaTime;
    // A hair of tolerance: 0.025 is not a whole number of binary hundredths.
    while (Accumulated >= StepTime - 1e-12) {
        if (stopped && stopped()) {
            Accumulated = 0;
            break;
        }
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
        if (BeforeOverlay) BeforeOverlay(info.ViewPortWidth, info.ViewPortHeight);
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

namespace {

// The main form's scene and the world wired to it.
class TGame : public TMenuHost {
public:
    TGame(const TCommandLine& line, const std::string& dataDir) : FLine(line), FDataDir(dataDir) {}
    ~TGame() {
        SaveReplay();
        SetKeyboardState(nullptr);
        SetJoystickState(nullptr);
        // The world's airplanes and voices let go of the sound first.
        FWorld.reset();
    }

    void Create();
    int Run();

    // --- What the menus ask for ---
    bool StartMission(const std::string& fileName) override;
    void ShowOptions() override;
    void CloseWindow() override { FQuit = true; }
    void SetCadencerEnabled(bool enabled) override { FCadencer.SetEnabled(enabled); }
    void SaveOptions() override;

private:
    void LoadOptions();
    // The video mode box's items: the display's modes.
    static std::vector<std::string> VideoModes() {
        return VideoModeTexts(TPlatformWindow::DisplayModeList());
    }
    // Shows the text for ten seconds at the bottom of the screen and on stderr.
    void ShowError(const std::string& text);
    void CreateSound();
    void CreateMenus();
    // Shows the error on screen and stderr and goes back to the demonstration mission under
    // the main menu.
    void MissionFailed(const std::string& what);
    // The window's key handler: F12 and what the menus do with the key.
    void KeyDown(int key);
    void HandleEvent(const TInputEvent& event);
    // Scripted runs say where the menus are, so that tests can follow them.
    void ReportState();
    void SaveScreenshot();
    // Before each world step: the replay's keys of the coming tick, or the player's recorded.
    void BeforeWorldStep();
    // Writes the match being recorded, if any, into the player's replays.
    void SaveReplay();
    // A scripted key goes to the dialog that is up as a typed one.
    void InjectKey(int key, bool down);
    bool FrameStep(double deltaTime);
    void LoadLogo();
    void DrawCover(int width, int height);
    // The menus, the message line and the error line, over the camera's overlay.
    void DrawErrorText(int width, int height);
    void UpdateTitle();

    TCommandLine FLine;
    std::string FDataDir;
    std::unique_ptr<TPlayerFiles> FFiles;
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
    // What the pilot reads of the keyboard (or the scripted keys): the key that starts a match
    // counts only once released and pressed again.
    TKeyHoldBack FPilotKeys;
    TSDLJoysticks FJoysticks;
    TFrameAccumulator FAccumulator;
    TFrameAccumulator FInputClock; // scripted keys: ticks of 10 ms of frame time since the start
    int64_t FInputTick = 0;
    TCoverFade FCover;
    TGLWindowsBitmapFont FMenuFont;    // "Courier New", bold, 30 pixels
    TGLMaterialLibrary FMenuMaterials; // "Title", "Victory", "Defeat"
    std::unique_ptr<TMainMenus> FMenus;
    std::unique_ptr<TDialogs> FDialogs;
    bool FOptionsPaused = false; // the options dialog paused a running match
    // F12: the next drawn frame goes to a picture; the message under the menus says where.
    bool FScreenshotPending = false;
    // The last frame is drawn but not yet shown (see Run).
    bool FSwapPending = false;
    std::string FMessageText;
    double FMessageUntil = 0;
    std::vector<int> FInjectedKeys; // scripted keys pressed for a dialog, released next frame
    TReplayRecorder FRecorder;      // every match but the demonstration
    bool FReplaying = false;        // --replay: the keys come from the replay by world tick
    std::string FReplayMission;
    int64_t FReplayCutTick = -1; // a cut replay's last recorded tick; -1 for a whole one
    std::string FReportedState;
    bool FQuit = false;
    bool FCursorHidden = true;
    TRenderScaleControl FRenderScale;
    TGLMaterialLibrary FCoverMaterials; // the logo on the fading cover
    TGLLibMaterial* FLogo = nullptr;
    std::string FErrorText;
    double FErrorUntil = 0;
    double FNextTitle = 1;
};

void TGame::LoadOptions() {
    // Only a file that cannot be read is set aside; a value that cannot be read counts as absent
    // for its key alone, with a message naming it.
    TStringList options = FFiles->ReadOptions();
    const std::string file = std::filesystem::path(FFiles->OptionsFile()).filename().string();
    std::string message = FFiles->Error();
    for (const std::string& note : CheckStartOptions(options, file, FirstVideoMode(VideoModes())))
        message += (message.empty() ? "" : "; ") + note;
    FWorld->Settings().SetOptions(options);
    if (!message.empty()) ShowError(message);
    FWorld->ApplyOptions();
}

void TGame::ShowError(const std::string& text) {
    std::fprintf(stderr, "error: %s\n", text.c_str());
    FErrorText = text;
    FErrorUntil = FClock + 10;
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
    const std::string config = FLine.ConfigDir.empty() ? ConfigFolder() : FLine.ConfigDir;
    FFiles = std::make_unique<TPlayerFiles>(config, FDataDir, FLine.OptionsFile);
    // The player's own key layouts come before the shipped ones.
    KeyLayoutFolder = config;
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
    settings.Samples = AntiAliasingSamples(AntiAliasingLevel(FWorld->Settings().Options()));
    settings.VSync = FWorld->Settings().VSync;
    if (settings.FullScreen) {
        const auto best = [](int width, int height, int depth) {
            return BestDisplayMode(TPlatformWindow::DisplayModeList(), width, height, depth);
        };
        // A "VideoMode" that is none (LoadOptions said so) opens in the mode box's first mode.
        try {
            settings.DisplayModeIndex = VideoModeIndex(FWorld->Settings().Options(), best);
        } catch (const EConvertError&) {
            settings.DisplayModeIndex =
                VideoModeIndex(TStringList{"VideoMode=" + FirstVideoMode(VideoModes())}, best);
        }
    }
    FWindow = std::make_unique<TPlatformWindow>(settings);
    FDialogs = std::make_unique<TDialogs>(config, FDataDir);
    FDialogs->Init(FWindow->Height());
    FWindow->RawEventHook = [this](const void* event) { FDialogs->ProcessEvent(event); };
    // The cockpit display's pictures of airplanes and missiles, seen from above.
    FToolBox = std::make_unique<TDMToolBox>();
    if (!FLine.ReplayFile.empty()) {
        // The recorded match with its own options; the player's keys only reach the window.
        const TReplay replay = LoadReplay(FLine.ReplayFile);
        FInput.Parse(replay.Input, FLine.ReplayFile);
        ApplyReplayOptions(*FWorld, replay, FLine.ReplayFile);
        FReplayMission = replay.Mission;
        // A replay cut short (the game was killed while recording) plays up to its last mark.
        FReplayCutTick = replay.Complete ? -1 : std::max<int64_t>(replay.RecordedTicks, 0);
        FReplaying = true;
        SetKeyboardState(&FInput);
    } else if (FLine.InputFile.empty()) {
        FPilotKeys.SetSource(&FKeyboard);
        SetKeyboardState(&FPilotKeys);
    } else {
        FInput.LoadFromFile(FLine.InputFile);
        FPilotKeys.SetSource(&FInput);
        SetKeyboardState(&FPilotKeys);
        FWorld->Scoreboard().Recording = true; // the kills, for what scripted runs print
    }
    SetJoystickState(&FJoysticks);

    // The scene: the sky and the desert, the sun, the world's roots and the particles.
    TGLBaseSceneObject& root = FScene.Objects();
    FDesert = std::make_unique<TDesertWorld>(root, FDataDir);
    FDesert->Overlay = false;
    FDesert->ApplyQuality(FWorld->Settings().TerrainQuality);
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
    FCamBuffer->BeforeOverlay = [this](int width, int height) { DrawCover(width, height); };
    FCamBuffer->AfterOverlay = [this](int width, int height) { DrawErrorText(width, height); };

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
    // The game's controller and equipment classes and the mission script come with it.
    SetUpGameWorld(*FWorld, scene);

    FCadencer.OnProgress = [this](TGLCadencer&, double deltaTime, double) {
        // The end-of-match screen: voices and cameras go on, nothing moves.
        if (FMenus->GameOverShown()) {
            FWorld->Progress(0);
            return;
        }
        // The match is decided at the end of the step that ended it: no step of the same frame
        // may change the scores the decision was made from.
        FAccumulator.Advance(
            deltaTime,
            [this] {
                BeforeWorldStep();
                FWorld->Progress(TFrameAccumulator::StepTime);
                if (TKeyboardState* keyboard = KeyboardState()) keyboard->StepDone();
            },
            [this] { return FWorld->State() == TGameState::Over; });
    };
    CreateMenus();
    if (FReplaying) {
        StartMission(FReplayMission);
    } else if (FLine.Mission.empty()) {
        StartMission("Demo.mis");
        FMenus->ShowMainMenu();
    } else if (!StartMission(FLine.Mission)) {
        // The error is on screen over the demonstration and the main menu.
    }
    ReportState();
}

void TGame::CreateMenus() {
    FMenuFont.SetFontName("Courier New");
    FMenuFont.SetBold(true);
    FMenuFont.SetHeight(30);
    const struct {
        const char* Name;
        const char* Picture;
    } titles[] = {{"Title", "Dravex.jpg"}, {"Victory", "Victory.jpg"}, {"Defeat", "Defeat.jpg"}};
    for (const auto& title : titles) {
        TGLLibMaterial& material = FMenuMaterials.Add(title.Name);
        material.Material.BlendingMode = TBlendingMode::bmAdditive;
        material.Material.MaterialOptions = moNoLighting;
        material.Material.FrontProperties.Diffuse = TVector(1, 1, 1, 1);
        material.Texture.TextureMode = TGLTextureMode::tmReplace;
        material.Texture.TextureWrap = TGLTextureWrap::twNone;
        material.Texture.TextureFormat = TGLTextureFormat::tfRGBA;
        material.Texture.MinFilter = TGLMinFilter::miLinear;
        material.Texture.MagFilter = TGLMagFilter::maLinear;
        material.Texture.ImageAlpha = TGLTextureImageAlpha::tiaAlphaFromIntensity;
        try {
            material.Texture.SetImage(LoadImageFromFile(std::string("Textures/") + title.Picture));
        } catch (const std::exception& e) {
            // The menus then go without their title picture.
            std::fprintf(stderr, "error: %s\n", e.what());
        }
    }
    FMenus = std::make_unique<TMainMenus>(*FWorld, *this, FMenuFont, &FMenuMaterials);
    if (!FLine.InputFile.empty()) FInput.OnKeyDown = [this](int code) { KeyDown(code); };
}

void TGame::ReportState() {
    if (FLine.InputFile.empty()) return;
    std::string state = "match";
    if (FMenus->Visible) {
        if (FMenus->AbortGameMenu.Visible)
            state = "abort menu";
        else if (FMenus->GameOverMenu.Visible)
            state = "end of match: " + FMenus->GameOverMenu.Items()[1];
        else if (FMenus->GameMenu.Count() > 0 && FMenus->GameMenu.Items()[0] == "Back")
            state = "instant action menu";
        else
            state = "main menu";
    }
    if (state == FReportedState) return;
    FReportedState = state;
    std::printf("state: %s\n", state.c_str());
    // The end-of-match screen's scores, as label and value.
    if (FMenus->GameOverShown())
        for (const auto& [label, value] : FWorld->Scoreboard().ScoreSummary().Lines)
            std::printf("score: %s %s\n", label.c_str(), value.c_str());
    std::fflush(stdout);
}

void TGame::SaveOptions() {
    try {
        FFiles->WriteOptions(FWorld->Settings().Options(), false);
    } catch (const std::exception& e) {
        ShowError(e.what());
    }
}

void TGame::ShowOptions() {
    if (FDialogs->Active()) return;
    // Only a running match is paused: the abort menu and the end-of-match screen keep their
    // paused or ended world.
    FOptionsPaused = FWorld->State() == TGameState::Running;
    if (FOptionsPaused) FWorld->Pause();
    FWorld->Sound().StopVoice("GameMenu");
    FDialogs->ShowOptions(FFiles->OptionsFile(), VideoModes(), [this](bool) {
        // Whatever the outcome, the world takes the options on the disk.
        LoadOptions();
        if (FOptionsPaused && FWorld->State() == TGameState::Paused) FWorld->Resume();
        FOptionsPaused = false;
        if (FDesert) FDesert->ApplyQuality(FWorld->Settings().TerrainQuality);
        ReportState();
    });
    ReportState();
}

void TGame::KeyDown(int key) {
    if (key == 123) { // F12
        FScreenshotPending = true;
        return;
    }
    if (FDialogs->Active()) {
        InjectKey(key, true);
        FDialogs->KeyDown(key);
        return;
    }
    // The window's own Alt, whatever the pilot is kept from reading.
    const TKeyboardState* keys = KeyboardState() == &FPilotKeys ? FPilotKeys.Source() : KeyboardState();
    if (FMenus) FMenus->KeyDown(key, keys && keys->KeyDown(18));
    ReportState();
}

void TGame::InjectKey(int key, bool down) {
    // Only scripted keys: typed ones reach the dialog by themselves.
    if (FLine.InputFile.empty()) return;
    const int scancode = ScancodeOfVirtualKey(key);
    if (scancode == 0) return;
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = static_cast<SDL_Scancode>(scancode);
    event.key.keysym.sym = SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(scancode));
    SDL_PushEvent(&event);
    if (down) FInjectedKeys.push_back(key);
}

void TGame::BeforeWorldStep() {
    if (!FReplaying) {
        FRecorder.Step(FWorld->Tick + 1);
        return;
    }
    // Past its last recorded tick a cut replay is over: the match goes back to the main menu
    // with the message (the caller's error handling).
    if (FReplayCutTick >= 0 && FWorld->Tick + 1 > FReplayCutTick)
        throw EFileError(ReplayCutMessage(FLine.ReplayFile, FReplayCutTick));
    FInput.ApplyUntil(FWorld->Tick + 1);
}

void TGame::SaveReplay() {
    if (!FRecorder.Recording()) return;
    // A mission that did not even start is no match.
    if (FRecorder.EventCount() == 0 && FWorld->Tick < 2) {
        FRecorder.Discard();
        return;
    }
    try {
        const std::string file = FRecorder.Save(ReplaysFolder());
        if (!FLine.InputFile.empty()) {
            // Scripted runs say what the match was, so that tests can play it again.
            std::printf("replay: %s\n", file.c_str());
            for (const TDVKillRecord& kill : FWorld->Scoreboard().KillLog)
                std::printf("kill: %d %s\n", kill.Tick, kill.Name.c_str());
            std::fflush(stdout);
        }
    } catch (const std::exception& e) {
        ShowError(e.what());
    }
}

void TGame::SaveScreenshot() {
    FScreenshotPending = false;
    char stamp[64];
    const std::time_t now = std::time(nullptr);
    std::strftime(stamp, sizeof stamp, "Dravex %Y-%m-%d %H-%M-%S", std::localtime(&now));
    try {
        // Pictures taken within one second get names of their own.
        const std::vector<uint8_t> png = EncodePNG(ReadFramebufferImage(FViewer.Width, FViewer.Height));
        const std::string file =
            WriteNewFile(PicturesFolder(), stamp, ".png", std::string(png.begin(), png.end()));
        FMessageText = "Screenshot saved to " + file;
        std::printf("%s\n", FMessageText.c_str());
        std::fflush(stdout);
    } catch (const std::exception& e) {
        FMessageText = std::string("Screenshot not saved: ") + e.what();
        std::fprintf(stderr, "error: %s\n", FMessageText.c_str());
    }
    FMessageUntil = FClock + 5;
}

void TGame::HandleEvent(const TInputEvent& event) {
    switch (event.Kind) {
    case TInputEvent::Quit:
        FQuit = true;
        break;
    case TInputEvent::KeyDown: {
        const int key = VirtualKeyOfScancode(event.ScanCode);
        // A dialog has the keyboard; F12 still takes a picture.
        if (FDialogs->Active() && key != 123) {
            if (key != 0 && !event.Repeat) FDialogs->KeyDown(key);
            break;
        }
        // A press shorter than a world step still reaches the pilot.
        if (!event.Repeat) FKeyboard.KeyPressed(event.ScanCode);
        // Held arrows move through a menu; other keys act once per press.
        if (key != 0 && (!event.Repeat || key == VK_UP || key == VK_DOWN)) KeyDown(key);
        break;
    }
    case TInputEvent::MouseWheel:
        ReportWheelDelta(event.WheelDelta);
        break;
    case TInputEvent::MouseMotion:
        if (FDialogs->Active()) break;
        FMenus->MouseMove(static_cast<float>(event.X), static_cast<float>(event.Y), FWindow->Width(),
                          FWindow->Height());
        break;
    case TInputEvent::MouseButtonDown:
        if (!FDialogs->Active()) FKeyboard.ButtonPressed(event.Button);
        // The key capture takes mouse buttons as keys: 1 left, 2 right, 4 middle.
        if (FDialogs->Active() && event.Button >= 1 && event.Button <= 3)
            FDialogs->KeyDown(event.Button == 1 ? 1 : event.Button == 3 ? 2 : 4);
        if (event.Button == 1 && !FDialogs->Active())
            FMenus->MouseClick(static_cast<float>(event.X), static_cast<float>(event.Y), FWindow->Width(),
                               FWindow->Height());
        ReportState();
        break;
    default:
        break;
    }
}

bool TGame::StartMission(const std::string& fileName) {
    FMenus->MissionStarting();
    SaveReplay();
    if (FReplaying && fileName != FReplayMission) {
        // The replay is over: the player has the keyboard again.
        FReplaying = false;
        FPilotKeys.SetSource(FLine.InputFile.empty() ? static_cast<TKeyboardState*>(&FKeyboard) : &FInput);
        SetKeyboardState(&FPilotKeys);
    }
    // The key or button that started the mission is not a press of the flight controls.
    if (!FReplaying) FPilotKeys.HoldBackKeysDown();
    if (!FReplaying && fileName != "Demo.mis") {
        // Written as the match goes; when the folder refuses, kept in memory until the end.
        try {
            FRecorder.Start(fileName, FWorld->Settings().Options(), ReplaysFolder());
        } catch (const std::exception& e) {
            ShowError(e.what());
            FRecorder.Start(fileName, FWorld->Settings().Options());
        }
    }
    try {
        // Scripted keys go by the window's clock (FrameStep), not by the mission's first steps;
        // a replay's and the recording's by the world's ticks.
        FWorld->StartMission(
            fileName,
            [this](TDVViewerCam& camera) {
                camera.SetBuffer(FCamBuffer.get());
                FSoundManager->SetListener(camera.Camera());
            },
            [this] { BeforeWorldStep(); });
        FCadencer.SetEnabled(true);
        return true;
    } catch (const std::exception& e) {
        if (fileName == "Demo.mis") throw;
        MissionFailed(ErrorText(e));
        return false;
    }
}

void TGame::MissionFailed(const std::string& what) {
    ShowError(what);
    FMenus->TutorialRunning = false;
    StartMission("Demo.mis");
    FMenus->ShowMainMenu();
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

void TGame::DrawErrorText(int width, int height) {
    // The message line, then the error line, each wrapped to the screen's width: under the
    // menus (and the main menu's hint) while they are up, else ending above the cockpit's status
    // panel and radar (190 layout units high at the bottom), so that nothing hides another.
    std::vector<TNotice> notices;
    if (!FMessageText.empty() && FClock < FMessageUntil)
        notices.push_back({FMessageText, ColorFromWin(0xFFFFFF)});
    if (!FErrorText.empty() && FClock < FErrorUntil) notices.push_back({FErrorText, ColorFromWin(0x0000FF)});
    FMenus->Render(width, height, notices);
    if (FMenus->Visible || notices.empty()) return;
    TGLWindowsBitmapFont& font = DVMessageFont(width, height);
    const float margin = 20, line = static_cast<float>(font.CharHeight()) + 4;
    std::vector<TScreenLine> lines;
    for (const TNotice& notice : notices)
        for (const std::string& text : WrapText(notice.Text, font, static_cast<float>(width) - 2 * margin))
            lines.push_back({text, margin, 0, notice.Colour});
    const THudLayout layout = HudLayout(width, height);
    float top = std::max(0.0f, static_cast<float>(height) - 190 * layout.Scale(width) - 8 -
                                   line * static_cast<float>(lines.size()));
    for (const TScreenLine& text : lines) {
        font.TextOut(width, height, text.X, top, text.Text, text.Colour);
        top += line;
    }
}

void TGame::DrawCover(int width, int height) {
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
    TGLWindowsBitmapFont& font = DVLargeFont(height);
    const std::string title = "DRAVEX";
    font.TextOut(width, height, (static_cast<float>(width) - static_cast<float>(font.TextWidth(title))) / 2,
                 static_cast<float>(height - font.CharHeight()) / 2, title,
                 TVector(0.2f, 0.25f, 0.35f, FCover.Alpha));
}

void TGame::UpdateTitle() {
    TMobile* player = FWorld->FindMobile(PlayerName);
    const std::string line = StatisticsLine(
        player ? &player->Position : nullptr, FViewer.Buffer.FramesPerSecondText(),
        static_cast<int>(FViewer.Buffer.Renderer().TriangleCount()), FParticles->LastParticleCount(),
        FParticles->LastSortTime(), FRenderScale.Percent(), FRenderScale.Automatic());
    if (SDL_Window* window = SDL_GL_GetCurrentWindow()) SDL_SetWindowTitle(window, line.c_str());
    FViewer.Buffer.ResetPerformanceMonitor();
}

bool TGame::FrameStep(double deltaTime) {
    FCover.Frame();
    FClock += deltaTime;
    try {
        // Scripted keys by the window's own clock, which runs on under the menus and pauses.
        if (!FLine.InputFile.empty())
            FInputClock.Advance(deltaTime, [this] { FInput.ApplyUntil(++FInputTick); });
        FCadencer.Progress();
        // A paused match has its replay on the disk up to now; an ended one has it whole.
        if (FRecorder.Recording() && FWorld->State() == TGameState::Over) {
            SaveReplay();
        } else if (FRecorder.Recording() && FWorld->State() != TGameState::Running) {
            try {
                FRecorder.Flush();
            } catch (const std::exception& e) {
                ShowError(e.what());
            }
        }
        FMenus->AfterSteps();
        FMenus->Update(FClock);
    } catch (const std::exception& e) {
        MissionFailed(ErrorText(e));
    }
    ReportState();
    const bool showCursor = FMenus->Visible || FDialogs->Active();
    if (showCursor == FCursorHidden) {
        FCursorHidden = !showCursor;
        FWindow->SetCursorHidden(FCursorHidden);
    }
    FViewer.Width = FWindow->Width();
    FViewer.Height = FWindow->Height();
    // Pictures and frame rates of --screenshot runs are of the full picture unless the
    // options fix a smaller scale.
    const int scale = FWorld->Effects().SceneQuality.RenderScalePercent;
    FRenderScale.SetPercent(scale == 0 && !FLine.Screenshot.empty() ? 100 : scale);
    FViewer.Buffer.RenderScale = FRenderScale.Frame(deltaTime);
    // The cockpit's top views are drawn by the tool box, offscreen: after the frame's steps
    // (and any mission started by a key or a menu), before the view.
    if (FSwapPending) {
        // The next frame's triangles while the driver finishes the last one, then show it.
        FViewer.Prepare();
        FSwapPending = false;
        FWindow->SwapBuffers();
    }
    FWorld->Effects().PreparePanelPictures();
    FViewer.Render();
    FDialogs->Frame(FViewer.Width, FViewer.Height);
    if (FScreenshotPending) SaveScreenshot();
    for (int key : std::exchange(FInjectedKeys, {})) InjectKey(key, false);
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
        int frames = 0;
        while (frames < FLine.Frames && !FQuit) {
            TInputEvent event;
            while (FWindow->PollEvent(event)) {
            }
            FrameStep(1.0 / 30);
            ++frames;
            if (frames < FLine.Frames && !FQuit) FWindow->SwapBuffers();
        }
        const TImage image = ReadFramebufferImage(FViewer.Width, FViewer.Height);
        SaveBytesToFile(FLine.Screenshot, EncodePNG(image));
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("%d frames in %.2f s (%.1f fps)\n", frames, seconds, frames / seconds);
        return 0;
    }
    auto last = std::chrono::steady_clock::now();
    for (;;) {
        TInputEvent event;
        while (FWindow->PollEvent(event)) {
            try {
                HandleEvent(event);
            } catch (const std::exception& e) {
                MissionFailed(ErrorText(e));
            }
        }
        if (FQuit) return 0;
        const auto now = std::chrono::steady_clock::now();
        double deltaTime = std::chrono::duration<double>(now - last).count();
        last = now;
        if (deltaTime > 0.5) deltaTime = 0.5; // the cadencer's longest step
        FrameStep(deltaTime);
        if (FQuit) return 0;
        // A software rasterizer still fills the frame on its own threads after the last call:
        // the next frame's events, steps and terrain go on meanwhile and the frame is shown
        // just before the next one is drawn. (A GPU's swap may wait for the display, and the
        // steps would then run a frame early: it shows its frame at once.)
        if (FViewer.Buffer.Renderer().Materials().SoftwareRasterizer()) {
            FViewer.Buffer.Flush();
            FSwapPending = true;
        } else {
            FWindow->SwapBuffers();
        }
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
        absolute(line.ReplayFile);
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
        std::fprintf(stderr, "error: %s\n", ErrorText(e).c_str());
        return 2;
    }
}
