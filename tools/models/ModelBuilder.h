#pragma once
// Building blocks of the generated models: lofted surfaces through cross-sections,
// caps, airfoil panels, tubes, and materials, written into a T3DSModel. Every part
// gets its own vertices; smoothing groups decide which parts look round.

#include "engine/scene/File3DS.h"

#include <functional>
#include <string>
#include <vector>

using TRing = std::vector<TVector>;

// Smoothing groups used by the generators (bit masks).
enum : uint32_t {
    sgFlat = 0,
    sgBody = 1,
    sgWingTop = 2,
    sgWingBottom = 4,
    sgCanopy = 8,
    sgNozzle = 16,
    sgNozzleInside = 32,
    sgDetail = 64,
};

class TModelBuilder {
public:
    // detail scales the number of sides and sections of the parts (1: the full model; the
    // coarser models drawn far away use less).
    explicit TModelBuilder(T3DSModel& model, float detail = 1) : FModel(model), FDetail(detail) {}

    // count scaled by the detail: at least least, and a multiple of step.
    int Steps(int count, int least = 3, int step = 1) const;

    // Adds a material (colours in 0..1).
    void AddMaterial(const std::string& name, TVector diffuse, float specular, float shininess,
                     float transparency = 0, bool twoSided = false);
    // Starts a new mesh object; the next parts go into it.
    void BeginMesh(const std::string& name);

    // Connects consecutive rings (all of one size) with quads: ring i point j, j+1 to ring
    // i+1. The front is the side of (ring direction) x (direction to the next ring); flip
    // turns it over. closed: the last point joins the first.
    void Strip(const std::vector<TRing>& rings, bool closed, const std::string& material, uint32_t group,
               bool flip = false);
    // Triangles from the centre to each edge of the ring, front as for Strip with the
    // centre as the next ring.
    void Fan(const TVector& centre, const TRing& ring, bool closed, const std::string& material,
             uint32_t group, bool flip = false);
    void Triangle(const TVector& a, const TVector& b, const TVector& c, const std::string& material,
                  uint32_t group);

    int TriangleCount() const;

private:
    TFaceGroup& Group(const std::string& material);
    uint32_t Vertex(const TVector& p);

    T3DSModel& FModel;
    float FDetail = 1;
    TMeshObject* FMesh = nullptr;
};

// Mirror images across the x = 0 plane.
TVector MirrorX(const TVector& v);
std::vector<TRing> MirrorX(const std::vector<TRing>& rings);

// A smooth curve through keys (x ascending): Catmull-Rom in each segment, constant
// beyond the ends.
class TProfile {
public:
    TProfile(std::vector<std::pair<float, float>> keys) : FKeys(std::move(keys)) {}
    float operator()(float x) const;

private:
    std::vector<std::pair<float, float>> FKeys;
};

// An airfoil section: points from the trailing edge over the upper side to the leading
// edge and back under the lower side to the trailing edge (blunt: the two trailing
// points differ by the edge thickness). u runs along the chord from 0 (leading edge) to
// 1, v across it in fractions of the chord.
struct TAirfoilPoint {
    float u, v;
};
std::vector<TAirfoilPoint> Airfoil(int pointsPerSide, float thickness);

// A wing panel between sections: each section places the airfoil with its leading edge
// at `lead`, the chord running along `chordDir` (unit) for `chord` units and the
// thickness along `normalDir`. Adds the upper and lower skins (their own smoothing groups),
// the blunt trailing edge and a flat tip cap; the root stays open (it sits in the body).
struct TWingSection {
    TVector lead;
    float chord;
};
void WingPanel(TModelBuilder& b, const std::vector<TWingSection>& sections, TVector chordDir,
               TVector normalDir, float thickness, const std::string& material, bool flip,
               bool capRoot = false);

// A ring of `count` points around the z axis at height z: superellipse of half width w,
// half heights top and bottom, centre height cy and exponent n (2 = ellipse; larger is
// boxier). Counter-clockwise seen from +z, starting at +x.
TRing BodyRing(int count, float z, float w, float top, float bottom, float cy, float n = 2);
// A circle of radius r around the axis point (x, y) at height z, counter-clockwise from +z.
TRing Circle(int count, float x, float y, float z, float r);
