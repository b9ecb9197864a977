#pragma once
// A screen-aligned rectangle drawn over the 3D view with its material. Position x and y
// are the centre in pixels (x to the right, y downwards from the top of the view); Width
// and Height are pixels. The rectangle's vertices span +-Width/2 and +-Height/2 around the
// centre: object-linear texture planes see those coordinates.

#include "engine/scene/SceneObject.h"

class TGLHUDSprite : public TGLCustomSceneObject {
public:
    TGLHUDSprite();

    float Width = 16;
    float Height = 16;
    // Degrees, counter-clockwise on screen.
    float Rotation = 0;

    // Opacity multiplied into the material's diffuse alpha, kept within 0..1.
    float AlphaChannel() const { return FAlphaChannel; }
    void SetAlphaChannel(float value);

private:
    float FAlphaChannel = 1;
};
