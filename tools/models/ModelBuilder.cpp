/*
 * Turns rings of points into indexed triangles inside a T3DSModel, and supplies the rings, airfoil
 * outlines and curves to feed it. Materials are added and a mesh begun before any surface, because
 * Group asserts both. Strip and Fan then append vertices to the current mesh and indices to the
 * face group of their material, so successive calls accumulate and separate parts share no
 * vertices. WingPanel sits on top: it places one airfoil outline at several sections and hands
 * slices of it to Strip and Fan.
 */
#include "ModelBuilder.h"

#include "engine/base/Errors.h"

#include <algorithm>
#include <cmath>

void TModelBuilder::AddMaterial(const std::string& name, TVector diffuse, float specular, float shininess,
                                float transparency, bool twoSided) {
    T3DSMaterial m;
    m.Name = name;
    m.Diffuse = {diffuse.x, diffuse.y, diffuse.z, 1};
    m.Ambient = {diffuse.x * 0.6f, diffuse.y * 0.6f, diffuse.z * 0.6f, 1};
    m.Specular = {specular, specular, specular, 1};
    m.Shininess = shininess;
    m.Transparency = transparency;
    m.TwoSided = twoSided;
    FModel.Materials.push_back(m);
}

// Rounds to a multiple of step, and rounds least up to a multiple too, so the floor cannot break
// that rule. Steps(16, 6, 2) gives 16 at detail 1, 8 at 0.5, and 6 at 0.25, where the scaled value
// 4 is under the floor.
int TModelBuilder::Steps(int count, int least, int step) const {
    const int scaled = static_cast<int>(std::lround(count * FDetail / step)) * step;
    return std::max(scaled, (least + step - 1) / step * step);
}

void TModelBuilder::BeginMesh(const std::string& name) {
    FMesh = &FModel.Meshes.Add(name);
}

// Finds the current mesh's group for the material or appends an empty one. The reference points
// into the FaceGroups vector, so it lasts only until another group is appended; Strip and Triangle
// add just vertices and indices while they hold it.
TFaceGroup& TModelBuilder::Group(const std::string& material) {
    Assert(FMesh != nullptr, "No mesh begun");
    Assert(FModel.FindMaterial(material) != nullptr, "Unknown material " + material);
    for (auto& g : FMesh->FaceGroups)
        if (g.MaterialName == material) return g;
    FMesh->FaceGroups.push_back({material, {}, {}});
    return FMesh->FaceGroups.back();
}

uint32_t TModelBuilder::Vertex(const TVector& p) {
    FMesh->Vertices.push_back(PointMake(p.x, p.y, p.z));
    return static_cast<uint32_t>(FMesh->Vertices.size() - 1);
}

void TModelBuilder::Triangle(const TVector& a, const TVector& b, const TVector& c,
                             const std::string& material, uint32_t group) {
    // Group must run first: it asserts that a mesh was begun, and Vertex uses FMesh without a
    // check.
    TFaceGroup& g = Group(material);
    uint32_t ia = Vertex(a), ib = Vertex(b), ic = Vertex(c);
    g.Indices.insert(g.Indices.end(), {ia, ib, ic});
    g.SmoothingGroups.push_back(group);
}

