#pragma once
// Triangle meshes of a model: what a .3ds file holds (File3DS.h), made ready for
// drawing. A mesh object's vertex arrays are parallel (one position, one normal and,
// when the model has them, one texture coordinate per vertex); its triangles are
// grouped by material name. After BuildNormals every vertex carries exactly one
// normal, so the arrays can go to vertex buffers as they are.

#include "engine/base/VectorGeometry.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A texture coordinate: S to the right, T upwards (the .3ds and OpenGL convention).
struct TTexPoint {
    float S = 0, T = 0;
    friend constexpr bool operator==(const TTexPoint&, const TTexPoint&) = default;
};

// The most different smoothing masks of one mesh that may meet at one position; real models
// use a few of the 32 single-bit groups.
constexpr size_t MaxSmoothingMasksAtOnePoint = 256;

// The triangles of one mesh object drawn with one material.
struct TFaceGroup {
    // Name of the material (the model's own or a library's); empty: the default material.
    std::string MaterialName;
    // Three vertex indices per triangle, counter-clockwise seen from the front.
    std::vector<uint32_t> Indices;
    // One smoothing-group bit mask per triangle (Indices.size() / 3 of them). Triangles
    // sharing a corner position and at least one bit get a common normal there;
    // triangles with mask 0 are flat.
    std::vector<uint32_t> SmoothingGroups;

    int TriangleCount() const { return static_cast<int>(Indices.size() / 3); }
};

// One named mesh of a model. Plain data: the reader fills it, the renderer uploads it.
class TMeshObject {
public:
    std::string Name;
    // Model coordinates; points with w = 1.
    std::vector<TVector> Vertices;
    // Unit normals with w = 0, one per vertex; empty until BuildNormals.
    std::vector<TVector> Normals;
    // One per vertex, or empty when the mesh has no texture coordinates.
    std::vector<TTexPoint> TexCoords;
    std::vector<TFaceGroup> FaceGroups;
    // The mesh's local frame as the file stores it: rows are the x, y and z axes (w = 0)
    // and the origin (w = 1). Kept for the writer; the vertices are already in model
    // coordinates, so drawing does not apply it.
    std::array<TVector, 4> Matrix{XVector, YVector, ZVector, PointMake(0, 0, 0)};

    int TriangleCount() const;

    // Raises EAssertionFailed naming the mesh when an index is out of range, a group's
    // index count is not a multiple of 3, a group's smoothing masks do not match its
    // triangles, or TexCoords is neither empty nor one per vertex.
    void Validate() const;

    // Computes Normals from the smoothing groups: a corner's normal is the angle-weighted
    // mean of the normals of the triangles at the same position that share a smoothing
    // bit with its triangle (only its own triangle's for mask 0). Vertices used with
    // different normals are split, so Vertices and TexCoords may grow; indices are
    // rewritten. Running it again changes nothing. Degenerate triangles get the normal
    // of their neighbours, or +z when alone. Raises EAssertionFailed naming the mesh when
    // more than MaxSmoothingMasksAtOnePoint different masks meet at one position (each is
    // weighed against every other there).
    void BuildNormals();

    // Axis-aligned box of the vertices; false (and both zero) when there are none.
    bool GetExtents(TVector& min, TVector& max) const;
};

// The meshes of one model, owned.
class TMeshObjectList {
public:
    std::vector<std::unique_ptr<TMeshObject>> Items;

    int Count() const { return static_cast<int>(Items.size()); }
    TMeshObject& operator[](int i) { return *Items[i]; }
    const TMeshObject& operator[](int i) const { return *Items[i]; }
    // Appends a new empty mesh object and returns it (owned by the list).
    TMeshObject& Add(const std::string& name);
    // The mesh object with exactly that name, or nullptr.
    TMeshObject* FindByName(const std::string& name) const;

    int TriangleCount() const;
    // Box of every mesh's vertices; false (and both zero) when there are none.
    bool GetExtents(TVector& min, TVector& max) const;
    // The length of the box's half-extent vector: half its diagonal (0 when empty).
    float BoundingRadius() const;
};
