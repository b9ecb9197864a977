#pragma once
// A set of points with one colour each (or one for all).

#include "engine/scene/SceneObject.h"

#include <vector>

// psSquare: square points; psRound: round, hard-edged; psSmooth: round with soft edges.
enum TGLPointStyle { psSquare, psRound, psSmooth };

// Sizes that shrink with the distance: size / sqrt(a + b d + c d^2) with
// DistanceAttenuation (a, b, c), kept within MinSize..MaxSize.
struct TGLPointParameters {
    bool Enabled = false;
    float MinSize = 0;
    float MaxSize = 128;
    float FadeTresholdSize = 1;
    TVector DistanceAttenuation{1, 0, 0, 0};
};

class TGLPoints : public TGLCustomSceneObject {
public:
    // Positions in the object's frame; the renderer reads them every frame.
    std::vector<TVector> Positions;
    // RGBA colours: one per point, or a single one for all; empty: white.
    std::vector<TVector> Colors;
    float Size = 1; // pixels
    TGLPointStyle Style = psSquare;
    TGLPointParameters PointParameters;
    // Points do not write depth (so that transparent points do not hide each other).
    bool NoZWrite = false;

    void AddPosition(const TVector& p) { Positions.push_back({p.x, p.y, p.z, 1}); }
    // Replaces point i; an index past the end raises EAssertionFailed.
    void SetPosition(int i, const TVector& p);
    void AddColor(const TVector& c) { Colors.push_back(c); }
    void SetColor(int i, const TVector& c);
    void Clear() {
        Positions.clear();
        Colors.clear();
    }
    // The colour of point i (RGBA).
    TVector PointColor(int i) const;

    float BoundingRadius() const override;
};