// Stores each ring's points once and lets neighbouring quads share them by index: two closed rings
// of 6 points give 12 vertices and up to 12 triangles. The last ring is not joined to the first,
// so a shape that closes that way must repeat its first ring.
void TModelBuilder::Strip(const std::vector<TRing>& rings, bool closed, const std::string& material,
                          uint32_t group, bool flip) {
    TFaceGroup& g = Group(material);
    std::vector<std::vector<uint32_t>> ids;
    for (const auto& ring : rings) {
        Assert(ring.size() == rings[0].size(), "Rings of different sizes");
        ids.emplace_back();
        for (const auto& p : ring) ids.back().push_back(Vertex(p));
    }
    size_t n = rings.empty() ? 0 : rings[0].size();
    // With no rings at all n - 1 wraps round, which does no harm because the loop below then has
    // no pair of rings to visit.
    size_t edges = closed ? n : n - 1;
    auto add = [&](uint32_t a, uint32_t b, uint32_t c) {
        const TVector &pa = FMesh->Vertices[a], &pb = FMesh->Vertices[b], &pc = FMesh->Vertices[c];
        if (VectorIsNull(VectorCrossProduct(pb - pa, pc - pa))) return; // collapsed at a pointed end
        if (flip) std::swap(b, c);
        g.Indices.insert(g.Indices.end(), {a, b, c});
        g.SmoothingGroups.push_back(group);
    };
    for (size_t i = 0; i + 1 < ids.size(); ++i)
        for (size_t j = 0; j < edges; ++j) {
            size_t k = (j + 1) % n;
            uint32_t a = ids[i][j], b = ids[i][k], c = ids[i + 1][k], d = ids[i + 1][j];
            // Both triangles use the diagonal from a to c, so when one ring has shrunk to a point
            // one triangle collapses and the other still fills the gap.
            add(a, b, c);
            add(a, c, d);
        }
}

// Goes through Triangle, so the centre is stored again for each triangle. Edges of zero length or
// in line with the centre are skipped.
void TModelBuilder::Fan(const TVector& centre, const TRing& ring, bool closed, const std::string& material,
                        uint32_t group, bool flip) {
    size_t n = ring.size();
    size_t edges = closed ? n : n - 1;
    for (size_t j = 0; j < edges; ++j) {
        const TVector& a = ring[j];
        const TVector& b = ring[(j + 1) % n];
        if (VectorIsNull(VectorCrossProduct(b - a, centre - a))) continue;
        if (flip)
            Triangle(a, centre, b, material, group);
        else
            Triangle(a, b, centre, material, group);
    }
}

int TModelBuilder::TriangleCount() const {
    return FModel.Meshes.TriangleCount();
}

// Mirroring keeps the order of points but reverses their turning sense, so a surface built from
// mirrored rings needs the opposite flip.
TVector MirrorX(const TVector& v) {
    return {-v.x, v.y, v.z, v.w};
}

std::vector<TRing> MirrorX(const std::vector<TRing>& rings) {
    std::vector<TRing> out = rings;
    for (auto& ring : out)
        for (auto& p : ring) p = MirrorX(p);
    return out;
}

// Finds the segment holding x and blends its two keys with cubic Hermite weights. For keys (0, 0),
// (1, 1), (2, 0) and x = 0.5 the slopes are 1 and 0, giving 0.125 + 0.5 = 0.625. At least one key
// is needed, since front() is read at once.
float TProfile::operator()(float x) const {
    const auto& k = FKeys;
    if (x <= k.front().first) return k.front().second;
    if (x >= k.back().first) return k.back().second;
    size_t i = 0;
    while (x > k[i + 1].first) ++i;
    float x0 = k[i].first, x1 = k[i + 1].first;
    float t = (x - x0) / (x1 - x0);
    // Tangents scaled to this segment's length (a non-uniform Catmull-Rom).
    auto slope = [&](size_t j) {
        // The first and last keys lack a neighbour on one side and stand in for it themselves,
        // which gives a one-sided slope.
        size_t lo = j == 0 ? 0 : j - 1, hi = std::min(j + 1, k.size() - 1);
        return (k[hi].second - k[lo].second) / (k[hi].first - k[lo].first);
    };
    float p0 = k[i].second, p1 = k[i + 1].second;
    float m0 = slope(i) * (x1 - x0), m1 = slope(i + 1) * (x1 - x0);
    float t2 = t * t, t3 = t2 * t;
    return (2 * t3 - 3 * t2 + 1) * p0 + (t3 - 2 * t2 + t) * m0 + (-2 * t3 + 3 * t2) * p1 + (t3 - t2) * m1;
}

