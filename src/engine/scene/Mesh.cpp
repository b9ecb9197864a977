/*
 * Turns raw triangle meshes into vertex arrays with one normal per vertex, and answers questions
 * about meshes and lists of them: triangle counts, bounding boxes, lookup by name. BuildNormals
 * works in three steps: it validates the indices, gathers angle-weighted face normals per position
 * and smoothing mask, then rebuilds the arrays, splitting a vertex wherever its corners need
 * different normals. The hash keys compare floats by their bits, so only exactly equal positions
 * and normals are joined. The list's methods combine the results of its meshes.
 */
#include "engine/scene/Mesh.h"

#include "engine/base/Errors.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace {

// Exact position key: corners at the same place smooth together even when the
// vertices are distinct (texture seams, split vertices of a previous pass).
struct TPositionKey {
    uint32_t x, y, z;
    bool operator==(const TPositionKey&) const = default;
};
struct TPositionKeyHash {
    size_t operator()(const TPositionKey& k) const {
        uint64_t h = k.x * 0x9E3779B97F4A7C15ull;
        h ^= (h >> 29) + k.y * 0xBF58476D1CE4E5B9ull;
        h ^= (h >> 31) + k.z * 0x94D049BB133111EBull;
        // Folds the high half into the low half, so the mixing still counts where size_t or the
        // table uses only the low bits.
        return static_cast<size_t>(h ^ (h >> 32));
    }
};
// Bit patterns make equality and hash agree exactly. Nothing is rounded: 1.0 (0x3F800000) and the
// next float (0x3F800001) are different places.
uint32_t FloatKey(float f) {
    if (f == 0) f = 0; // -0 and +0 are one place
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}
TPositionKey KeyOf(const TVector& v) {
    return {FloatKey(v.x), FloatKey(v.y), FloatKey(v.z)};
}

// Key of a split vertex: the original vertex and the normal it is used with.
struct TSplitKey {
    uint32_t vertex, nx, ny, nz;
    bool operator==(const TSplitKey&) const = default;
};
struct TSplitKeyHash {
    size_t operator()(const TSplitKey& k) const {
        // Folding the vertex into nx can make two keys hash alike; that costs only time, because
        // equality compares all four fields.
        return TPositionKeyHash()({k.nx ^ k.vertex * 0x85EBCA6Bu, k.ny, k.nz});
    }
};

float AngleBetween(const TVector& a, const TVector& b) {
    float la = VectorLength(a), lb = VectorLength(b);
    // An edge of length zero has no angle; weight 0 keeps its corner out of the sums and avoids a
    // division by zero.
    if (la == 0 || lb == 0) return 0;
    // Rounding can push the quotient just past 1, where acos gives NaN, and one NaN would spoil
    // the whole sum at a position.
    float c = std::clamp(VectorDotProduct(a, b) / (la * lb), -1.0f, 1.0f);
    return std::acos(c);
}

} // namespace

int TMeshObject::TriangleCount() const {
    int n = 0;
    for (const auto& g : FaceGroups) n += g.TriangleCount();
    return n;
}

// BuildNormals indexes the arrays unchecked and relies on these tests having passed. A group
// without triangles passes; any index into a mesh without vertices fails.
void TMeshObject::Validate() const {
    const std::string where = "Mesh \"" + Name + "\": ";
    Assert(TexCoords.empty() || TexCoords.size() == Vertices.size(),
           where + "texture coordinates do not match the vertices");
    Assert(Normals.empty() || Normals.size() == Vertices.size(), where + "normals do not match the vertices");
    for (const auto& g : FaceGroups) {
        Assert(g.Indices.size() % 3 == 0, where + "index count is not a multiple of 3");
        Assert(g.SmoothingGroups.size() == g.Indices.size() / 3,
               where + "smoothing groups do not match the triangles");
        for (uint32_t i : g.Indices) Assert(i < Vertices.size(), where + "vertex index out of range");
    }
}

