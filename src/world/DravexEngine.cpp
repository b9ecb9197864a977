/*
 * Steps, loads, starts and clears a game world on top of the base engine. A mission's lines are
 * split into sections, and each section becomes an airplane, team, spawn point, countdown or
 * rating, or goes to the mission script. A step runs the base engine first, then the sound, the
 * viewer cameras and the spawn points, so the later parts see where the mobiles have just moved.
 * Scene parts come from the front end or from a headless scene the world owns, and a front end
 * must hand over its scene before a mission is loaded. Clearing follows a fixed order, because
 * cameras and airplanes refer to scene objects that are deleted last.
 */
#include "world/DravexEngine.h"

#include "core/Controler.h"
#include "core/Random.h"
#include "core/ScriptReader.h"
#include "engine/base/Cadencer.h"
#include "engine/base/Errors.h"
#include "engine/base/FileService.h"
#include "engine/particles/ParticleManagers.h"
#include "engine/scene/FreeForm.h"
#include "engine/scene/MaterialLibrary.h"
#include "engine/scene/Proxy.h"
#include "engine/scene/SceneObject.h"
#include "engine/sound/Sound.h"
#include "engine/terrain/TerrainHeight.h"
#include "voice/PlaybackChannels.h"
#include "voice/Voice.h"
#include "world/DVAirplane.h"
#include "world/DVMissionScript.h"
#include "world/DVPilot.h"
#include "world/DVSpawnPoint.h"
#include "world/DVViewerCam.h"
#include "world/MissionLimits.h"
#include "world/PlayerName.h"

#include <algorithm>
#include <limits>
#include <typeinfo>

namespace {

// Runs the load of one mission section and puts its place in the message of an error it raises:
// section 3 "airplane" (Name=Red 1): ...
template <class Body> void InSection(const std::string& place, Body body) {
    // Each handler throws the type it caught, so callers can still tell a bad value from a failed
    // assertion or a file error. An exception outside these four types passes through without the
    // section's place.
    try {
        body();
    } catch (const EConvertError& e) {
        throw EConvertError(place + ": " + e.what());
    } catch (const EAssertionFailed& e) {
        throw EAssertionFailed(place + ": " + e.what());
    } catch (const EFileError& e) {
        throw EFileError(place + ": " + e.what());
    } catch (const EDravexError& e) {
        throw EDravexError(place + ": " + e.what());
    }
}

} // namespace

// Members are built in the order the class declares them: the headless scene must exist before its
// parts are copied into FScene. The sound and the effects receive a world whose construction is
// still going on.
TDravexEngine::TDravexEngine()
    : FHeadless(std::make_unique<TDVHeadlessScene>()), FScene(FHeadless->Parts()), FSound(*this),
      FEffects(*this) {}

// The terrain renderer, sound manager and material library get no fallback here and may stay null,
// so code that uses them has to test for that. Objects already placed under the former roots are
// not moved.
void TDravexEngine::SetScene(const TDVScene& scene) {
    const TDVScene& own = FHeadless->Parts();
    FScene = scene;
    auto fill = [](auto*& part, auto* fallback) {
        if (!part) part = fallback;
    };
    fill(FScene.Cadencer, own.Cadencer);
    fill(FScene.RootCube, own.RootCube);
    fill(FScene.SortedRootCube, own.SortedRootCube);
    fill(FScene.ProxyRoot, own.ProxyRoot);
    fill(FScene.SoundChannels, own.SoundChannels);
    fill(FScene.SmokeManager, own.SmokeManager);
    fill(FScene.FireManager, own.FireManager);
    fill(FScene.DustManager, own.DustManager);
    if (FScene.SoundManager) FScene.SoundManager->SetMasterVolume(FSound.MasterVolume);
}

// Clear runs here while the sound, the scoreboard and the scene members are still alive. Once the
// base destructor runs, a virtual Clear would no longer reach this class's version.
TDravexEngine::~TDravexEngine() {
    Clear();
    // Emitters still pooled sit on objects that are gone or about to go with their owners.
    FSound.AirplaneEmitters.clear();
}

// --- Step -------------------------------------------------------------------------------

