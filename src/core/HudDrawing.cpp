/*
 * Works out the overlay's logical size and draws brackets, diamonds and textured quads on it. The
 * two line figures move the pen relatively, so each step counts from where the last one ended.
 */
#include "core/HudDrawing.h"

#include <algorithm>

THudLayout HudLayout(int bufferWidth, int bufferHeight) {
    const float w = static_cast<float>(std::max(1, bufferWidth)),
                h = static_cast<float>(std::max(1, bufferHeight));
    THudLayout layout;
    // Compares the two shapes by cross-multiplying; only one side grows. For 1920 x 1080, 1474560
    // >= 1105920, so Width becomes 768 * 1920 / 1080 = 1365.3 and Height stays 768.
    if (w * HudLayoutHeight >= h * HudLayoutWidth)
        layout.Width = HudLayoutHeight * w / h; // wider than 4:3
    else
        layout.Height = HudLayoutWidth * h / w; // taller
    return layout;
}

void DrawCornerBrackets(TGLCanvas& canvas, int a) {
    const int h = a / 2;
    canvas.MoveToRel(-a, h);
    canvas.LineToRel(0, h);
    canvas.LineToRel(h, 0);
    // With a = 8 the pen is now at (-4, 8) from the start; moving by a brings it to (4, 8), where
    // the next bracket begins.
    canvas.MoveToRel(a, 0);
    canvas.LineToRel(h, 0);
    canvas.LineToRel(0, -h);
    canvas.MoveToRel(0, -a);
    canvas.LineToRel(0, -h);
    canvas.LineToRel(-h, 0);
    canvas.MoveToRel(-a, 0);
    canvas.LineToRel(-h, 0);
    canvas.LineToRel(0, h);
}

void DrawDiamond(TGLCanvas& canvas, int a) {
    canvas.MoveToRel(0, a);
    canvas.LineToRel(a, -a);
    canvas.LineToRel(-a, -a);
    canvas.LineToRel(-a, a);
    canvas.LineToRel(a, a);
}

void DrawTexturedQuad(TGLCanvas& canvas, const TGLLibMaterial& material, const TGLMaterialLibrary* library,
                      float x, float y, float size, const TVector& colour) {
    const float s = size / 2;
    TCanvasVertex v[4];
    v[0] = {x - s, y + s, 0, 0, colour};
    v[1] = {x + s, y + s, 1, 0, colour};
    v[2] = {x + s, y - s, 1, 1, colour};
    v[3] = {x - s, y - s, 0, 1, colour};
    canvas.TexturedQuad(material, library, v, colour);
}