// The members are replaced only at the very end, so a raise from the checks or the mask limit
// leaves the mesh as it was.
void TMeshObject::BuildNormals() {
    Validate();
    // Triangles in a flat list: group, first index, face normal (unit), smoothing mask.
    struct TTri {
        const TFaceGroup* group;
        size_t first;
        TVector normal;
        uint32_t mask;
    };
    std::vector<TTri> tris;
    tris.reserve(TriangleCount());
    for (const auto& g : FaceGroups)
        for (size_t f = 0; f < g.SmoothingGroups.size(); ++f) {
            const TVector& a = Vertices[g.Indices[3 * f]];
            const TVector& b = Vertices[g.Indices[3 * f + 1]];
            const TVector& c = Vertices[g.Indices[3 * f + 2]];
            // The order of the edges makes the normal point to the side from which the corners run
            // counter-clockwise: (0,0,0), (1,0,0), (0,1,0) gives (0,0,1).
            tris.push_back(
                {&g, 3 * f, VectorNormalize(VectorCrossProduct(b - a, c - a)), g.SmoothingGroups[f]});
        }

    // The smoothed corners meeting at each position, gathered once: per distinct smoothing mask
    // the angle-weighted sum of the triangles' normals, and the first usable normal there for
    // degenerate triangles. A corner's normal then costs one pass over the masks at its
    // position, not over every corner there (a fan of thousands of triangles round one apex).
    struct TMaskSum {
        uint32_t mask;
        TVector sum;
        TVector smoothed; // the sum over every mask sharing a bit with this one, once asked
        bool done;
    };
    struct TPosition {
        std::vector<TMaskSum> masks;
        TVector firstNormal;
        bool haveFirst;
    };
    std::vector<TPosition> positions;
    std::unordered_map<TPositionKey, uint32_t, TPositionKeyHash> positionOf;
    constexpr uint32_t kNone = UINT32_MAX;
    // Per corner (3 t + k): its position and its mask's entry there, kNone for mask 0.
    std::vector<uint32_t> cornerPosition(3 * tris.size(), kNone), cornerMask(3 * tris.size(), kNone);
    // The triangle's angle at corner k, used as its weight. It makes the result independent of how
    // a flat face is cut: a square's corner split into 45 + 45 degrees weighs the same as one left
    // whole at 90.
    auto cornerAngle = [&](uint32_t t, uint8_t k) {
        const auto& idx = tris[t].group->Indices;
        const TVector& p = Vertices[idx[tris[t].first + k]];
        const TVector& q = Vertices[idx[tris[t].first + (k + 1) % 3]];
        const TVector& r = Vertices[idx[tris[t].first + (k + 2) % 3]];
        return AngleBetween(q - p, r - p);
    };
    for (uint32_t t = 0; t < tris.size(); ++t) {
        if (tris[t].mask == 0) continue;
        for (uint8_t k = 0; k < 3; ++k) {
            const TPositionKey key = KeyOf(Vertices[tris[t].group->Indices[tris[t].first + k]]);
            // The candidate index is the one the push_back below will fill; for a known position
            // it is ignored and the stored index is used.
            auto [it, inserted] = positionOf.try_emplace(key, static_cast<uint32_t>(positions.size()));
            if (inserted) positions.push_back({{}, NullVector, false});
            // Taken after the push_back, which may move the array's elements.
            TPosition& at = positions[it->second];
            if (!at.haveFirst && !VectorIsNull(tris[t].normal)) {
                at.firstNormal = tris[t].normal;
                at.haveFirst = true;
            }
            uint32_t m = 0;
            while (m < at.masks.size() && at.masks[m].mask != tris[t].mask) ++m;
            if (m == at.masks.size()) {
                // Each mask at a position is summed against every other there.
                if (at.masks.size() == MaxSmoothingMasksAtOnePoint)
                    throw EAssertionFailed("Mesh \"" + Name + "\": more than " +
                                           std::to_string(MaxSmoothingMasksAtOnePoint) +
                                           " different smoothing groups meet at one point");
                at.masks.push_back({tris[t].mask, NullVector, NullVector, false});
            }
            at.masks[m].sum += tris[t].normal * cornerAngle(t, k);
            cornerPosition[3 * t + k] = it->second;
            cornerMask[3 * t + k] = m;
        }
    }
    // Must not run before the loop above has finished: the first call for a mask at a position
    // stores its smoothed sum, and later additions would be missed.
    auto cornerNormal = [&](uint32_t t, uint8_t k) {
        const TTri& tri = tris[t];
        TVector sum = NullVector;
        if (tri.mask != 0) {
            TPosition& at = positions[cornerPosition[3 * t + k]];
            TMaskSum& own = at.masks[cornerMask[3 * t + k]];
            if (!own.done) {
                for (const TMaskSum& other : at.masks)
                    if (other.mask & own.mask) own.smoothed += other.sum;
                own.done = true;
            }
            sum = own.smoothed;
        }
        // Reached with mask 0, and also when the smoothed normals cancel out, as on two faces
        // lying back to back.
        if (VectorIsNull(sum)) sum = tri.normal;
        if (VectorIsNull(sum)) {
            // A degenerate triangle: borrow a neighbour's normal at this corner.
            auto it = positionOf.find(KeyOf(Vertices[tri.group->Indices[tri.first + k]]));
            // Positions touched only by triangles with mask 0 have no entry, hence the test
            // against end().
            if (it != positionOf.end() && positions[it->second].haveFirst)
                sum = positions[it->second].firstNormal;
        }
        if (VectorIsNull(sum)) sum = ZVector;
        return VectorNormalize(sum);
    };

    // Rebuild the vertex arrays: one vertex per (original vertex, normal).
    std::vector<TVector> vertices, normals;
    std::vector<TTexPoint> texCoords;
    vertices.reserve(Vertices.size());
    normals.reserve(Vertices.size());
    // The original vertex is part of the key, so two vertices at one place with equal normals stay
    // apart and keep their own texture coordinates. Vertices that no triangle uses get no entry
    // and are dropped.
    std::unordered_map<TSplitKey, uint32_t, TSplitKeyHash> made;
    // New indices are collected apart because cornerNormal still reads the old ones, and the old
    // Vertices, until the last corner is done.
    std::vector<std::vector<uint32_t>> newIndices(FaceGroups.size());
    for (size_t gi = 0; gi < FaceGroups.size(); ++gi) newIndices[gi].resize(FaceGroups[gi].Indices.size());
    for (uint32_t t = 0; t < tris.size(); ++t) {
        // The group pointers point into FaceGroups, so the difference is the group's number; the
        // vector must not be resized while tris is in use.
        size_t gi = tris[t].group - FaceGroups.data();
        for (uint8_t k = 0; k < 3; ++k) {
            uint32_t v = tris[t].group->Indices[tris[t].first + k];
            TVector n = cornerNormal(t, k);
            TSplitKey key{v, FloatKey(n.x), FloatKey(n.y), FloatKey(n.z)};
            auto [it, inserted] = made.try_emplace(key, static_cast<uint32_t>(vertices.size()));
            if (inserted) {
                vertices.push_back(Vertices[v]);
                normals.push_back(n);
                if (!TexCoords.empty()) texCoords.push_back(TexCoords[v]);
            }
            newIndices[gi][tris[t].first + k] = it->second;
        }
    }
    Vertices = std::move(vertices);
    Normals = std::move(normals);
    TexCoords = std::move(texCoords);
    for (size_t gi = 0; gi < FaceGroups.size(); ++gi) FaceGroups[gi].Indices = std::move(newIndices[gi]);
}

