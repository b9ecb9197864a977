/*
 * Turns canvas commands into fixed-function OpenGL calls, between a constructor that saves the GL
 * state and a destructor that restores it. Lines and points gather in a vertex batch and texts in
 * a run of glyph quads; the other shapes are drawn at once. Execute flushes one gathering before
 * adding to the other, so at most one is pending and things are drawn in command order. The
 * context must stay current for the canvas's whole life, and a font must live until its run is
 * flushed.
 */
#include "engine/gl/GLCanvas.h"

#include "engine/gl/GLMaterial.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <numbers>

TGLOpenGLCanvas::TGLOpenGLCanvas(int bufferWidth, int bufferHeight, float logicalWidth, float logicalHeight,
                                 TGLMaterialState* materials)
    : TGLCanvas(bufferWidth, bufferHeight, logicalWidth, logicalHeight), FMaterials(materials) {
    // Lines and points go through pixel centres: half a pixel in logical units.
    FHalfPixelX = 0.5f * LogicalWidth() / CanvasSizeX();
    FHalfPixelY = 0.5f * LogicalHeight() / CanvasSizeY();
    // The attribute stacks do not hold matrices, so those are pushed separately, and the
    // destructor needs a pop for each push.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, LogicalWidth(), LogicalHeight(), 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glViewport(0, 0, CanvasSizeX(), CanvasSizeY());
    SetupState();
}

TGLOpenGLCanvas::~TGLOpenGLCanvas() {
    // Pending drawing needs this canvas's matrices and state, so it goes out before the pops.
    Flush();
    FlushText();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glPopClientAttrib();
    glPopAttrib();
}

void TGLOpenGLCanvas::SetupState() {
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_LIGHTING);
    glDisable(GL_FOG);
    glDisable(GL_CULL_FACE);
    glActiveTexture(GL_TEXTURE0);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    // The buffer's own alpha stays as it is (offscreen views keep one).
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
    glDisable(GL_LINE_SMOOTH);
    glDisable(GL_POINT_SMOOTH);
}

void TGLOpenGLCanvas::Flush() {
    // GL_NONE has the same value as GL_POINTS (0), so a batch in that mode would pass for empty
    // and not be drawn. Points arrive here as GL_QUADS.
    if (FMode == GL_NONE) return;
    if (!FVertices.empty()) {
        if (FMode == GL_LINES) glLineWidth(static_cast<float>(FWidth));
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_COLOR_ARRAY);
        // Six floats per vertex, x, y and RGBA, in the order AddVertex writes them; a line is 12
        // floats, two vertices.
        glVertexPointer(2, GL_FLOAT, 6 * sizeof(float), FVertices.data());
        glColorPointer(4, GL_FLOAT, 6 * sizeof(float), FVertices.data() + 2);
        glDrawArrays(FMode, 0, static_cast<GLsizei>(FVertices.size() / 6));
        glDisableClientState(GL_COLOR_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
    }
    FVertices.clear();
    FMode = GL_NONE;
}

void TGLOpenGLCanvas::FlushText() {
    if (FTextFont && !FTextQuads.empty()) {
        // The font's drawer keeps the GL state it finds.
        FTextFont->DrawQuads(CanvasSizeX(), CanvasSizeY(), FTextQuads, FTextColour);
    }
    FTextQuads.clear();
    FTextFont = nullptr;
}

void TGLOpenGLCanvas::Batch(GLenum mode, int width) {
    // Colour is stored per vertex, but the line width holds for a whole draw call, so a new width
    // ends the batch and a new colour does not.
    if (FMode != mode || FWidth != width) Flush();
    FMode = mode;
    FWidth = width;
}

void TGLOpenGLCanvas::AddVertex(float x, float y, const TVector& colour) {
    FVertices.insert(FVertices.end(), {x, y, colour.x, colour.y, colour.z, colour.w});
}

void TGLOpenGLCanvas::DrawLoop(const TCanvasCommand& c, bool filled, bool ellipse) {
    Flush();
    TVector colour = ColorFromWin(c.PenColor, c.PenAlpha);
    glColor4f(colour.x, colour.y, colour.z, colour.w);
    glLineWidth(static_cast<float>(c.PenWidth));
    // Outlines run through pixel centres, fills from edge to edge: at one unit per pixel a fill
    // from 10 to 20 covers columns 10 to 19, while the outline's right side lies at 20.5, in
    // column 20.
    float ox = filled ? 0 : FHalfPixelX, oy = filled ? 0 : FHalfPixelY;
    glBegin(filled ? (ellipse ? GL_TRIANGLE_FAN : GL_QUADS) : GL_LINE_LOOP);
    if (ellipse) {
        // Enough segments that no side is longer than about four pixels.
        float radiusPixels = std::max(ToBufferX(c.X2), ToBufferY(c.Y2));
        // Radius 100 gives 160 segments with sides of about 3.9 pixels, radius 5 the minimum of
        // 12. From radius 160 the cap of 256 holds and the sides lengthen with the radius.
        int segments = std::clamp(static_cast<int>(radiusPixels * 1.6f), 12, 256);
        if (filled) glVertex2f(c.X1, c.Y1);
        // A fan must repeat its first rim point to close, while GL_LINE_LOOP closes itself: 12
        // segments take 13 rim points filled and 12 outlined.
        for (int i = 0; i <= segments - (filled ? 0 : 1); ++i) {
            float a = 2 * std::numbers::pi_v<float> * i / segments;
            glVertex2f(c.X1 + ox + c.X2 * std::cos(a), c.Y1 + oy + c.Y2 * std::sin(a));
        }
    } else {
        glVertex2f(c.X1 + ox, c.Y1 + oy);
        glVertex2f(c.X2 + ox, c.Y1 + oy);
        glVertex2f(c.X2 + ox, c.Y2 + oy);
        glVertex2f(c.X1 + ox, c.Y2 + oy);
    }
    glEnd();
}

