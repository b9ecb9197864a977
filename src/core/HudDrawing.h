#pragma once
// Drawing helpers of the head-up display on a 2D canvas, in the canvas's logical units.

#include "engine/canvas/Canvas.h"

class TGLLibMaterial;
class TGLMaterialLibrary;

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