void TDravexEngine::Progress(double dt) {
    // Without a front end the world's own channels play, and its own clock moves particles,
    // debris and emitters, in game time.
    FHeadless->Advance(dt, FScene);
    // Mobiles move before the cameras are stepped; the other way round, a camera would follow the
    // position of the step before.
    TGameEngine::Progress(dt);
    FSound.Progress();
    // The index and the fresh size on every pass keep the loop valid if a step adds a camera and
    // the vector reallocates. The spawn point loop below works the same way.
    for (size_t i = 0; i < FViewerCams.size(); ++i)
        if (!FViewerCams[i]->Disabled) FViewerCams[i]->Progress(dt);
    // A step of zero seconds still reaches the cameras but brings in no airplanes.
    if (dt > 0 && !FSpawnPoints.empty()) {
        // Counted once per step, after the base engine may have removed airplanes; TakeSpawnRoom
        // then counts it down. With a limit of 10 and 8 airplanes present, two requests succeed
        // and the third is refused.
        FSpawnRoom = MaxAirplanes - AirplaneCount();
        for (size_t i = 0; i < FSpawnPoints.size(); ++i)
            if (!FSpawnPoints[i]->Disabled()) FSpawnPoints[i]->Progress(dt);
    }
}

int TDravexEngine::AirplaneCount() const {
    // typeid matches the exact class, so an object of a class derived from TDVAirplane is not
    // counted, although the dynamic_cast in Clear would accept it.
    return static_cast<int>(std::count_if(Mobiles.begin(), Mobiles.end(), [](const TMobile* mobile) {
        return typeid(*mobile) == typeid(TDVAirplane);
    }));
}

// The place is taken when this returns true, whether or not an airplane is then built. A count
// already at or over the limit gives zero or less and refuses.
bool TDravexEngine::TakeSpawnRoom() {
    if (FSpawnRoom <= 0) return false;
    --FSpawnRoom;
    return true;
}

void TDravexEngine::Start() {
    TGameEngine::Start();
    // Wipes the result of the previous match, so a restarted world does not begin as already
    // decided.
    FScoreboard.MatchResult = 0;
}

void TDravexEngine::Pause() {
    TGameEngine::Pause();
    // The sound manager is optional, while the voices are paused separately through FSound; Resume
    // has to undo both.
    if (FScene.SoundManager) FScene.SoundManager->SetPause(true);
    FSound.PauseVoices();
}

void TDravexEngine::Resume() {
    TGameEngine::Resume();
    if (FScene.SoundManager) FScene.SoundManager->SetPause(false);
    FSound.ResumeVoices();
}

void TDravexEngine::CheckGroundCollision(TMobile* mobile) {
    // A mobile without a collision volume counts as a point and collides only once its position is
    // below the ground.
    const float radius = mobile->CollisionVolume() ? mobile->CollisionVolume()->Radius() : 0;
    // With ground at 100 and a radius of 5, a height of 105 is still clear and 104.9 collides. The
    // negated comparison also makes a NaN position count as a collision.
    if (!(mobile->Position.z - GroundHeight(mobile->Position) >= radius))
        mobile->Notify(nullptr, opCollision);
}

float TDravexEngine::GroundHeight(const TVector& point) const {
    return FScene.TerrainRenderer ? FScene.TerrainRenderer->InterpolatedHeight(point) : 0;
}

TGameEngineObject* TDravexEngine::FindObject(const std::string& name) {
    // Spawn points are searched first, so one hides a base engine object of the same name.
    if (TDVSpawnPoint* spawnPoint = FindSpawnPoint(name)) return spawnPoint;
    return TGameEngine::FindObject(name);
}

void TDravexEngine::Notify(TMobile* object, unsigned char operation) {
    TGameEngine::Notify(object, operation);
    // Disabled spawn points are told as well. The range loop holds iterators into the vector, so a
    // handler must not add or remove spawn points.
    for (auto& spawnPoint : FSpawnPoints) spawnPoint->Notify(object, operation);
}

