#pragma once
// The 2D canvas drawn with OpenGL over the current frame: an orthographic view of the
// logical size stretched over the buffer, lines and points (squares of the pen's width)
// batched into vertex arrays until the primitive ends, fills and quads drawn at once. Creating it saves the
// GL state it changes; destroying it draws what is batched and restores that state. Needs a current GL
// context for its whole life.

#include "engine/canvas/BitmapFont.h"
#include "engine/canvas/Canvas.h"

#include <vector>

class TGLMaterialState;

class TGLOpenGLCanvas : public TGLCanvas {
public:
    // materials: the renderer's material state for textured quads (not owned; nullptr draws
    // them untextured in their colour).
    TGLOpenGLCanvas(int bufferWidth, int bufferHeight, float logicalWidth, float logicalHeight,
                    TGLMaterialState* materials);
    ~TGLOpenGLCanvas() override;

protected:
    void Execute(const TCanvasCommand& command) override;

private:
    void Flush();
    // Draws the texts gathered so far.
    void FlushText();
    void SetupState();
    void Batch(unsigned mode, int width);
    void AddVertex(float x, float y, const TVector& colour);
    void DrawLoop(const TCanvasCommand& c, bool filled, bool ellipse);

    TGLMaterialState* FMaterials;
    unsigned FMode = 0; // no batch open
    int FWidth = 1;
    std::vector<float> FVertices; // x, y, r, g, b, a
    float FHalfPixelX, FHalfPixelY;
    // Texts waiting to be drawn: the glyphs of consecutive texts of one font and colour.
    std::vector<TGlyphQuad> FTextQuads;
    TGLWindowsBitmapFont* FTextFont = nullptr;
    TVector FTextColour;
};

// Makes CreateCanvas give GL canvases drawing textured quads with materials (not owned;
// may be nullptr). Call with a current context before the first overlay.
void InstallGLCanvas(TGLMaterialState* materials);
