#pragma once
// Particle managers that draw camera-facing sprites (a noise picture made at run time, or a
// picture given by the caller) and flat polygons. Pictures are plain RGBA data; the GL
// renderer uploads them through the particle renderer's atlas.

#include "engine/particles/ParticleFX.h"

#include <functional>
#include <vector>

// How many sprites a picture holds: one, or four in its quarters (a particle takes the
// quarter of its ID modulo 4).
enum TSpritesPerTexture { sptOne, sptFour };

// Life-coloured sprites: each particle is a square of half-side ParticleSize x its size
// scale x its EffectScale, tinted with the inner life colour (the outer one is not used).
class TGLBaseSpritePFXManager : public TGLLifeColoredPFXManager {
public:
    TGLBaseSpritePFXManager();
    ~TGLBaseSpritePFXManager() override;
    bool SoftEdged() const override { return true; }

    TSpritesPerTexture SpritesPerTexture = sptOne;
    // Radians every sprite is turned by (even IDs one way, odd IDs the other), on top of a
    // fixed turn per particle; the game sets it every frame.
    float Rotation = 0;
    // Width over height of the sprites.
    float AspectRatio = 1;

    // Another manager whose picture this one draws with (not owned; cleared when it dies).
    TGLBaseSpritePFXManager* ShareSprites() const { return FShareSprites; }
    void SetShareSprites(TGLBaseSpritePFXManager* other);
    // Makes the picture again at the next frame (after its settings changed).
    void InvalidateSprites();

    const TImage* SpriteImage() const override;
    unsigned SpriteRevision() const override;
    void BuildParticle(const TGLParticle& p, TParticleBuilder& builder) const override;

protected:
    // Fills the manager's own picture (RGBA, rows from the top).
    virtual void PrepareImage(TImage& image) const = 0;

private:
    mutable TImage FImage;
    mutable bool FImageValid = false;
    mutable unsigned FRevision = 0;
    TGLBaseSpritePFXManager* FShareSprites = nullptr;
    std::vector<TGLBaseSpritePFXManager*> FSharers; // managers sharing this one's picture
};

// Smoke and fire puffs: white sprites whose alpha is fractal noise shaped into a round puff.
// The picture holds four different puffs, so SpritesPerTexture is sptFour by default.
class TGLPerlinPFXManager : public TGLBaseSpritePFXManager {
public:
    TGLPerlinPFXManager();
    // log2 of the picture's side, 3 to 10 (7: 128 pixels, four puffs of 64).
    int TexMapSize = 7;
    // Higher values weaken the fine octaves of the noise: softer puffs.
    float Smoothness = 1;
    // Multiplies the noise's intensity.
    float Brightness = 1;
    // The intensity is raised to 1 / Gamma: above 1 thickens the puffs' edges.
    float Gamma = 1;
    // Seed of the noise, so that managers can have different puffs.
    uint32_t NoiseSeed = 0;

    const char* ClassName() const override { return "TGLPerlinPFXManager"; }
    void WriteProperties(TPFXProperties& props) const override;
    void ReadProperties(const TPFXProperties& props) override;

protected:
    void PrepareImage(TImage& image) const override;
};

// Sprites from a picture the caller makes; without one, soft white discs.
class TGLCustomSpritePFXManager : public TGLBaseSpritePFXManager {
public:
    // Fills the picture when the manager first needs it (any size; RGBA).
    std::function<void(TImage& image)> OnPrepareTextureImage;

    const char* ClassName() const override { return "TGLCustomSpritePFXManager"; }

protected:
    void PrepareImage(TImage& image) const override;
};

// Flat camera-facing polygons: the inner life colour at the centre fading to the outer one
// at the rim (explosion flashes, exhaust flames).
class TGLPolygonPFXManager : public TGLLifeColoredPFXManager {
public:
    // Sides of the polygon, at least 3 (fewer draw as 3).
    int NbSides = 6;

    void BuildParticle(const TGLParticle& p, TParticleBuilder& builder) const override;
    const char* ClassName() const override { return "TGLPolygonPFXManager"; }
    void WriteProperties(TPFXProperties& props) const override;
    void ReadProperties(const TPFXProperties& props) override;
};
