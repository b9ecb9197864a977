#include "engine/scene/Mesh.h"

#include "engine/base/Errors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <tuple>

namespace {

// A unit cube of 8 shared vertices and 12 outward triangles; the top two (z = 1)
// come first, then the bottom two, then the four sides.
TMeshObject Cube(uint32_t topMask, uint32_t sideMask, uint32_t bottomMask) {
    TMeshObject m;
    m.Name = "Cube";
    for (int i = 0; i < 8; ++i)
        m.Vertices.push_back(PointMake(i & 1 ? 1 : -1, i & 2 ? 1 : -1, i & 4 ? 1 : -1));
    TFaceGroup g;
    g.MaterialName = "Grey";
    auto quad = [&](uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t mask) {
        g.Indices.insert(g.Indices.end(), {a, b, c, a, c, d});
        g.SmoothingGroups.insert(g.SmoothingGroups.end(), {mask, mask});
    };
    quad(4, 5, 7, 6, topMask);    // z = +1
    quad(0, 2, 3, 1, bottomMask); // z = -1
    quad(0, 1, 5, 4, sideMask);   // y = -1
    quad(1, 3, 7, 5, sideMask);   // x = +1
    quad(3, 2, 6, 7, sideMask);   // y = +1
    quad(2, 0, 4, 6, sideMask);   // x = -1
    m.FaceGroups.push_back(g);
    return m;
}

TVector FaceNormal(const TMeshObject& m, const TFaceGroup& g, int f) {
    const TVector& a = m.Vertices[g.Indices[3 * f]];
    return VectorNormalize(
        VectorCrossProduct(m.Vertices[g.Indices[3 * f + 1]] - a, m.Vertices[g.Indices[3 * f + 2]] - a));
}

void ExpectVector(const TVector& v, float x, float y, float z) {
    EXPECT_NEAR(v.x, x, 1e-5f);
    EXPECT_NEAR(v.y, y, 1e-5f);
    EXPECT_NEAR(v.z, z, 1e-5f);
}

TEST(MeshNormals, GroupZeroIsFlatAndSplitsEveryFace) {
    TMeshObject m = Cube(0, 0, 0);
    m.BuildNormals();
    EXPECT_EQ(m.Vertices.size(), 24u); // four corners for each of six faces
    const TFaceGroup& g = m.FaceGroups[0];
    for (int f = 0; f < g.TriangleCount(); ++f)
        for (int k = 0; k < 3; ++k) {
            TVector n = m.Normals[g.Indices[3 * f + k]];
            TVector face = FaceNormal(m, g, f);
            ExpectVector(n, face.x, face.y, face.z);
        }
    ExpectVector(FaceNormal(m, g, 0), 0, 0, 1); // winding is outward
}

TEST(MeshNormals, OneSmoothingGroupAveragesAroundEachCorner) {
    TMeshObject m = Cube(1, 1, 1);
    m.BuildNormals();
    EXPECT_EQ(m.Vertices.size(), 8u);
    const float d = 1 / std::sqrt(3.0f);
    for (size_t i = 0; i < m.Vertices.size(); ++i) {
        const TVector& p = m.Vertices[i];
        ExpectVector(m.Normals[i], p.x * d, p.y * d, p.z * d); // the corner's diagonal
    }
}

TEST(MeshNormals, DifferentGroupsMeetAtAHardEdge) {
    // A can: smooth sides (group 1), flat caps (group 2 on the top, 0 on the bottom).
    TMeshObject m = Cube(2, 1, 0);
    m.BuildNormals();
    const TFaceGroup& g = m.FaceGroups[0];
    // Top triangles keep +z at their corners; sides get horizontal normals.
    for (int k = 0; k < 6; ++k) ExpectVector(m.Normals[g.Indices[k]], 0, 0, 1);
    const float d = 1 / std::sqrt(2.0f);
    for (size_t i = 12; i < g.Indices.size(); ++i) {
        const TVector& p = m.Vertices[g.Indices[i]];
        ExpectVector(m.Normals[g.Indices[i]], p.x * d, p.y * d, 0);
    }
    EXPECT_EQ(m.Vertices.size(), 16u); // 4 top + 4 bottom + 8 side corners
}

// A corner smooths with the triangles whose masks share a bit with its own, even where
// masks of several bits meet: round one apex, masks 1 and 2 each smooth with 3 but not with
// each other, and 3 smooths with all.
TEST(MeshNormals, MasksOfSeveralBitsSmoothWithEveryMaskSharingABit) {
    TMeshObject m;
    m.Vertices = {PointMake(0, 0, 1)};
    for (int i = 0; i < 3; ++i)
        m.Vertices.push_back(PointMake(std::cos(2.0943951f * float(i)), std::sin(2.0943951f * float(i)), 0));
    m.FaceGroups.push_back({"", {0, 1, 2, 0, 2, 3, 0, 3, 1}, {1, 3, 2}});
    const TFaceGroup& g = m.FaceGroups[0];
    TVector face[3];
    for (int f = 0; f < 3; ++f) face[f] = FaceNormal(m, g, f);
    m.BuildNormals();
    // The apex angles are equal, so the weighted means are plain means.
    const TVector one = VectorNormalize(face[0] + face[1]), two = VectorNormalize(face[1] + face[2]);
    ExpectVector(m.Normals[g.Indices[0]], one.x, one.y, one.z);
    ExpectVector(m.Normals[g.Indices[3]], 0, 0, 1);
    ExpectVector(m.Normals[g.Indices[6]], two.x, two.y, two.z);
}

TEST(MeshNormals, SeamsSmoothByPositionAndRebuildingChangesNothing) {
    // Two triangles folded along x = 0 whose shared edge is duplicated (a texture seam).
    TMeshObject m;
    m.Vertices = {PointMake(0, 0, 0), PointMake(0, 1, 0), PointMake(-1, 0, -1),
                  PointMake(0, 0, 0), PointMake(0, 1, 0), PointMake(1, 0, -1)};
    m.TexCoords = {{0, 0}, {0, 1}, {1, 0}, {0.5f, 0}, {0.5f, 1}, {1, 1}};
    m.FaceGroups.push_back({"", {0, 1, 2, 3, 5, 4}, {4, 4}});
    m.BuildNormals();
    ExpectVector(m.Normals[m.FaceGroups[0].Indices[0]], 0, 0, 1); // the ridge points straight up
    ExpectVector(m.Normals[m.FaceGroups[0].Indices[3]], 0, 0, 1);
    EXPECT_EQ(m.TexCoords[m.FaceGroups[0].Indices[3]], (TTexPoint{0.5f, 0}));

    TMeshObject again = m;
    again.BuildNormals();
    EXPECT_EQ(again.Vertices, m.Vertices);
    EXPECT_EQ(again.Normals, m.Normals);
    EXPECT_EQ(again.FaceGroups[0].Indices, m.FaceGroups[0].Indices);
}

TEST(MeshNormals, DegenerateTrianglesGetAUsableNormal) {
    TMeshObject m;
    m.Vertices = {PointMake(0, 0, 0), PointMake(1, 0, 0), PointMake(0, 1, 0), PointMake(2, 0, 0)};
    m.FaceGroups.push_back({"", {0, 1, 2, 0, 1, 3}, {1, 1}}); // the second is a line
    m.BuildNormals();
    for (const TVector& n : m.Normals) {
        EXPECT_NEAR(VectorLength(n), 1, 1e-5f);
        EXPECT_FALSE(std::isnan(n.x));
    }
    TMeshObject alone;
    alone.Vertices = {PointMake(0, 0, 0), PointMake(0, 0, 0), PointMake(0, 0, 0)};
    alone.FaceGroups.push_back({"", {0, 1, 2}, {0}});
    alone.BuildNormals();
    ExpectVector(alone.Normals[0], 0, 0, 1);
}

TEST(MeshValidation, InconsistentArraysAreAssertionErrors) {
    struct Case {
        const char* what;
        void (*spoil)(TMeshObject&);
    } cases[] = {
        {"index out of range", [](TMeshObject& m) { m.FaceGroups[0].Indices[4] = 8; }},
        {"partial triangle", [](TMeshObject& m) { m.FaceGroups[0].Indices.push_back(0); }},
        {"missing smoothing mask", [](TMeshObject& m) { m.FaceGroups[0].SmoothingGroups.pop_back(); }},
        {"texture coordinates", [](TMeshObject& m) { m.TexCoords.resize(3); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TMeshObject m = Cube(1, 1, 1);
        c.spoil(m);
        EXPECT_THROW(m.BuildNormals(), EAssertionFailed);
    }
}

TEST(MeshObjectList, ExtentsAndBoundingRadiusCoverEveryMesh) {
    TMeshObjectList list;
    TVector lo, hi;
    EXPECT_FALSE(list.GetExtents(lo, hi));
    EXPECT_EQ(list.BoundingRadius(), 0);
    list.Add("a").Vertices = {PointMake(-1, 0, 0), PointMake(1, 2, 0)};
    list.Add("b").Vertices = {PointMake(0, -2, 6)};
    ASSERT_TRUE(list.GetExtents(lo, hi));
    ExpectVector(lo, -1, -2, 0);
    ExpectVector(hi, 1, 2, 6);
    EXPECT_NEAR(list.BoundingRadius(), std::sqrt(4.0f + 16 + 36) / 2, 1e-5f);
    EXPECT_EQ(list.FindByName("b"), list.Items[1].get());
    EXPECT_EQ(list.FindByName("B"), nullptr);
}

} // namespace
