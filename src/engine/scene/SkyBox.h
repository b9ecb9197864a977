#pragma once
// The sky drawn around the camera: a box of five (or six) pictured faces centred on the eye,
// drawn before everything else and behind it, whatever its size. Plain data: engine/gl draws
// it.
//
// The faces in the box's own frame (the object's frame without its position and scale):
// Front is seen looking along +x, Right along +z, Back along -x, Left along -z, Top looking
// up +y, Bottom down -y; the side pictures stand upright with +y up, Front's right edge at
// +z, and the Top picture's top edge points to +x with its right edge at +z. With the game's
// box (direction (0, -1, 0), up (0, 0, 1), turned by -90 degrees) Front faces north, Right
// east, Back south, Left west and Top the zenith with north at the picture's top.

#include "engine/scene/SceneObject.h"

#include <string>

enum TGLSkyBoxStyle {
    sbsFull,           // six faces
    sbsTopHalf,        // the upper half of the box only: side pictures from the horizon up
    sbsBottomHalf,     // the lower half only
    sbsTopTwoThirds,   // side pictures from a third below the horizon up
    sbsTopHalfClamped, // as sbsTopHalf, the pictures' horizon row stretched down below it
};

enum class TSkyBoxFace { sbfTop, sbfBottom, sbfLeft, sbfRight, sbfFront, sbfBack };

// A face's square in the box's frame: centre, and the unit axes along which the picture's
// s and t grow; the square spans centre +- Right +- Up.
struct TSkyBoxFaceFrame {
    TVector Centre, Right, Up;
};
TSkyBoxFaceFrame SkyBoxFaceFrame(TSkyBoxFace face);

class TGLSkyBox : public TGLBaseSceneObject {
public:
    // Materials of the faces by name in MaterialLibrary (not owned); a face whose name is
    // empty or not found is not drawn.
    TGLMaterialLibrary* MaterialLibrary = nullptr;
    std::string MatNameTop, MatNameBottom, MatNameLeft, MatNameRight, MatNameFront, MatNameBack;
    // A plane of clouds: its material, its height above the horizon in half box sizes, and
    // how many times its picture repeats across it.
    std::string MatNameClouds;
    float CloudsPlaneOffset = 0.2f;
    float CloudsPlaneSize = 32;
    TGLSkyBoxStyle Style = sbsFull;

    // The material name of a face.
    const std::string& MatName(TSkyBoxFace face) const;
    // The part of a side face drawn, as t (picture) and height in the box (-1 bottom, 0
    // the horizon, 1 top) from the style: from (tLow, yLow) to (1, 1) with sbsTopHalf, for
    // example from (0, 0). With sbsTopHalfClamped the pictures' bottom row also spans the
    // band from y = -1 to the horizon (ClampedBelow).
    struct TSideSpan {
        float YLow, YHigh, TLow, THigh;
        bool ClampedBelow;
    };
    TSideSpan SideSpan() const;
    // Whether the top and bottom faces are drawn with the style.
    bool DrawsTop() const { return Style != sbsBottomHalf; }
    bool DrawsBottom() const { return Style == sbsFull || Style == sbsBottomHalf; }
};
