#pragma once
// Streak particles: each particle is a flat ribbon along its velocity, turned to face the
// camera, bright along its centre and fading to the outer life colour at its edges.

#include "engine/particles/ParticleFX.h"

// A particle with a streak length. Direction is kept and streamed but not drawn (the
// streak follows the velocity).
class TGLLineParticle : public TGLParticle {
public:
    TVector Direction{0, 0, 0, 0};
    float Length = 1; // world units

    const char* ClassName() const override { return "TGLLineParticle"; }
    // After the base particle: version 0, Direction (three floats), Length.
    void WriteToStream(TParticleWriter& writer) const override;
    // Another version raises EFilerException.
    void ReadFromStream(TParticleReader& reader) override;

protected:
    void Reset() override;
};

class TGLLinePFXManager : public TGLLifeColoredPFXManager {
public:
    TGLLinePFXManager();
    // The Length of new particles, world units.
    float DefaultLength = 1;

    void BuildParticle(const TGLParticle& p, TParticleBuilder& builder) const override;
    const char* ClassName() const override { return "TGLLinePFXManager"; }
    // Writes "DefaultLength" only when it is not 1.
    void WriteProperties(TPFXProperties& props) const override;
    void ReadProperties(const TPFXProperties& props) override;

protected:
    std::unique_ptr<TGLParticle> NewParticle() const override { return std::make_unique<TGLLineParticle>(); }
    void ParticleCreated(TGLParticle& p) override;
};
