#pragma once
// The 2D canvas the HUD and the menus draw on: a temporary surface over the frame being
// drawn, with a logical size (x to the right, y downwards from the top-left corner)
// stretched over the whole buffer. A pen (Windows colour value, alpha, width) draws lines,
// rectangles, circles and points; lines and points are batched until StopPrimitive.
//
// TGLCanvas is the interface: it keeps the pen and turns every call into one command in
// logical units, which the implementation draws. The GL implementation lives in engine/gl;
// TRecordingCanvas keeps the commands, for tests and for runs without a window.

#include "engine/base/VectorGeometry.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class TGLLibMaterial;
class TGLMaterialLibrary;
class TGLWindowsBitmapFont;

// What a canvas command does.
enum class TCanvasOp {
    coMoveTo,    // pen to (X1, Y1)
    coLine,      // segment (X1, Y1) - (X2, Y2) with the pen; the pen ends at (X2, Y2)
    coRectangle, // outline of the rectangle with corners (X1, Y1) and (X2, Y2)
    coFillRect,  // filled rectangle with corners (X1, Y1) and (X2, Y2)
    coEllipse,   // outline of the ellipse centred on (X1, Y1) with radii X2, Y2
    coFillEllipse,
    coPoint,         // one point of the pen's width at (X1, Y1)
    coStopPrimitive, // draw what is batched
    coScissor,       // clip to the rectangle X1, Y1 (top-left), X2 wide, Y2 high; X2 < 0: no clipping
    coColoredQuad,   // a quad with a colour per vertex (Vertices)
    coTexturedQuad,  // a quad with a material (Vertices, Material, Colour)
    coText,          // Text in Font with its cell's top-left at (X1, Y1), in Colour
};

// A vertex of a quad: logical position, texture coordinate, colour (RGBA 0..1).
struct TCanvasVertex {
    float X = 0, Y = 0;
    float S = 0, T = 0;
    TVector Colour{1, 1, 1, 1};
};

// One drawing command in logical units, with the pen it is drawn with.
struct TCanvasCommand {
    TCanvasOp Op = TCanvasOp::coMoveTo;
    float X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
    int PenColor = 0;
    float PenAlpha = 1;
    int PenWidth = 1;
    // Quads only.
    TCanvasVertex Vertices[4];
    const TGLLibMaterial* Material = nullptr;
    const TGLMaterialLibrary* Library = nullptr;
    TVector Colour{1, 1, 1, 1};
    // Texts only.
    std::string Text;
    TGLWindowsBitmapFont* Font = nullptr;
};

class TGLCanvas {
public:
    // A canvas over a buffer of bufferWidth x bufferHeight pixels showing logicalWidth x
    // logicalHeight units (the HUD uses 1024 x 768). Sizes below 1 count as 1.
    TGLCanvas(int bufferWidth, int bufferHeight, float logicalWidth, float logicalHeight);
    virtual ~TGLCanvas();
    TGLCanvas(const TGLCanvas&) = delete;
    TGLCanvas& operator=(const TGLCanvas&) = delete;

    // Pen colour as a Windows colour value: red in the low byte, blue in the high one
    // (0x00BBGGRR). White by default.
    int PenColor() const { return FPenColor; }
    void SetPenColor(int color) { FPenColor = color & 0xFFFFFF; }
    // Pen opacity 0..1 (clamped), 1 by default.
    float PenAlpha() const { return FPenAlpha; }
    void SetPenAlpha(float alpha);
    // Line width and point size in pixels, at least 1.
    int PenWidth() const { return FPenWidth; }
    void SetPenWidth(int width);
    // The pen colour with its alpha as RGBA 0..1.
    TVector PenColorVector() const;

    // The pen's position, logical units.
    float PenPosX() const { return FPenX; }
    float PenPosY() const { return FPenY; }

