/*
 * Builds the smoke, fire and dust managers with fixed colours, sizes and lifetimes, then attaches
 * them to one cadencer and one renderer. Smoke comes first because the other two borrow its sprite
 * picture, so its Gamma and Smoothness shape all three. The last life key added to a manager also
 * sets the age at which its particles die.
 */
#include "engine/particles/ParticleManagers.h"

TMainParticleManagers CreateMainParticleManagers(TGLCadencer* cadencer, TGLParticleFXRenderer* renderer) {
    TMainParticleManagers m;
    m.Smoke = std::make_unique<TGLPerlinPFXManager>();
    TGLPerlinPFXManager& smoke = *m.Smoke;
    smoke.Name = "PFXSmoke";
    smoke.Friction = 1;
    smoke.BlendingMode = TBlendingMode::bmTransparency;
    smoke.Smoothness = 1;
    smoke.Brightness = 1;
    smoke.Gamma = 1.2f;
    smoke.ParticleSize = 5;
    smoke.ColorInner = {0, 0, 0, 0};
    // Drawn size is ParticleSize times the key's scale: 5 at 0.3 s, 25 at 1.4 s and 80 at 5 s,
    // where alpha reaches 0 just as the particle dies.
    smoke.LifeColors.Add(0.3, {0.3f, 0.3f, 0.3f, 0.01f}, {0, 0, 0, 0}, 1);
    smoke.LifeColors.Add(1.4, {0.3f, 0.3f, 0.3f, 0.5f}, {0, 0, 0, 0}, 5);
    smoke.LifeColors.Add(5, {0.3f, 0.3f, 0.3f, 0}, {0, 0, 0, 0}, 16);

    m.Fire = std::make_unique<TGLPerlinPFXManager>();
    TGLPerlinPFXManager& fire = *m.Fire;
    fire.Name = "PFXFire";
    fire.SetShareSprites(&smoke);
    fire.Friction = 1;
    fire.Smoothness = 1;
    fire.Brightness = 1;
    fire.Gamma = 1;
    fire.ParticleSize = 2;
    fire.ColorInner = {1, 1, 0.75f, 1};
    fire.LifeColors.Add(0.25, {1, 1, 0, 1}, {0, 0, 0, 0}, 2);
    fire.LifeColors.Add(0.5, {1, 0, 0, 0}, {0, 0, 0, 0}, 5);

    m.Dust = std::make_unique<TGLCustomSpritePFXManager>();
    TGLCustomSpritePFXManager& dust = *m.Dust;
    dust.Name = "PFXDust";
    dust.SetShareSprites(&smoke);
    // Has to match the four puffs in smoke's picture; with sptOne a dust particle would show all
    // four at once.
    dust.SpritesPerTexture = sptFour;
    dust.Friction = 1;
    dust.BlendingMode = TBlendingMode::bmTransparency;
    dust.ParticleSize = 10;
    dust.ColorInner = {0.6f, 0.5f, 0.4f, 0};
    dust.LifeColors.Add(0.5, {0.6f, 0.5f, 0.4f, 1}, {0, 0, 0, 0}, 1);
    dust.LifeColors.Add(4, {0.6f, 0.5f, 0.4f, 0.1f}, {0, 0, 0, 0}, 5);

    for (TGLParticleFXManager* manager :
         {static_cast<TGLParticleFXManager*>(m.Smoke.get()), static_cast<TGLParticleFXManager*>(m.Fire.get()),
          static_cast<TGLParticleFXManager*>(m.Dust.get())}) {
        manager->SetCadencer(cadencer);
        manager->SetRenderer(renderer);
    }
    return m;
}
