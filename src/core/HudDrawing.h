#pragma once
// Drawing helpers of the head-up display on a 2D canvas, in the canvas's logical units.

#include "engine/canvas/Canvas.h"

class TGLLibMaterial;
class TGLMaterialLibrary;

// The overlay's layout canvas: 1024 x 768 units on a 4:3 view, made wider (or taller) to the
// view's own shape on others, so that a unit is as wide as it is high and circles stay round.
// Things laid out from the middle of 1024 x 768 move by half the extra size, things laid out
// from the right or bottom edge by all of it.
inline constexpr float HudLayoutWidth = 1024, HudLayoutHeight = 768;
struct THudLayout {
    float Width = HudLayoutWidth, Height = HudLayoutHeight; // logical size
    // The shift of what is laid out from the middle of 1024 x 768.
    float MiddleX() const { return (Width - HudLayoutWidth) / 2; }
    float MiddleY() const { return (Height - HudLayoutHeight) / 2; }
    // The shift of what is laid out from the right or bottom edge.
    float RightX() const { return Width - HudLayoutWidth; }
    float BottomY() const { return Height - HudLayoutHeight; }
    // Pixels per unit.
    float Scale(int bufferWidth) const { return static_cast<float>(bufferWidth) / Width; }
};
// The layout over a buffer of that many pixels (sizes below 1 count as 1).
THudLayout HudLayout(int bufferWidth, int bufferHeight);

// Four corner brackets around the pen, in integer units relative to the pen: with
// h = a div 2, the corners of the square from (-a, -a) to (a, a) with arms of length h
// (for an even a). The pen ends at (-a, -h) from where it started.
void DrawCornerBrackets(TGLCanvas& canvas, int a);

// A diamond around the pen: the pen moves by (0, a), then four strokes through (a, 0),
// (0, -a) and (-a, 0) back to (0, a) relative to the start, where the pen ends.
void DrawDiamond(TGLCanvas& canvas, int a);

// One quad of side size centred on (x, y) with the material (its second texture and
// shader from library, which may be nullptr), tinted with colour: texture corner (0, 0) at
// (x - s, y + s), (1, 0) at (x + s, y + s), (1, 1) at (x + s, y - s), (0, 1) at (x - s,
// y - s), s = size / 2, so that the picture stands upright on the y-down canvas.
void DrawTexturedQuad(TGLCanvas& canvas, const TGLLibMaterial& material, const TGLMaterialLibrary* library,
                      float x, float y, float size, const TVector& colour = {1, 1, 1, 1});
