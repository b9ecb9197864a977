#pragma once
// The game world: the engine loop of the core plus airplanes, terrain, spawn points, viewer
// cameras and the mission format's sections; it owns the match's scoreboard, the settings,
// the sound and the effects. One world lives for the whole run; every mission is loaded into
// it after clearing it.

#include "core/GameEngine.h"
#include "core/PropertyText.h"
#include "world/DVScene.h"
#include "world/Scoreboard.h"
#include "world/Settings.h"
#include "world/WorldEffects.h"
#include "world/WorldSound.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class TDVAirplane;
class TDVMissionScript;
class TDVSpawnPoint;
class TDVViewerCam;
class TGLMaterialLibrary;
class TGLProxyObject;

class TDravexEngine : public TGameEngine {
public:
    TDravexEngine();
    // Clears the world (mobiles, cameras, spawn points), then frees the voice sets.
    ~TDravexEngine() override;

    // The teams, scores, ratings and kill log of the match (cleared with the world).
    TDVScoreboard& Scoreboard() { return FScoreboard; }
    const TDVScoreboard& Scoreboard() const { return FScoreboard; }
    // The player's options and what is read from them (ApplyOptions puts them in force).
    TDVSettings& Settings() { return FSettings; }
    const TDVSettings& Settings() const { return FSettings; }
    // Voices, music, one-shot and 3D sounds, and their logs.
    TDVWorldSound& Sound() { return FSound; }
    const TDVWorldSound& Sound() const { return FSound; }
    // Explosions, impacts, fire sources, the cockpit panels' pictures, the scene's qualities.
    TDVWorldEffects& Effects() { return FEffects; }
    const TDVWorldEffects& Effects() const { return FEffects; }

    // The scene the world's objects live in: the front end's, or the world's own headless one.
    const TDVScene& Scene() const { return FScene; }
    // Hands the world the front end's scene, once, before a mission is loaded. Empty parts are
    // taken from the world's headless scene where it has them (materials, clock, roots,
    // channels, particle managers). The sound manager gets the master volume.
    void SetScene(const TDVScene& scene);

    // Runs the mission's actions and reads its "event", "bonus" and "hoop" sections (not owned;
    // none: no actions run and those sections are ignored).
    TDVMissionScript* MissionScript = nullptr;
    // Called after each airplane is built from a section.
    std::function<void(TDravexEngine& world, TDVAirplane& airplane)> OnAirplaneLoaded;
    bool UIDisabled = false; // the player's controls are switched off

    // --- Engine overrides ---
    void Progress(double dt) override;
    void Start() override;
    void Pause() override;
    void Resume() override;
    void GameOver() override;
    void CheckGroundCollision(TMobile* mobile) override;
    TGameEngineObject* FindObject(const std::string& name) override;
    void Notify(TMobile* object, unsigned char operation) override;
    void CountdownChanged(int seconds) override;
    void Clear() override;
    // Loads a mission: seed 0, Clear, LoadSections, Loaded.
    void LoadFromStrings(const TStringList& list) override;
    // Reads mission sections into the running world (no seed reset, no clearing).
    void LoadSections(const TStringList& list);

    // --- Matches and airplanes ---
    // Loads a mission file (seed 0, cleared world); every error names the file and propagates.
    void LoadMission(const std::string& fileName);
    // Starts a match on a mission file, the one way the window and the headless runner do it:
    // stops the voices, clears, loads (LoadMission), adds a viewer camera following "Player"
    // and hands it to setUpCamera (to bind it to a screen), starts, and runs the first two
    // steps, each after beforeStep (e.g. to press the scripted keys of the coming tick).
    // Errors propagate. The camera is owned by the world.
    TDVViewerCam* StartMission(const std::string& fileName,
                               const std::function<void(TDVViewerCam& camera)>& setUpCamera = {},
                               const std::function<void()>& beforeStep = {});
    // Builds one airplane from the keys of an "airplane" section; owned by the world.
    TDVAirplane* LoadAirplane(const TStringList& section);
    // The airplanes in the world (missiles and other mobiles not counted); one pass over them.
    int AirplaneCount() const;
    // Whether a spawn point may bring in one more airplane in this step (the world holds fewer
    // than MaxAirplanes with those spawned so far this step); counts it when so. Called by the
    // spawn points' entries while the world steps them.
    bool TakeSpawnRoom();
    // Applies the settings: game speed (EConvertError for a bad "Speed", before anything
    // changes), scene qualities, volumes and the player's controls. Called by the front end
    // after it loaded or edited the options.
    void ApplyOptions();
    // Switches the player's controls on or off.
    void SetUIEnabled(bool enabled);
    // The ground height under the point (0 without terrain).
    float GroundHeight(const TVector& point) const;

    // --- Viewer cameras, spawn points (owned), models and materials ---
    TDVViewerCam* AddViewerCam();
    int ViewerCamCount() const { return static_cast<int>(FViewerCams.size()); }
    TDVViewerCam* ViewerCam(int i) const { return FViewerCams[static_cast<size_t>(i)].get(); }
    void ClearViewerCams();
    // The first camera following exactly that mobile name, or none.
    TDVViewerCam* FindViewerCam(const std::string& name) const;
    void CycleViewerCam(const std::string& name);
    TDVSpawnPoint* AddSpawnPoint();
    int SpawnPointCount() const { return static_cast<int>(FSpawnPoints.size()); }
    TDVSpawnPoint* SpawnPoint(int i) const { return FSpawnPoints[static_cast<size_t>(i)].get(); }
    const std::vector<std::unique_ptr<TDVSpawnPoint>>& SpawnPoints() const { return FSpawnPoints; }
    // The first spawn point named exactly so, or none.
    TDVSpawnPoint* FindSpawnPoint(const std::string& name) const;
    // Whether the spawn point is one of the world's (one removed since is not).
    bool HasSpawnPoint(const TDVSpawnPoint* spawnPoint) const;
    // Takes the spawn point out of the world (no longer found, stepped or told of mobiles); the
    // caller owns it from then on. None when it is not one of the world's.
    std::unique_ptr<TDVSpawnPoint> RemoveSpawnPoint(const TDVSpawnPoint* spawnPoint);
    void ClearSpawnPoints();
    // The world's material library: the front end's, or the world's own headless.
    TGLMaterialLibrary& Materials() const;
    // A new unparented proxy of the shared model of the file (loaded once under ProxyRoot,
    // or under the world's own proxy root when none was given). The caller owns it.
    std::unique_ptr<TGLProxyObject> CreateModelProxy(const std::string& modelFile);

private:
    // Declared before the sound, whose voices stop their channels when freed.
    std::unique_ptr<TDVHeadlessScene> FHeadless;
    TDVScene FScene;
    TDVScoreboard FScoreboard;
    // Airplanes the spawn points may still bring in during the current step.
    int FSpawnRoom = 0;

    // One section of LoadSections; `airplanes` counts the world's airplanes.
    void LoadSection(const std::string& keyword, const TStringList& section, int& airplanes);
    TDVSettings FSettings;
    TDVWorldSound FSound;
    TDVWorldEffects FEffects;
    std::vector<std::unique_ptr<TDVViewerCam>> FViewerCams;
    std::vector<std::unique_ptr<TDVSpawnPoint>> FSpawnPoints;
};