void TGLOpenGLCanvas::Execute(const TCanvasCommand& c) {
    if (c.Op == TCanvasOp::coText) {
        Flush();
        if (!c.Font) return;
        if (c.Font != FTextFont || !(c.Colour == FTextColour)) FlushText();
        FTextFont = c.Font;
        FTextColour = c.Colour;
        c.Font->AppendLayout(ToBufferX(c.X1), ToBufferY(c.Y1), c.Text, FTextQuads);
        return;
    }
    // Texts stay under what is drawn after them.
    if (c.Op != TCanvasOp::coMoveTo) FlushText();
    switch (c.Op) {
    case TCanvasOp::coMoveTo:
        break;
    case TCanvasOp::coLine:
        Batch(GL_LINES, c.PenWidth);
        AddVertex(c.X1 + FHalfPixelX, c.Y1 + FHalfPixelY, ColorFromWin(c.PenColor, c.PenAlpha));
        AddVertex(c.X2 + FHalfPixelX, c.Y2 + FHalfPixelY, ColorFromWin(c.PenColor, c.PenAlpha));
        break;
    case TCanvasOp::coPoint: {
        // A square of the pen's width in pixels around the point's pixel.
        Batch(GL_QUADS, 1);
        TVector colour = ColorFromWin(c.PenColor, c.PenAlpha);
        // Width 3 at x = 10 and one unit per pixel: centre 10.5, half side 1.5, so columns 9 to
        // 11.
        float hx = FHalfPixelX * c.PenWidth, hy = FHalfPixelY * c.PenWidth;
        float x = c.X1 + FHalfPixelX, y = c.Y1 + FHalfPixelY;
        AddVertex(x - hx, y - hy, colour);
        AddVertex(x + hx, y - hy, colour);
        AddVertex(x + hx, y + hy, colour);
        AddVertex(x - hx, y + hy, colour);
        break;
    }
    case TCanvasOp::coStopPrimitive:
        Flush();
        break;
    case TCanvasOp::coRectangle:
        DrawLoop(c, false, false);
        break;
    case TCanvasOp::coFillRect:
        DrawLoop(c, true, false);
        break;
    case TCanvasOp::coEllipse:
        DrawLoop(c, false, true);
        break;
    case TCanvasOp::coFillEllipse:
        DrawLoop(c, true, true);
        break;
    case TCanvasOp::coScissor:
        Flush();
        if (c.X2 < 0) {
            glDisable(GL_SCISSOR_TEST);
        } else {
            // GL counts scissor rows from the bottom.
            int x = static_cast<int>(std::lround(ToBufferX(c.X1)));
            int top = static_cast<int>(std::lround(ToBufferY(c.Y1)));
            // The size is the difference of the rounded edges, so rectangles sharing an edge meet
            // without gap or overlap. At 1.5 pixels per unit, X1 = 1 and X2 = 1 give edges 2 and
            // 3, width 1; rounding 1.5 alone would give 2.
            int w = static_cast<int>(std::lround(ToBufferX(c.X1 + c.X2))) - x;
            int h = static_cast<int>(std::lround(ToBufferY(c.Y1 + c.Y2))) - top;
            glEnable(GL_SCISSOR_TEST);
            // In a buffer 600 high, top 100 and h 50 give the lower edge 450. GL rejects negative
            // sizes, hence the clamping.
            glScissor(x, CanvasSizeY() - top - h, std::max(w, 0), std::max(h, 0));
        }
        break;
    case TCanvasOp::coColoredQuad:
        Flush();
        glBegin(GL_QUADS);
        for (const TCanvasVertex& v : c.Vertices) {
            glColor4f(v.Colour.x, v.Colour.y, v.Colour.z, v.Colour.w);
            glVertex2f(v.X, v.Y);
        }
        glEnd();
        break;
    case TCanvasOp::coText:
        break; // gathered above
    case TCanvasOp::coTexturedQuad: {
        Flush();
        if (FMaterials && c.Material) {
            FMaterials->Apply(*c.Material, c.Library, &c.Colour);
            // The overlay's own state again: no depth, light or fog, both sides drawn.
            glDisable(GL_DEPTH_TEST);
            glDisable(GL_LIGHTING);
            glDisable(GL_FOG);
            glDisable(GL_CULL_FACE);
        }
        glColor4f(c.Colour.x, c.Colour.y, c.Colour.z, c.Colour.w);
        glBegin(GL_QUADS);
        for (const TCanvasVertex& v : c.Vertices) {
            glMultiTexCoord2f(GL_TEXTURE0, v.S, v.T);
            glMultiTexCoord2f(GL_TEXTURE1, v.S, v.T);
            glVertex2f(v.X, v.Y);
        }
        glEnd();
        if (FMaterials && c.Material) {
            FMaterials->Release();
            // Lines and fills rely on this state, such as texturing off and the blend function,
            // which a material may have changed.
            SetupState();
        }
        break;
    }
    }
}

// The maker keeps the bare pointer, so materials must outlive the canvases made with it. With
// nullptr, textured quads are drawn in their plain colour.
void InstallGLCanvas(TGLMaterialState* materials) {
    SetCanvasMaker([materials](int w, int h, float lw, float lh) -> std::unique_ptr<TGLCanvas> {
        return std::make_unique<TGLOpenGLCanvas>(w, h, lw, lh, materials);
    });
}
