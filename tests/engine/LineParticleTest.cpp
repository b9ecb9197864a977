// Streak particles: their streamed form, the manager's saved DefaultLength and the ribbon.
#include "engine/particles/LineParticles.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(LineParticles, StreamAfterTheBaseParticleAndRejectOtherVersions) {
    TGLLinePFXManager m;
    auto* p = static_cast<TGLLineParticle*>(m.CreateParticle());
    p->Position = PointMake(1, 2, 3);
    p->Direction = VectorMake(0, 0.6f, 0.8f);
    p->Length = 4.5f;
    TParticleWriter w;
    p->WriteToStream(w);
    // Base particle: version, position, velocity, creation time, effect scale (40 bytes); then
    // version 0, direction and length.
    ASSERT_EQ(w.Data.size(), 40u + 4 + 12 + 4);
    EXPECT_EQ(w.Data[40], 0);

    TGLLineParticle copy;
    TParticleReader r(w.Data.data(), w.Data.size());
    copy.ReadFromStream(r);
    EXPECT_EQ(copy.Position, p->Position);
    EXPECT_EQ(copy.Direction, p->Direction);
    EXPECT_EQ(copy.Length, 4.5f);
    EXPECT_TRUE(r.AtEnd());

    w.Data[40] = 1;
    TParticleReader other(w.Data.data(), w.Data.size(), "sparks.pfx");
    try {
        copy.ReadFromStream(other);
        FAIL() << "version 1 was read";
    } catch (const EFilerException& e) {
        EXPECT_NE(std::string(e.what()).find("TGLLineParticle"), std::string::npos) << e.what();
    }
}

TEST(LineParticles, NewParticlesTakeDefaultLengthWhichIsSavedOnlyWhenNotOne) {
    TGLLinePFXManager m;
    TPFXProperties props;
    m.WriteProperties(props);
    EXPECT_EQ(FindPFXProperty(props, "DefaultLength"), nullptr);
    EXPECT_NE(FindPFXProperty(props, "ParticleSize"), nullptr);

    m.DefaultLength = 2.5f;
    EXPECT_EQ(static_cast<TGLLineParticle*>(m.CreateParticle())->Length, 2.5f);
    props.clear();
    m.WriteProperties(props);
    ASSERT_NE(FindPFXProperty(props, "DefaultLength"), nullptr);
    EXPECT_EQ(*FindPFXProperty(props, "DefaultLength"), "2.5");
    auto copy = CreatePFXManagerByName("TGLLinePFXManager");
    copy->ReadProperties(props);
    EXPECT_EQ(static_cast<TGLLinePFXManager&>(*copy).DefaultLength, 2.5f);
    EXPECT_STREQ(copy->CreateParticle()->ClassName(), "TGLLineParticle");
}

namespace {

// Builds one frame seen from the origin down -z (identity view) and returns its vertices.
std::vector<TGLParticleFXRenderer::TVertex> Frame(TGLLinePFXManager& m) {
    static TGLParticleFXRenderer renderer;
    m.SetRenderer(&renderer);
    auto v = renderer.BuildFrame({});
    m.SetRenderer(nullptr);
    return v;
}

float Width(const std::vector<TGLParticleFXRenderer::TVertex>& v) {
    // Vertex 1 is a + q, vertex 0 is a: |q| is half the width.
    return 2 * std::hypot(v[1].X - v[0].X, v[1].Y - v[0].Y, v[1].Z - v[0].Z);
}

} // namespace

TEST(LineParticles, DrawARibbonAlongTheVelocityAcrossTheView) {
    TGLLinePFXManager m;
    m.ParticleSize = 0.25f;
    m.DefaultLength = 4;
    m.ColorInner = {1, 1, 1, 1};
    m.ColorOuter = {1, 0, 0, 0};
    TGLParticle* p = m.CreateParticle();
    p->Position = PointMake(0, 0, -10);
    p->Velocity = VectorMake(3, 0, 0);
    auto v = Frame(m);
    ASSERT_EQ(v.size(), 12u);          // a fan of six corners as four triangles
    EXPECT_FLOAT_EQ(v[0].X, 2);        // a: half the length ahead
    EXPECT_FLOAT_EQ(v[4].X, -2);       // b + q
    EXPECT_NEAR(Width(v), 0.5f, 1e-6); // 2 x ParticleSize with no life colours
    EXPECT_EQ(v[0].A, 0);              // additive: colour only
    EXPECT_FLOAT_EQ(v[0].G, 1);        // bright centre
    EXPECT_FLOAT_EQ(v[1].R, 0);        // edges fade to the outer colour (alpha 0)

    m.LifeColors.Add(10, {1, 1, 1, 1}, {1, 0, 0, 0}, 3); // the size scale now counts
    EXPECT_NEAR(Width(Frame(m)), 0.5f * 3 * m.ComputeLifeColors(0).SizeScale / 3, 1e-5);
    p->CreationTime = -10; // at the key's age: three times as wide
    EXPECT_NEAR(Width(Frame(m)), 1.5f, 1e-5);

    p->Velocity = VectorMake(0, 0, 5); // straight at the eye: nothing visible
    EXPECT_TRUE(Frame(m).empty());
}
