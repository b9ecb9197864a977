#pragma once
// A sphere around the object's origin, drawn with its material.

#include "engine/scene/SceneObject.h"

class TGLSphere : public TGLCustomSceneObject {
public:
    float Radius = 0.5f;
    // Divisions around the z axis and from pole to pole (at least 3 and 2 are drawn).
    int Slices = 16;
    int Stacks = 16;

    float BoundingRadius() const override { return Radius; }
};
