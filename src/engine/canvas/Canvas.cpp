/*
 * Turns drawing calls into TCanvasCommand values and passes them to Execute, so the shapes are
 * described here and carried out elsewhere. The canvas keeps the pen's position, colour, alpha and
 * width between calls, and Command stamps the last three on every command it makes. CreateCanvas
 * picks the implementation: the installed maker if there is one, otherwise a TRecordingCanvas. A
 * maker therefore has to be set before the canvases that should use it are created.
 */
#include "engine/canvas/Canvas.h"

#include "engine/canvas/BitmapFont.h"

#include <algorithm>

namespace {

TCanvasMaker& Maker() {
    static TCanvasMaker maker;
    return maker;
}

} // namespace

// The lowest byte is red, the reverse of the usual RGB notation: 0x000080FF gives red 1, green 128
// / 255 = 0.502 and blue 0.
TVector ColorFromWin(int color, float alpha) {
    return {(color & 0xFF) / 255.0f, ((color >> 8) & 0xFF) / 255.0f, ((color >> 16) & 0xFF) / 255.0f, alpha};
}

// Sizes below 1 are raised to 1, which keeps the division by the buffer width in TextWidth
// defined.
TGLCanvas::TGLCanvas(int bufferWidth, int bufferHeight, float logicalWidth, float logicalHeight)
    : FBufferWidth(std::max(bufferWidth, 1)), FBufferHeight(std::max(bufferHeight, 1)),
      FLogicalWidth(std::max(logicalWidth, 1.0f)), FLogicalHeight(std::max(logicalHeight, 1.0f)) {}

TGLCanvas::~TGLCanvas() = default;

void TGLCanvas::SetPenAlpha(float alpha) {
    FPenAlpha = std::clamp(alpha, 0.0f, 1.0f);
}

void TGLCanvas::SetPenWidth(int width) {
    FPenWidth = std::max(width, 1);
}

TVector TGLCanvas::PenColorVector() const {
    return ColorFromWin(FPenColor, FPenAlpha);
}

// Takes the pen's state as it is now, so a later change of colour or width does not alter commands
// already made. What the four coordinates mean depends on the operation.
TCanvasCommand TGLCanvas::Command(TCanvasOp op, float x1, float y1, float x2, float y2) const {
    TCanvasCommand c;
    c.Op = op;
    c.X1 = x1, c.Y1 = y1, c.X2 = x2, c.Y2 = y2;
    c.PenColor = FPenColor;
    c.PenAlpha = FPenAlpha;
    c.PenWidth = FPenWidth;
    return c;
}

void TGLCanvas::MoveTo(float x, float y) {
    FPenX = x;
    FPenY = y;
    Execute(Command(TCanvasOp::coMoveTo, x, y, x, y));
}

void TGLCanvas::LineTo(float x, float y) {
    // The line starts at the old pen position, so the pen may only move after the command is made.
    // Successive calls thus form a connected path.
    Execute(Command(TCanvasOp::coLine, FPenX, FPenY, x, y));
    FPenX = x;
    FPenY = y;
}

// Moves the pen as a side effect and leaves it at (x2, y2), where a following LineTo continues.
void TGLCanvas::Line(int x1, int y1, int x2, int y2) {
    MoveTo(x1, y1);
    LineTo(x2, y2);
}

void TGLCanvas::Rectangle(int x1, int y1, int x2, int y2) {
    Rectangle(static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2), static_cast<float>(y2));
}

void TGLCanvas::Rectangle(float x1, float y1, float x2, float y2) {
    Execute(Command(TCanvasOp::coRectangle, x1, y1, x2, y2));
}

void TGLCanvas::FillRect(int x1, int y1, int x2, int y2) {
    FillRect(static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2), static_cast<float>(y2));
}

void TGLCanvas::FillRect(float x1, float y1, float x2, float y2) {
    Execute(Command(TCanvasOp::coFillRect, x1, y1, x2, y2));
}