void TDravexEngine::Clear() {
    FSound.StopAll();
    // No scene object may refer to a half-destroyed world.
    for (TMobile* mobile : Mobiles)
        if (auto* airplane = dynamic_cast<TDVAirplane*>(mobile)) airplane->SetVisual(nullptr);
    FScoreboard.Clear();
    // A camera frees its anchor and scene camera when it is destroyed, so this has to happen
    // before RootCube deletes its children below; afterwards it would free them a second time.
    ClearViewerCams();
    ClearSpawnPoints();
    // A mission that switched the player's controls off must not leave them off for the next.
    UIDisabled = false;
    // The spawn points are gone by now, so notifications sent while the mobiles are being removed
    // find none to tell.
    TGameEngine::Clear();
    if (FScene.RootCube) FScene.RootCube->DeleteChildren();
    if (FScene.SortedRootCube) FScene.SortedRootCube->DeleteChildren();
    // Comes last so that entries logged during the teardown are dropped too.
    FSound.ClearLogs();
}

// --- Missions ---------------------------------------------------------------------------

void TDravexEngine::LoadFromStrings(const TStringList& list) {
    // A fixed seed makes the random sequence start the same way on every load. The world is
    // cleared before the list is checked, so a rejected mission leaves an empty world, not the
    // previous one.
    SetRandSeed(0);
    Clear();
    // A mission without a single section is no mission (a picture or a sound given by mistake).
    Assert(std::any_of(list.Lines.begin(), list.Lines.end(),
                       [](const std::string& line) { return line.find(':') != std::string::npos; }),
           "no mission section: a mission is made of lines such as \"team:Name=Player\" and blocks "
           "such as \"airplane:begin\"");
    LoadSections(list);
    Loaded();
}

void TDravexEngine::LoadSections(const TStringList& list) {
    // Counted once and then kept up to date by LoadSection, which saves a pass over the mobiles
    // for every section.
    int airplanes = AirplaneCount();
    for (const TScriptSection& part : SplitSections(list)) {
        const std::string& keyword = part.Keyword;
        const TStringList& section = part.Keys;
        InSection(SectionPlace(part), [&] {
            // The object limit is tested only if the section added a mobile, so a team or
            // countdown section still loads in a full world. The test follows the load: the object
            // that exceeds the limit is already in the world when the error is raised, and earlier
            // sections stay loaded.
            const size_t before = Mobiles.size();
            LoadSection(keyword, section, airplanes);
            if (Mobiles.size() > before && Mobiles.size() > MaxWorldObjects)
                throw EAssertionFailed("the world holds at most " + IntToStr(MaxWorldObjects) +
                                       " objects at once (airplanes, bonuses, hoops, fires)");
        });
    }
}

void TDravexEngine::LoadSection(const std::string& keyword, const TStringList& section, int& airplanes) {
    if (keyword == "airplane") {
        // Tested before anything is built, and the counter rises only after a successful load.
        if (airplanes >= MaxAirplanes)
            throw EAssertionFailed("the world holds at most " + IntToStr(MaxAirplanes) +
                                   " airplanes at once");
        LoadAirplane(section);
        ++airplanes;
    } else if (keyword == "team") {
        FScoreboard.AddTeam(section.Value("Name"), ReadIntKey(section, "Score", 0, -MaxScore, MaxScore));
    } else if (keyword == "spawnpoint") {
        AddSpawnPoint()->LoadFromStrings(section);
    } else if (keyword == "countdown") {
        // The value is the section's first line itself, not a named key; a section without lines
        // passes an empty string to the range check.
        Countdown =
            CheckIntRange("countdown", section.Count() > 0 ? section[0] : std::string(), 0, MaxCountdown);
    } else if (keyword == "ratings") {
        FScoreboard.SetRatings(section);
    } else if (MissionScript) {
        // Keywords not handled above end up here, and without a mission script they are skipped
        // without an error.
        MissionScript->LoadSection(*this, keyword, section);
    }
}