bool TMeshObject::GetExtents(TVector& min, TVector& max) const {
    min = max = NullVector;
    if (Vertices.empty()) return false;
    // Starting from a real vertex keeps the origin out of the box: x values 2 and 5 give 2..5, not
    // 0..5.
    min = max = Vertices[0];
    for (const auto& v : Vertices) {
        min = {std::min(min.x, v.x), std::min(min.y, v.y), std::min(min.z, v.z), 1};
        max = {std::max(max.x, v.x), std::max(max.y, v.y), std::max(max.z, v.z), 1};
    }
    return true;
}

TMeshObject& TMeshObjectList::Add(const std::string& name) {
    // Each mesh has its own allocation, so references returned earlier stay valid when Items
    // grows.
    Items.push_back(std::make_unique<TMeshObject>());
    Items.back()->Name = name;
    return *Items.back();
}

// With duplicate names the first one in list order is found.
TMeshObject* TMeshObjectList::FindByName(const std::string& name) const {
    for (const auto& m : Items)
        if (m->Name == name) return m.get();
    return nullptr;
}

int TMeshObjectList::TriangleCount() const {
    int n = 0;
    for (const auto& m : Items) n += m->TriangleCount();
    return n;
}

bool TMeshObjectList::GetExtents(TVector& min, TVector& max) const {
    bool any = false;
    min = max = NullVector;
    for (const auto& m : Items) {
        TVector lo, hi;
        // An empty mesh reports a zero box, which would wrongly pull the origin into the result.
        if (!m->GetExtents(lo, hi)) continue;
        if (!any) {
            min = lo;
            max = hi;
            any = true;
            continue;
        }
        min = {std::min(min.x, lo.x), std::min(min.y, lo.y), std::min(min.z, lo.z), 1};
        max = {std::max(max.x, hi.x), std::max(max.y, hi.y), std::max(max.z, hi.z), 1};
    }
    return any;
}

// Measured from the centre of the box, not from the model's origin: a box of 2 x 4 x 4 has the
// diagonal 6 and the radius 3.
float TMeshObjectList::BoundingRadius() const {
    TVector min, max;
    if (!GetExtents(min, max)) return 0;
    return VectorLength(max - min) * 0.5f;
}