void TGLCanvas::Ellipse(int x, int y, int xRadius, int yRadius) {
    Ellipse(static_cast<float>(x), static_cast<float>(y), static_cast<float>(xRadius),
            static_cast<float>(yRadius));
}

void TGLCanvas::Ellipse(float x, float y, float xRadius, float yRadius) {
    // The second pair of coordinates holds the radii, not a corner; negative radii count by their
    // size.
    Execute(Command(TCanvasOp::coEllipse, x, y, std::fabs(xRadius), std::fabs(yRadius)));
}

void TGLCanvas::FillEllipse(int x, int y, int xRadius, int yRadius) {
    FillEllipse(static_cast<float>(x), static_cast<float>(y), static_cast<float>(xRadius),
                static_cast<float>(yRadius));
}

void TGLCanvas::FillEllipse(float x, float y, float xRadius, float yRadius) {
    Execute(Command(TCanvasOp::coFillEllipse, x, y, std::fabs(xRadius), std::fabs(yRadius)));
}

void TGLCanvas::PlotPixel(int x, int y) {
    PlotPixel(static_cast<float>(x), static_cast<float>(y));
}

void TGLCanvas::PlotPixel(float x, float y) {
    Execute(Command(TCanvasOp::coPoint, x, y, x, y));
}

void TGLCanvas::StopPrimitive() {
    Execute(Command(TCanvasOp::coStopPrimitive, FPenX, FPenY, FPenX, FPenY));
}

void TGLCanvas::SetScissor(float x, float y, float width, float height) {
    // The second pair holds width and height. Negative sizes become 0, an empty area, because
    // ClearScissor uses -1 to mean that there is no scissor.
    Execute(Command(TCanvasOp::coScissor, x, y, std::max(width, 0.0f), std::max(height, 0.0f)));
}

void TGLCanvas::ClearScissor() {
    Execute(Command(TCanvasOp::coScissor, 0, 0, -1, -1));
}

void TGLCanvas::ColoredQuad(const TCanvasVertex (&vertices)[4]) {
    TCanvasCommand c = Command(TCanvasOp::coColoredQuad, 0, 0, 0, 0);
    std::copy(std::begin(vertices), std::end(vertices), c.Vertices);
    Execute(c);
}

void TGLCanvas::TexturedQuad(const TGLLibMaterial& material, const TGLMaterialLibrary* library,
                             const TCanvasVertex (&vertices)[4], const TVector& colour) {
    TCanvasCommand c = Command(TCanvasOp::coTexturedQuad, 0, 0, 0, 0);
    std::copy(std::begin(vertices), std::end(vertices), c.Vertices);
    // The command holds the addresses of the material and the library, so both must live for as
    // long as the command is in use.
    c.Material = &material;
    c.Library = library;
    c.Colour = colour;
    Execute(c);
}

void TGLCanvas::TextOut(TGLWindowsBitmapFont& font, float x, float y, const std::string& text,
                        const TVector& colour) {
    TCanvasCommand c = Command(TCanvasOp::coText, x, y, x, y);
    c.Text = text;
    // The font is held by address too and must outlive the command.
    c.Font = &font;
    c.Colour = colour;
    Execute(c);
}

// The font measures in buffer pixels and the result is scaled to logical units: 200 pixels in a
// buffer 1600 wide with a logical width of 800 give 100. Measuring may build the font and raise
// its errors.
float TGLCanvas::TextWidth(TGLWindowsBitmapFont& font, const std::string& text) const {
    return static_cast<float>(font.TextWidth(text)) * FLogicalWidth / static_cast<float>(FBufferWidth);
}

void SetCanvasMaker(TCanvasMaker maker) {
    Maker() = std::move(maker);
}

std::unique_ptr<TGLCanvas> CreateCanvas(int bufferWidth, int bufferHeight, float logicalWidth,
                                        float logicalHeight) {
    if (Maker()) return Maker()(bufferWidth, bufferHeight, logicalWidth, logicalHeight);
    return std::make_unique<TRecordingCanvas>(bufferWidth, bufferHeight, logicalWidth, logicalHeight);
}
