// The small drawable kinds: lines, points and HUD sprites.
#include "engine/scene/HUDSprite.h"
#include "engine/scene/Lines.h"
#include "engine/scene/Points.h"

#include "engine/base/Errors.h"

#include <algorithm>
#include <string>

void TGLLines::AddNode(float x, float y, float z) {
    Nodes.push_back(PointMake(x, y, z));
    // The new version number tells a render cache that its stored line is out of date; the node
    // list itself sends no signal.
    StructureChanged();
}

void TGLLines::ClearNodes() {
    Nodes.clear();
    StructureChanged();
}

float TGLLines::BoundingRadius() const {
    float r = 0;
    for (const TVector& n : Nodes) r = std::max(r, VectorLength(n));
    // Lengths are measured to node centres, so half a node is added: a farthest node at distance 5
    // with NodeSize 2 gives 6.
    return r + NodeSize * 0.5f;
}

void TGLPoints::SetPosition(int i, const TVector& p) {
    Assert(i >= 0 && i < static_cast<int>(Positions.size()),
           [&] { return "Point index out of range: " + std::to_string(i); });
    Positions[i] = {p.x, p.y, p.z, 1};
}

void TGLPoints::SetColor(int i, const TVector& c) {
    Assert(i >= 0 && i < static_cast<int>(Colors.size()),
           [&] { return "Point colour index out of range: " + std::to_string(i); });
    Colors[i] = c;
}

TVector TGLPoints::PointColor(int i) const {
    if (Colors.empty()) return {1, 1, 1, 1};
    if (Colors.size() == 1) return Colors[0];
    // With several colours, points past the end share the last one: with 3 colours, point 5 gets
    // Colors[2].
    return i < static_cast<int>(Colors.size()) ? Colors[i] : Colors.back();
}

float TGLPoints::BoundingRadius() const {
    float r = 0;
    for (const TVector& p : Positions) r = std::max(r, VectorLength(p));
    return r;
}

TGLHUDSprite::TGLHUDSprite() {
    Material.MaterialOptions |= moNoLighting;
}

void TGLHUDSprite::SetAlphaChannel(float value) {
    // Both comparisons are false for a NaN, which therefore becomes 0.
    FAlphaChannel = value > 1 ? 1 : (value > 0 ? value : 0);
}