    void MoveTo(int x, int y) { MoveTo(static_cast<float>(x), static_cast<float>(y)); }
    void MoveTo(float x, float y);
    void MoveToRel(int dx, int dy) { MoveToRel(static_cast<float>(dx), static_cast<float>(dy)); }
    void MoveToRel(float dx, float dy) { MoveTo(FPenX + dx, FPenY + dy); }
    // A line from the pen to the point; the pen moves there.
    void LineTo(int x, int y) { LineTo(static_cast<float>(x), static_cast<float>(y)); }
    void LineTo(float x, float y);
    void LineToRel(int dx, int dy) { LineToRel(static_cast<float>(dx), static_cast<float>(dy)); }
    void LineToRel(float dx, float dy) { LineTo(FPenX + dx, FPenY + dy); }
    // A line between two points; the pen ends at the second.
    void Line(int x1, int y1, int x2, int y2);
    void Rectangle(int x1, int y1, int x2, int y2);
    void Rectangle(float x1, float y1, float x2, float y2);
    void FillRect(int x1, int y1, int x2, int y2);
    void FillRect(float x1, float y1, float x2, float y2);
    // Circles and ellipses: centre and radii.
    void Ellipse(int x, int y, int xRadius, int yRadius);
    void Ellipse(float x, float y, float xRadius, float yRadius);
    void FillEllipse(int x, int y, int xRadius, int yRadius);
    void FillEllipse(float x, float y, float xRadius, float yRadius);
    void PlotPixel(int x, int y);
    void PlotPixel(float x, float y);
    // Draws the batched lines and points. Pen changes between commands are kept with them.
    void StopPrimitive();

    // Clips what follows to a rectangle (logical units, top-left corner, width, height),
    // or no more (ClearScissor). The canvas ends with no clipping.
    void SetScissor(float x, float y, float width, float height);
    void ClearScissor();
    // A quad with a colour per vertex, drawn at once.
    void ColoredQuad(const TCanvasVertex (&vertices)[4]);
    // A quad textured with a library material (library gives its second texture and shader;
    // may be nullptr), tinted by colour, drawn at once.
    void TexturedQuad(const TGLLibMaterial& material, const TGLMaterialLibrary* library,
                      const TCanvasVertex (&vertices)[4], const TVector& colour);

    // A line of text in the bitmap font (which keeps its size in pixels) with its cell's
    // top-left corner at (x, y) logical units, in a colour (RGBA 0..1). Consecutive texts of
    // one font and colour are drawn together.
    void TextOut(TGLWindowsBitmapFont& font, float x, float y, const std::string& text,
                 const TVector& colour);
    // The width of the text in the font, in logical units.
    float TextWidth(TGLWindowsBitmapFont& font, const std::string& text) const;

    // The buffer's size in pixels.
    int CanvasSizeX() const { return FBufferWidth; }
    int CanvasSizeY() const { return FBufferHeight; }
    float LogicalWidth() const { return FLogicalWidth; }
    float LogicalHeight() const { return FLogicalHeight; }
    // A logical point in buffer pixels, x to the right and y downwards from the top.
    float ToBufferX(float x) const { return x * FBufferWidth / FLogicalWidth; }
    float ToBufferY(float y) const { return y * FBufferHeight / FLogicalHeight; }

protected:
    // Draws (or keeps) one command; called for every drawing call in order.
    virtual void Execute(const TCanvasCommand& command) = 0;

private:
    TCanvasCommand Command(TCanvasOp op, float x1, float y1, float x2, float y2) const;

    int FBufferWidth, FBufferHeight;
    float FLogicalWidth, FLogicalHeight;
    int FPenColor = 0xFFFFFF;
    float FPenAlpha = 1;
    int FPenWidth = 1;
    float FPenX = 0, FPenY = 0;
};

// A canvas that only keeps its commands.
class TRecordingCanvas : public TGLCanvas {
public:
    using TGLCanvas::TGLCanvas;
    std::vector<TCanvasCommand> Commands;

protected:
    void Execute(const TCanvasCommand& command) override { Commands.push_back(command); }
};

// Makes the canvas for the frame being drawn. The GL renderer installs its own maker;
// without one (no window) a recording canvas is made, so the HUD runs headless.
using TCanvasMaker = std::function<std::unique_ptr<TGLCanvas>(int bufferWidth, int bufferHeight,
                                                              float logicalWidth, float logicalHeight)>;
void SetCanvasMaker(TCanvasMaker maker);
std::unique_ptr<TGLCanvas> CreateCanvas(int bufferWidth, int bufferHeight, float logicalWidth,
                                        float logicalHeight);

// A Windows colour value (0x00BBGGRR) and alpha as RGBA 0..1.
TVector ColorFromWin(int color, float alpha = 1);
