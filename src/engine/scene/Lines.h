#pragma once
// A polyline through nodes, with an optional marker at every node.

#include "engine/scene/SceneObject.h"

#include <vector>

// lnaInvisible: no marker; lnaAxes: three small axis lines; lnaCube: a cube of NodeSize.
enum TLineNodesAspect { lnaInvisible, lnaAxes, lnaCube };

class TGLLines : public TGLCustomSceneObject {
public:
    // Nodes in the object's frame, in drawing order (points, w = 1).
    std::vector<TVector> Nodes;
    float NodeSize = 1;
    TLineNodesAspect NodesAspect = lnaAxes;
    TVector LineColor{1, 1, 1, 1};
    float LineWidth = 1; // pixels
    // Colour of the node markers.
    TVector NodeColor{0, 0, 1, 1};

    void AddNode(float x, float y, float z);
    void AddNode(const TVector& p) { AddNode(p.x, p.y, p.z); }
    void ClearNodes();

    float BoundingRadius() const override;
};
