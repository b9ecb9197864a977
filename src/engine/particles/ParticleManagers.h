#pragma once
// The game's three shared particle managers, with the settings the main window gives them:
// smoke (noise puffs), fire (sharing the smoke's puffs) and dust (quarters of the same
// puffs). The world emits into them; they live as long as their holder.

#include "engine/particles/ParticleSprites.h"

#include <memory>

struct TMainParticleManagers {
    std::unique_ptr<TGLPerlinPFXManager> Smoke;
    std::unique_ptr<TGLPerlinPFXManager> Fire;
    std::unique_ptr<TGLCustomSpritePFXManager> Dust;
};

// Makes the three managers, progressed by cadencer and drawn by renderer (either may be
// nullptr, headless).
TMainParticleManagers CreateMainParticleManagers(TGLCadencer* cadencer, TGLParticleFXRenderer* renderer);