TDVAirplane* TDravexEngine::LoadAirplane(const TStringList& section) {
    auto* airplane = new TDVAirplane(this); // owned by the world from now on
    const std::string typeFile = section.Value("Type");
    Assert(!typeFile.empty(), "an airplane needs its type file: the key \"Type\" is missing or empty");
    // The type file comes first because the code below builds on what it sets: the attitude is
    // kept when there is no velocity, and HullResistance is the base for the difficulty.
    airplane->LoadFromFile(typeFile);
    airplane->SetName(section.Value("Name"));
    airplane->Team = ReadIntKey(section, "Team", 0, 0, MaxTeam);
    if (section.IndexOfName("Position") >= 0) {
        airplane->Position = ReadVectorKey(section, "Position", MaxCoordinate);
        // A w of 1 marks a point, which translations move; directions carry 0.
        airplane->Position.w = 1;
    }
    const TVector velocity = ReadVectorKey(section, "Velocity", MaxStartSpeed);
    // Limits the length of the whole vector: with a limit of 100, (80, 80, 0) is about 113 long
    // and is refused. Written as a negation, so a NaN length fails too.
    if (!(VectorLength(velocity) <= MaxStartSpeed))
        throw EConvertError("\"Velocity\": '" + section.Value("Velocity") + "' is faster than " +
                            FloatToStr(MaxStartSpeed) + " units per second");
    if (!VectorIsNull(velocity)) {
        airplane->SetVelocity(velocity);
        airplane->AlignToVelocity();
    } else if (VectorIsNull(airplane->Direction) || VectorIsNull(airplane->Up)) {
        // Without a velocity the type file's attitude stays; without one there either, level
        // flight along +x.
        airplane->Direction = TVector(1, 0, 0, 0);
        airplane->Up = TVector(0, 0, 1, 0);
    }
    airplane->SetThrottle(ReadRealKey(section, "Throttle", 0.7f, 0, MaxThrottle));
    airplane->Leader = section.Value("Leader");
    // RootCube owns this cube, so Clear takes it away from the airplane before deleting RootCube's
    // children.
    airplane->SetVisual(FScene.RootCube->AddNewChild<TGLDummyCube>());
    airplane->KillScore = ReadIntKey(section, "KillScore", 1, -MaxScore, MaxScore);

    // Widened: the type file bounds HullResistance, this keeps the product exact anyway.
    const int64_t hull = airplane->HullResistance;
    int64_t scaled = hull;
    // Multiplying before dividing loses less to rounding. A hull of 101 becomes 303 at -2, 151 at
    // -1, 75 at 1 and 50 at 2; other levels keep 101. The level is read at load time, so changing
    // it later leaves existing airplanes as they are.
    switch (FSettings.Difficulty) {
    case -2:
        scaled = hull * 3;
        break;
    case -1:
        scaled = (hull * 3) / 2;
        break;
    case 1:
        scaled = (hull * 3) / 4;
        break;
    case 2:
        scaled = hull / 2;
        break;
    default:
        break;
    }
    airplane->HullResistance = SaturatedInt32(scaled);
    // Every airplane starts whole: the hull it has is the hull the difficulty gives it, so
    // the easy levels are really tougher and the hard ones really frailer from the first hit.
    airplane->Hull = static_cast<float>(airplane->HullResistance);

    airplane->DestroyActions.SetCommaText(section.Value("DestroyActions"));
    const std::string controler = section.Value("Controler");
    // The factory is null both for an empty name and for an unregistered one; the conditions below
    // tell the two apart, and only "UI" may be unregistered without an error.
    const TControlerFactory* factory = controler.empty() ? nullptr : FindControlerClass(controler);
    // A program without the pilots' classes has no player's controller: that airplane flies straight.
    if (!controler.empty() && (factory || controler != "UI")) {
        Assert(factory != nullptr, "Unknown controler: " + controler);
        // After release nothing owns the controller until SetControlled on the next line, so no
        // step that can throw belongs between them.
        TControler* controlerObject = (*factory)().release();
        controlerObject->SetControlled(airplane); // the airplane owns its pilot from here
        const std::string params = section.Value("ControlerParams");
        if (!params.empty()) LoadFromCommaText(*controlerObject, params);
        if (TDVPilot* pilot = PilotOf(controlerObject)) {
            // An airplane that arrives in the middle of a mission takes over the current control
            // switch and options, which SetUIEnabled and ApplyOptions gave only to the pilots
            // present when they were called.
            pilot->EnableInput(!UIDisabled);
            pilot->ApplyOptions(FSettings);
        }
    }
    // Called last, so the handler sees the airplane with its final hull, visual and controller.
    if (OnAirplaneLoaded) OnAirplaneLoaded(*this, *airplane);
    return airplane;
}

