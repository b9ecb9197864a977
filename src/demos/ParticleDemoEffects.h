#pragma once
// The reference scene's effects: a smoke column over a fire, a repeating polygon flash, a
// spray of streak particles, a debris cube that falls, bounces on the ground trailing smoke
// and is thrown up again, and a humming sphere orbiting the scene with a looping 3D sound.
// Everything progresses with the scene (whoever progresses it), so a screenshot run that
// steps the scene by fixed frames is deterministic.

#include "engine/particles/LineParticles.h"
#include "engine/particles/ParticleManagers.h"
#include "engine/sound/Sound.h"

#include <memory>

class TReferenceScene;
class TGLSphere;
class TGLFreeForm;

class TReferenceEffects {
public:
    // Adds the effects to scene (their objects die with it; build this after the scene so it
    // dies first). sound: the manager the orbiting hum plays on (progressed with the effects,
    // must outlive them), or nullptr for none. The effects run for warmUp seconds of game time
    // before 0, so that a first frame already shows them.
    TReferenceEffects(TReferenceScene& scene, TGLSoundManager* sound, double warmUp = 4);
    ~TReferenceEffects();

    TGLParticleFXRenderer* Renderer = nullptr; // owned by the scene
    TMainParticleManagers Main;
    std::unique_ptr<TGLPolygonPFXManager> Flash;
    std::unique_ptr<TGLLinePFXManager> Sparks;
    TGLFreeForm* Debris = nullptr;
    TGLSphere* Orbiter = nullptr;
    TGLBSoundEmitter* Hum = nullptr;
    TGLSoundLibrary Sounds;

    // Every particle of every manager.
    int ParticleCount() const;

private:
    void Progress(const TProgressTimes& times);
    void ThrowDebris();

    TGLBaseSceneObject* FRoot = nullptr;
    TGLBaseSceneObject* FFlashPoint = nullptr;
    TGLSoundManager* FSound = nullptr; // not owned; progressed with the effects
    double FNextFlash = -1e9;
};
