// The models the build generates into the game folder: they load through our reader and
// have the shape, frame and size the game places them by.
#include "engine/scene/File3DS.h"

#include <gtest/gtest.h>

#include <set>

namespace {

const std::string kModels = std::string(DRAVEX_GAME_DIR) + "/Models/";

struct TExtents {
    TVector lo, hi;
    TVector Size() const { return hi - lo; }
};

TExtents Extents(const T3DSModel& model) {
    TExtents e;
    model.Meshes.GetExtents(e.lo, e.hi);
    return e;
}

// Smoothing masks in use, and whether any triangle is flat.
std::set<uint32_t> Masks(const T3DSModel& model) {
    std::set<uint32_t> masks;
    for (const auto& m : model.Meshes.Items)
        for (const auto& g : m->FaceGroups) masks.insert(g.SmoothingGroups.begin(), g.SmoothingGroups.end());
    return masks;
}

TEST(ShippedModels, FightersAreAirplanesInTheAirplaneFrame) {
    for (const char* name : {"Kestrel.3ds", "Vulture.3ds"}) {
        SCOPED_TRACE(name);
        T3DSModel model = LoadModel3DS(kModels + name);
        int triangles = model.Meshes.TriangleCount();
        EXPECT_GE(triangles, 1000);
        EXPECT_LE(triangles, 4000);
        EXPECT_GE(model.Materials.size(), 5u);
        for (const char* part : {"Fuselage", "Canopy", "Wings"})
            EXPECT_NE(model.Meshes.FindByName(part), nullptr) << part;
        TExtents e = Extents(model);
        EXPECT_NEAR(e.Size().z, 15, 1);        // length along z
        EXPECT_GT(e.Size().x, 2 * e.Size().y); // wings along x, flat in y
        EXPECT_NEAR(e.lo.x, -e.hi.x, 1e-3f);   // symmetric left and right
        // The nose: the foremost vertex sits on the centre line.
        TVector nose = PointMake(0, 0, -1e9f);
        for (const auto& m : model.Meshes.Items)
            for (const auto& v : m->Vertices)
                if (v.z > nose.z) nose = v;
        EXPECT_NEAR(nose.x, 0, 0.05f);
        // The canopy is on top.
        TVector clo, chi;
        model.Meshes.FindByName("Canopy")->GetExtents(clo, chi);
        EXPECT_GT(chi.y, 0.5f);
        EXPECT_GT(clo.z, 0); // ahead of the middle
        auto masks = Masks(model);
        EXPECT_TRUE(masks.count(0)); // flat caps and edges
        EXPECT_GE(masks.size(), 4u); // several smooth surfaces
        for (const auto& m : model.Materials) EXPECT_EQ(m.Name.rfind(std::string(name, 4), 0), 0u) << m.Name;
    }
    // The two are different airplanes.
    EXPECT_NE(LoadModel3DS(kModels + "Kestrel.3ds").Materials[0].Diffuse,
              LoadModel3DS(kModels + "Vulture.3ds").Materials[0].Diffuse);
}

TEST(ShippedModels, MissilesPointAlongZ) {
    struct Case {
        const char* name;
        float length;
    } cases[] = {{"aaram.3ds", 3.6f}, {"aim9.3ds", 3.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        T3DSModel model = LoadModel3DS(kModels + c.name);
        TExtents e = Extents(model);
        EXPECT_NEAR(e.Size().z, c.length, 0.05f);
        EXPECT_LT(e.Size().x, 0.6f);
        EXPECT_NEAR(e.lo.z, -e.hi.z, 1e-3f); // centred on its origin
        EXPECT_GT(model.Meshes.BoundingRadius(), 0);
    }
}

TEST(ShippedModels, GateIsAUnitRingFacingZ) {
    T3DSModel model = LoadModel3DS(kModels + "gate.3ds");
    TExtents e = Extents(model);
    EXPECT_LT(e.Size().z, 0.15f);
    for (const auto& m : model.Meshes.Items)
        for (const auto& v : m->Vertices) {
            float r = std::sqrt(v.x * v.x + v.y * v.y);
            EXPECT_NEAR(r, 1, 0.06f);
        }
    ASSERT_EQ(model.Materials.size(), 1u);
    EXPECT_EQ(model.Materials[0].Name, "Gate");
}

} // namespace

namespace {

// The coarser levels of the airplanes and missiles: the same model with fewer triangles, the
// same size and materials.
TEST(ShippedModels, CoarserLevelsAreTheSameModelWithFewerTriangles) {
    for (const char* name : {"Kestrel", "Vulture", "aaram", "aim9"}) {
        SCOPED_TRACE(name);
        const T3DSModel full = LoadModel3DS(kModels + name + ".3ds");
        TExtents e = Extents(full);
        int finer = full.Meshes.TriangleCount();
        for (const char* suffix : {".lod1.3ds", ".lod2.3ds"}) {
            SCOPED_TRACE(suffix);
            const T3DSModel level = LoadModel3DS(kModels + name + suffix);
            EXPECT_LT(level.Meshes.TriangleCount(), finer * 3 / 4);
            finer = level.Meshes.TriangleCount();
            TExtents l = Extents(level);
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(l.Size()[k], e.Size()[k], 0.02f * e.Size()[2]);
            EXPECT_EQ(level.Materials.size(), full.Materials.size());
            for (const auto& m : level.Meshes.Items) EXPECT_NE(full.Meshes.FindByName(m->Name), nullptr);
        }
    }
}

} // namespace