void TDravexEngine::ApplyOptions() {
    // Speed -3 to 12: the game at a quarter of its pace up to four times it.
    GameSpeed = FSettings.GameSpeed();

    // Quality 1 and unexpected values share the middle settings in the default branch.
    switch (FSettings.TerrainQuality) {
    case 0:
        FEffects.SceneQuality.TerrainQualityDistance = 2500, FEffects.SceneQuality.TerrainCLODPrecision = 10,
        FEffects.SceneQuality.TerrainMaxCLODTriangles = 80000;
        break;
    case 2:
        FEffects.SceneQuality.TerrainQualityDistance = 25000, FEffects.SceneQuality.TerrainCLODPrecision = 4,
        FEffects.SceneQuality.TerrainMaxCLODTriangles = 500000;
        break;
    default:
        FEffects.SceneQuality.TerrainQualityDistance = 7000, FEffects.SceneQuality.TerrainCLODPrecision = 5,
        FEffects.SceneQuality.TerrainMaxCLODTriangles = 150000;
        break;
    }
    // Unlike the terrain quality, a value outside 0 to 2 leaves the previous particle settings in
    // force.
    switch (FSettings.Particles) {
    case 0:
        FEffects.ParticleDensity = 0.7f, FEffects.SceneQuality.ParticleZSortAccuracy = 0,
        FEffects.SceneQuality.ParticleZMaxDistance = 10000;
        break;
    case 1:
        FEffects.ParticleDensity = 1.0f, FEffects.SceneQuality.ParticleZSortAccuracy = 1,
        FEffects.SceneQuality.ParticleZMaxDistance = 15000;
        break;
    case 2:
        FEffects.ParticleDensity = 1.25f, FEffects.SceneQuality.ParticleZSortAccuracy = 2,
        FEffects.SceneQuality.ParticleZMaxDistance = 20000;
        break;
    default:
        break;
    }

    FEffects.SceneQuality.RenderScalePercent = FSettings.RenderScalePercent;

    FSound.ApplyVolumes(FSettings);

    for (TMobile* mobile : Mobiles)
        if (TDVPilot* pilot = PilotOf(mobile->Controler())) pilot->ApplyOptions(FSettings);
}

void TDravexEngine::SetUIEnabled(bool enabled) {
    // The flag is kept as well as passed on, because LoadAirplane reads it for airplanes that come
    // later.
    UIDisabled = !enabled;
    for (TMobile* mobile : Mobiles)
        if (TDVPilot* pilot = PilotOf(mobile->Controler())) pilot->EnableInput(enabled);
}

// --- Matches ------------------------------------------------------------------------------

void TDravexEngine::LoadMission(const std::string& fileName) {
    // Other standard exceptions, such as std::bad_alloc, become an EDravexError with the file's
    // name, so callers have one type to handle. The first handler keeps the name from being added
    // twice.
    try {
        LoadFromFile(fileName);
    } catch (const EDravexError&) {
        throw; // names its file already: LoadFromFile puts it in front of the file's errors
    } catch (const std::exception& e) {
        throw EDravexError(fileName + ": " + e.what());
    }
}

TDVViewerCam* TDravexEngine::StartMission(const std::string& fileName,
                                          const std::function<void(TDVViewerCam&)>& setUpCamera,
                                          const std::function<void()>& beforeStep) {
    FSound.StopAllVoices();
    // Loading clears the world again, but only once the file has been read; clearing here ends the
    // old match even if the file cannot be opened.
    Clear();
    LoadMission(fileName);
    // The camera must be added after the load, which would otherwise delete it along with the
    // other cameras. The returned pointer is valid until the cameras are next cleared.
    TDVViewerCam* camera = AddViewerCam();
    camera->Mobile = PlayerName;
    if (setUpCamera) setUpCamera(*camera);
    Start();
    // Two steps of 0.01 seconds run after setUpCamera, so an attached camera is already placed on
    // its mobile when the caller gets it.
    for (int i = 0; i < 2; ++i) {
        if (beforeStep) beforeStep();
        Progress(0.01);
    }
    return camera;
}

// --- Viewer cameras and spawn points ------------------------------------------------------

TDVViewerCam* TDravexEngine::AddViewerCam() {
    // The vector holds pointers, so the returned address stays valid when more cameras are added.
    FViewerCams.push_back(std::make_unique<TDVViewerCam>(this));
    return FViewerCams.back().get();
}

void TDravexEngine::ClearViewerCams() {
    FViewerCams.clear();
}

