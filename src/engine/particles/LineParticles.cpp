/*
 * Builds a streak centred on the particle, with its ends half a length ahead and behind along the
 * velocity and its sides offset across the view. The manager stamps its default length on new
 * particles, and streaming restores each particle's own length afterwards. Properties pass through
 * the base class first, then add the default length.
 */
#include "engine/particles/LineParticles.h"

#include <algorithm>

void TGLLineParticle::WriteToStream(TParticleWriter& writer) const {
    TGLParticle::WriteToStream(writer);
    writer.WriteInteger(0);
    writer.WriteVector3(Direction);
    writer.WriteFloat(Length);
}

void TGLLineParticle::ReadFromStream(TParticleReader& reader) {
    TGLParticle::ReadFromStream(reader);
    reader.CheckVersion(reader.ReadInteger(), 0, "TGLLineParticle");
    Direction = reader.ReadVector3(0);
    Length = reader.ReadFloat();
}

void TGLLineParticle::Reset() {
    TGLParticle::Reset();
    Direction = {0, 0, 0, 0};
    Length = 1;
}

TGLLinePFXManager::TGLLinePFXManager() {
    BlendingMode = TBlendingMode::bmAdditive;
}

void TGLLinePFXManager::ParticleCreated(TGLParticle& p) {
    // The cast relies on NewParticle making this class. It also replaces the 1 that Reset leaves
    // in a recycled particle.
    static_cast<TGLLineParticle&>(p).Length = DefaultLength;
}

void TGLLinePFXManager::BuildParticle(const TGLParticle& p, TParticleBuilder& builder) const {
    const auto& line = static_cast<const TGLLineParticle&>(p);
    // A particle stamped later than the manager's clock counts as age 0.
    TPFXLifeSample life = ComputeLifeColors(std::max(0.0, CurrentTime() - p.CreationTime));
    float size = life.HasSizeScale ? ParticleSize * life.SizeScale : ParticleSize;
    TVector d = VectorNormalize(p.Velocity);
    float h = line.Length * 0.5f;
    TVector a = p.Position + d * h, b = p.Position - d * h;
    // Across the streak, in the screen plane; zero for a streak seen end-on.
    TVector q = (builder.Right * VectorDotProduct(d, builder.UpN) -
                 builder.Up * VectorDotProduct(d, builder.RightN)) *
                size;
    // A streak with no width has no visible area, so nothing is emitted.
    if (VectorIsNull(q)) return;
    // The fan a, a+q, b+q, b, b-q, a-q as four triangles.
    builder.Triangle(a, life.Inner, a + q, life.Outer, b + q, life.Outer);
    builder.Triangle(a, life.Inner, b + q, life.Outer, b, life.Inner);
    builder.Triangle(a, life.Inner, b, life.Inner, b - q, life.Outer);
    builder.Triangle(a, life.Inner, b - q, life.Outer, a - q, life.Outer);
}

void TGLLinePFXManager::WriteProperties(TPFXProperties& props) const {
    TGLLifeColoredPFXManager::WriteProperties(props);
    if (DefaultLength != 1) props.emplace_back("DefaultLength", PFXFloatToStr(DefaultLength));
}

void TGLLinePFXManager::ReadProperties(const TPFXProperties& props) {
    TGLLifeColoredPFXManager::ReadProperties(props);
    // The writer leaves out a length of 1, so a missing entry must mean 1 and not the value held
    // before.
    DefaultLength = 1;
    if (auto* v = FindPFXProperty(props, "DefaultLength"))
        DefaultLength = static_cast<float>(PFXStrToFloat(*v, "DefaultLength"));
}
