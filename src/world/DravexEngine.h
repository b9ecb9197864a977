#pragma once
// The game world: the engine loop of the core plus airplanes, terrain, teams and scoring,
// spawn points, viewer cameras, voice sets and the mission format's sections. One world
// lives for the whole run; every mission is loaded into it after clearing it.

#include "core/GameEngine.h"
#include "core/PropertyText.h"
#include "world/DVScene.h"
#include "world/Scoreboard.h"
#include "world/Settings.h"
#include "world/WorldSound.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

class TDVAirplane;
class TDVMissionScript;
class TDVSpawnPoint;
class TDVViewerCam;
class TVoice;
class TSoundChannels;
class TSilentPlaybackChannels;
class TTerrainHeight;
class TGLMaterialLibrary;
class TGLCadencer;
class TGLDummyCube;
class TGLBaseSceneObject;
class TGLProxyObject;
class TGLCadenceAbleComponent;
class TGLSoundLibrary;
class TGLSoundManager;
class TGLBSoundEmitter;
class TGLParticleFXRenderer;
class TGLPerlinPFXManager;
class TGLCustomSpritePFXManager;
class TGLLibMaterial;
class TImage;
struct TMainParticleManagers;

// Terrain and particle settings chosen by ApplyOptions; the front end hands them to its
// terrain and particle renderers, which the world does not drive itself.
struct TDVSceneQuality {
    float TerrainQualityDistance = 7000;
    int TerrainCLODPrecision = 5;
    int TerrainMaxCLODTriangles = 150000;
    int ParticleZSortAccuracy = 1; // 0 low, 1 one tenth, 2 one half
    float ParticleZMaxDistance = 15000;
    // "RenderScale": the 3D scene's resolution in percent (100, 75, 50), 0 for "Auto".
    int RenderScalePercent = 0;
};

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

    // --- The scene (see DVScene.h) ---
    // The scene the world's objects live in: the front end's, or the world's own headless one.
    const TDVScene& Scene() const { return FScene; }
    // Hands the world the front end's scene, once, before a mission is loaded. Empty parts are
    // taken from the world's headless scene where it has them (materials, clock, roots,
    // channels, particle managers). The sound manager gets the master volume.
    void SetScene(const TDVScene& scene);

    float ParticleDensity = 0; // 0.7, 1 or 1.25 once the options are applied
    TDVSceneQuality SceneQuality;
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

    // --- Matches ---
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

    // --- Airplanes and options ---
    // Builds one airplane from the keys of an "airplane" section; owned by the world.
    TDVAirplane* LoadAirplane(const TStringList& section);
    // Applies the settings: game speed (EConvertError for a bad "Speed", before anything
    // changes), scene qualities, volumes and the player's controls. Called by the front end
    // after it loaded or edited the options.
    void ApplyOptions();
    // Switches the player's controls on or off.
    void SetUIEnabled(bool enabled);
    // The ground height under the point (0 without terrain).
    float GroundHeight(const TVector& point) const;

    // --- Viewer cameras and spawn points (owned) ---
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

    // --- Effects (WorldEffects.cpp) ---
    // Smoke and fire puffs (puffs x ParticleDensity, at least 2), burning debris (debris, or
    // debris x ParticleDensity, at least 2, from 3 on) that falls, bounces and is freed 2 to 12 s
    // later, and an explosion sound.
    void Explosion(const TVector& position, int puffs, int debris);
    // The per-frame motion of a debris cube: gravity and the bounce off the terrain.
    void DebrisStep(TGLBaseSceneObject& cube, double dt);
    // Damages every TDVAirplane (missiles too, any team) within radius of centre, linearly
    // from centreDamage at the centre to edgeDamage at the radius.
    void BlastDamage(const TVector& centre, int team, float radius, float centreDamage, float edgeDamage);
    // Dust puffs where a round hit the ground under position.
    void GroundImpact(const TVector& position);
    // Smoke and fire puffs where a round hit an airplane.
    void HitImpact(const TVector& position);
    // A new cube under parent (RootCube when none) with a smoke source (withSmoke) and a fire
    // source, emitting intensity times as often as the base rates. Owned through its parent.
    TGLDummyCube* CreateFireSource(TGLBaseSceneObject* parent, bool withSmoke, float intensity);
    // Re-rates the two sources of a fire cube; EAssertionFailed unless it carries exactly two.
    void SetFireIntensity(TGLBaseSceneObject& cube, float intensity);
    // The material "TDTM-<size>-<file>": the model's top view, tag round(1000 / radius).
    // Made once per name in MaterialLibrary (the world's own library headless).
    TGLLibMaterial& ModelImage(const std::string& modelFile, int size);
    // The top view ModelImage made before, or none: a look-up that never renders, for the
    // render pass.
    TGLLibMaterial* FindModelImage(const std::string& modelFile, int size) const;
    // Every airplane's PrepareImages: the cockpit panels' top views and sprites not made yet.
    // Not part of a step (the top views may be drawn offscreen): whoever runs the steps calls it
    // after them, before anything renders.
    void PreparePanelPictures();
    // The material "SPRT-<name>" from the picture "<name>.bmp", alpha from intensity.
    TGLLibMaterial& SpriteMaterial(const std::string& name);
    // The world's material library: the front end's, or the world's own headless.
    TGLMaterialLibrary& Materials() const;

    // --- Models ---
    // A new unparented proxy of the shared model of the file (loaded once under ProxyRoot,
    // or under the world's own proxy root when none was given). The caller owns it.
    std::unique_ptr<TGLProxyObject> CreateModelProxy(const std::string& modelFile);

private:
    // One debris piece's cube, placed and thrown.
    TGLDummyCube* ThrowDebris(const TVector& position);

    // Declared before the sound, whose voices stop their channels when freed.
    std::unique_ptr<TDVHeadlessScene> FHeadless;
    TDVScene FScene;
    TDVScoreboard FScoreboard;
    TDVSettings FSettings;
    TDVWorldSound FSound;
    std::vector<std::unique_ptr<TDVViewerCam>> FViewerCams;
    std::vector<std::unique_ptr<TDVSpawnPoint>> FSpawnPoints;
};