TDVViewerCam* TDravexEngine::FindViewerCam(const std::string& name) const {
    for (auto& camera : FViewerCams)
        if (camera->Mobile == name) return camera.get();
    return nullptr;
}

void TDravexEngine::CycleViewerCam(const std::string& name) {
    if (TDVViewerCam* camera = FindViewerCam(name)) camera->CycleMode();
}

TDVSpawnPoint* TDravexEngine::AddSpawnPoint() {
    FSpawnPoints.push_back(std::make_unique<TDVSpawnPoint>(this));
    return FSpawnPoints.back().get();
}

TDVSpawnPoint* TDravexEngine::FindSpawnPoint(const std::string& name) const {
    for (auto& spawnPoint : FSpawnPoints)
        if (spawnPoint->Name() == name) return spawnPoint.get();
    return nullptr;
}

bool TDravexEngine::HasSpawnPoint(const TDVSpawnPoint* spawnPoint) const {
    // Only addresses are compared and the argument is not dereferenced; null gives false.
    return std::any_of(FSpawnPoints.begin(), FSpawnPoints.end(),
                       [&](const auto& owned) { return owned.get() == spawnPoint; });
}

std::unique_ptr<TDVSpawnPoint> TDravexEngine::RemoveSpawnPoint(const TDVSpawnPoint* spawnPoint) {
    auto it = std::find_if(FSpawnPoints.begin(), FSpawnPoints.end(),
                           [&](const auto& owned) { return owned.get() == spawnPoint; });
    if (it == FSpawnPoints.end()) return nullptr;
    // Ownership is moved out before the erase, which would otherwise destroy the spawn point.
    // Those behind it move down one index.
    std::unique_ptr<TDVSpawnPoint> removed = std::move(*it);
    FSpawnPoints.erase(it);
    return removed;
}

void TDravexEngine::ClearSpawnPoints() {
    FSpawnPoints.clear();
}

// --- The match's end ---------------------------------------------------------------------

void TDravexEngine::CountdownChanged(int seconds) {
    // Only exact values speak: 60, 30 and 10 down to 1. Zero is silent, and a second that is never
    // reported is not made up for.
    if (seconds >= 1 && seconds <= 10)
        FSound.Say("GameMenu", IntToStr(seconds));
    else if (seconds == 30)
        FSound.Say("GameMenu", "30 seconds remaining");
    else if (seconds == 60)
        FSound.Say("GameMenu", "1 minute remaining");
}

void TDravexEngine::GameOver() {
    TGameEngine::GameOver();
    switch (FScoreboard.DecideMatch()) {
    case 1:
        FSound.Say("GameMenu", "You have won the match");
        break;
    case 2:
        FSound.Say("GameMenu", "You have lost the match");
        break;
    default:
        break; // a tie is not announced
    }
}

// --- Models and materials -------------------------------------------------------------------------------

std::unique_ptr<TGLProxyObject> TDravexEngine::CreateModelProxy(const std::string& modelFile) {
    TGLBaseSceneObject* root = FScene.ProxyRoot;
    TGLBaseSceneObject* model = nullptr;
    // Models are shared by exact file name, so two spellings of one path load two copies. Clear
    // does not empty ProxyRoot, so a loaded model serves later missions too.
    for (int i = 0; i < root->Count() && !model; ++i)
        if (root->Children(i)->Name == modelFile) model = root->Children(i);
    if (!model) {
        auto freeForm = std::make_unique<TGLFreeForm>();
        freeForm->MaterialLibrary = FScene.MaterialLibrary;
        freeForm->Name = modelFile;
        freeForm->LoadFromFile(modelFile); // a model that fails to load is not kept
        // Shared models are never drawn themselves, only through their proxies.
        freeForm->Visible = false;
        model = root->AddChild(std::move(freeForm));
    }
    auto proxy = std::make_unique<TGLFreeFormProxy>();
    // The proxy refers to the shared model without owning it, so the model under ProxyRoot has to
    // outlive its proxies.
    proxy->SetMasterObject(model);
    return proxy;
}

TGLMaterialLibrary& TDravexEngine::Materials() const {
    // SetScene leaves a missing library null, so the fallback is chosen here on each call.
    return FScene.MaterialLibrary ? *FScene.MaterialLibrary : FHeadless->Materials();
}
