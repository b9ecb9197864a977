#pragma once
// The world's effects: explosions with their burning debris, impacts, fire and smoke sources,
// the cockpit panels' top views and sprite materials, and the scene qualities the options ask
// for. The world owns one; airplanes, weapons, wrecks and bonuses use it.

#include "engine/base/VectorGeometry.h"

#include <string>

class TDravexEngine;
class TGLBaseSceneObject;
class TGLDummyCube;
class TGLLibMaterial;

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

class TDVWorldEffects {
public:
    // The effects of that world (its scene's managers and roots, its tick, mobiles and sound).
    explicit TDVWorldEffects(TDravexEngine& world);
    TDVWorldEffects(const TDVWorldEffects&) = delete;
    TDVWorldEffects& operator=(const TDVWorldEffects&) = delete;

    float ParticleDensity = 0; // 0.7, 1 or 1.25 once the options are applied
    TDVSceneQuality SceneQuality;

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

private:
    // One debris piece's cube, placed and thrown.
    TGLDummyCube* ThrowDebris(const TVector& position);

    TDravexEngine& FWorld;
};
