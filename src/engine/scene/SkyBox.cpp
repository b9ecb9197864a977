/*
 * Turns a face or a style into the values needed to draw the sky: a face gives its square and its
 * material name, a style gives the height range and picture range shared by the side faces. The
 * functions are plain lookups that change no state.
 */
#include "engine/scene/SkyBox.h"

TSkyBoxFaceFrame SkyBoxFaceFrame(TSkyBoxFace face) {
    const TVector x{1, 0, 0, 0}, y{0, 1, 0, 0}, z{0, 0, 1, 0};
    switch (face) {
    case TSkyBoxFace::sbfFront:
        return {x, z, y};
    case TSkyBoxFace::sbfRight:
        return {z, -x, y};
    case TSkyBoxFace::sbfBack:
        return {-x, -z, y};
    case TSkyBoxFace::sbfLeft:
        return {-z, x, y};
    case TSkyBoxFace::sbfTop:
        return {y, z, x};
    case TSkyBoxFace::sbfBottom:
        return {-y, z, -x};
    }
    return {x, z, y};
}

const std::string& TGLSkyBox::MatName(TSkyBoxFace face) const {
    switch (face) {
    case TSkyBoxFace::sbfTop:
        return MatNameTop;
    case TSkyBoxFace::sbfBottom:
        return MatNameBottom;
    case TSkyBoxFace::sbfLeft:
        return MatNameLeft;
    case TSkyBoxFace::sbfRight:
        return MatNameRight;
    case TSkyBoxFace::sbfFront:
        return MatNameFront;
    case TSkyBoxFace::sbfBack:
        return MatNameBack;
    }
    return MatNameFront;
}

TGLSkyBox::TSideSpan TGLSkyBox::SideSpan() const {
    switch (Style) {
    case sbsTopHalf:
        return {0, 1, 0, 1, false};
    case sbsTopHalfClamped:
        return {0, 1, 0, 1, true};
    case sbsBottomHalf:
        return {-1, 0, 0, 1, false};
    case sbsTopTwoThirds:
        // The whole picture covers heights -1/3 to 1, which is 4/3 of the face's 2 units, hence
        // two thirds.
        return {-1.0f / 3, 1, 0, 1, false};
    case sbsFull:
        break;
    }
    return {-1, 1, 0, 1, false};
}
