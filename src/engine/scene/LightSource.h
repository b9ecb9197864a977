#pragma once
// A light of the scene. The renderer lights with up to eight shining lights, in tree order.

#include "engine/scene/SceneObject.h"

// lsParallel: a light infinitely far away (the sun), shining from the direction SpotDirection
// points to (in the light's parent frame); lsOmni: a point light at the object's position;
// lsSpot: a point light shining along SpotDirection within SpotCutOff degrees.
enum TLightStyle { lsSpot, lsOmni, lsParallel };

class TGLLightSource : public TGLBaseSceneObject {
public:
    TLightStyle LightStyle = lsOmni;
    bool Shining = true;
    // RGBA colours in 0..1.
    TVector Ambient{0, 0, 0, 1};
    TVector Diffuse{1, 1, 1, 1};
    TVector Specular{1, 1, 1, 1};
    TVector SpotDirection{0, 0, -1, 0};
    float SpotCutOff = 180; // degrees; 180: all around
    float SpotExponent = 0;
    float ConstAttenuation = 1;
    float LinearAttenuation = 0;
    float QuadraticAttenuation = 0;

    // The light's position for OpenGL in world coordinates: a point (w = 1), or for a
    // parallel light the unit direction towards the light (w = 0).
    TVector AbsoluteLightPosition() const;
    // SpotDirection in world coordinates, unit length.
    TVector AbsoluteSpotDirection() const;
};