// Returns 2 * pointsPerSide + 1 points with the leading edge at index pointsPerSide, where
// WingPanel cuts the outline. At u = 1 the polynomial leaves 0.0021, so each side ends 0.0105 *
// thickness away from the chord line.
std::vector<TAirfoilPoint> Airfoil(int pointsPerSide, float thickness) {
    // A symmetric four-digit section with a blunt trailing edge; cosine spacing packs
    // points at the round leading edge.
    auto half = [&](float u) {
        return 5 * thickness *
               (0.2969f * std::sqrt(u) - 0.1260f * u - 0.3516f * u * u + 0.2843f * u * u * u -
                0.1015f * u * u * u * u);
    };
    std::vector<TAirfoilPoint> pts;
    for (int i = pointsPerSide; i >= 1; --i) {
        float u = 0.5f * (1 - std::cos(static_cast<float>(M_PI) * i / pointsPerSide));
        pts.push_back({u, half(u)});
    }
    // The leading point goes in once, between two loops that both leave out i = 0.
    pts.push_back({0, 0});
    for (int i = 1; i <= pointsPerSide; ++i) {
        float u = 0.5f * (1 - std::cos(static_cast<float>(M_PI) * i / pointsPerSide));
        pts.push_back({u, -half(u)});
    }
    return pts;
}

// With flip false the faces point outward when (-chordDir) x (direction to the next section) gives
// normalDir; a mirrored panel needs flip. At least one section is required. Two sections at detail
// 1 have 19 points each and give at most 57 triangles: 18 per skin, 2 for the trailing edge and 19
// for the tip.
void WingPanel(TModelBuilder& b, const std::vector<TWingSection>& sections, TVector chordDir,
               TVector normalDir, float thickness, const std::string& material, bool flip, bool capRoot) {
    const int perSide = b.Steps(9, 2);
    auto foil = Airfoil(perSide, thickness);
    std::vector<TRing> upper, lower, trailing;
    std::vector<TRing> all;
    for (const auto& s : sections) {
        TRing ring;
        for (const auto& p : foil)
            ring.push_back(s.lead + chordDir * (p.u * s.chord) + normalDir * (p.v * s.chord));
        all.push_back(ring);
        // Both slices include the leading point at index perSide, so the skins meet there without
        // a gap.
        upper.push_back(TRing(ring.begin(), ring.begin() + perSide + 1));
        lower.push_back(TRing(ring.begin() + perSide, ring.end()));
        trailing.push_back({ring.back(), ring.front()});
    }
    b.Strip(upper, false, material, sgWingTop, flip);
    b.Strip(lower, false, material, sgWingBottom, flip);
    b.Strip(trailing, false, material, sgFlat, flip);
    // Tip cap: the outer section closed on itself, seen from beyond the tip.
    const TRing& tip = all.back();
    TVector centre = (tip[perSide] + tip.front()) * 0.5f;
    b.Fan(centre, tip, true, material, sgFlat, flip);
    // The root cap looks the opposite way from the tip cap, hence the inverted flip.
    if (capRoot)
        b.Fan((all.front()[perSide] + all.front().front()) * 0.5f, all.front(), true, material, sgFlat,
              !flip);
}

// The exponent 2 / n pushes the corners out as n grows: at 45 degrees x is 0.71 w for n = 2 and
// 0.84 w for n = 4. The power is taken of the absolute value and the sign put back, because pow of
// a negative base with a fractional exponent is NaN.
TRing BodyRing(int count, float z, float w, float top, float bottom, float cy, float n) {
    TRing ring;
    for (int i = 0; i < count; ++i) {
        float a = 2 * static_cast<float>(M_PI) * i / count;
        float c = std::cos(a), s = std::sin(a);
        float x = w * std::copysign(std::pow(std::fabs(c), 2 / n), c);
        float y = (s >= 0 ? top : bottom) * std::copysign(std::pow(std::fabs(s), 2 / n), s);
        ring.push_back(PointMake(x, cy + y, z));
    }
    return ring;
}

// The first point is not repeated at the end, so the surface call must pass closed to join the
// ring.
TRing Circle(int count, float x, float y, float z, float r) {
    TRing ring;
    for (int i = 0; i < count; ++i) {
        float a = 2 * static_cast<float>(M_PI) * i / count;
        ring.push_back(PointMake(x + r * std::cos(a), y + r * std::sin(a), z));
    }
    return ring;
}
