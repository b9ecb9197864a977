#pragma once
// Bitmap fonts for the HUD and the menus: a system font name ("Arial", "Courier New") with a
// size or a cell height and a weight, rasterised with FreeType from the Liberation fonts
// that the build copies into the game's "Fonts" folder into one picture of glyphs (an
// atlas: white with the coverage in alpha). Metrics and layout need no window; drawing goes
// through the text drawer the GL renderer installs.

#include "engine/base/Image.h"
#include "engine/base/VectorGeometry.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// One glyph of the atlas: its box in the atlas (pixels), where it sits relative to the pen
// on the base line (pixels, y downwards), and how far it moves the pen.
struct TBitmapGlyph {
    int AtlasX = 0, AtlasY = 0, Width = 0, Height = 0;
    int Left = 0, Top = 0; // the bitmap's top-left is (pen x + Left, base line - Top)
    int Advance = 0;
};

// A quad of a laid-out text: buffer pixels (y downwards) and atlas coordinates 0..1
// (t downwards from the atlas's top row).
struct TGlyphQuad {
    float X1, Y1, X2, Y2;
    float S1, T1, S2, T2;
};

class TGLWindowsBitmapFont;

// Draws laid-out glyphs with the font's atlas over a buffer of width x height pixels, in a
// colour (RGBA 0..1). Installed by the GL renderer; without it TextOut draws nothing.
using TBitmapFontDrawer = std::function<void(TGLWindowsBitmapFont& font, int bufferWidth, int bufferHeight,
                                             const std::vector<TGlyphQuad>& quads, const TVector& colour)>;
void SetBitmapFontDrawer(TBitmapFontDrawer drawer);

// The rim an outlined font draws under a text of this colour: black at 0.65 of the text's
// opacity for light texts (white, green, yellow, grey), none (alpha 0) for dark ones such as
// red, which read over the sky as they are and which a dark rim would only thicken.
TVector TextOutlineColour(const TVector& colour);

class TGLWindowsBitmapFont {
public:
    TGLWindowsBitmapFont();
    ~TGLWindowsBitmapFont();
    TGLWindowsBitmapFont(const TGLWindowsBitmapFont&) = delete;
    TGLWindowsBitmapFont& operator=(const TGLWindowsBitmapFont&) = delete;

    // "Arial" (Liberation Sans), "Courier New" or "Courrier New" (Liberation Mono), matched
    // ignoring case; other names fall back to Liberation Sans. Default "Arial".
    const std::string& FontName() const { return FFontName; }
    void SetFontName(const std::string& name);
    // Size in points at 96 dots per inch (a character of size 20 is 26.67 pixels em);
    // setting it clears the cell height. Default 10.
    int Size() const { return FSize; }
    void SetSize(int points);
    // Cell height in pixels (ascent plus descent); setting a value above 0 overrides Size.
    int Height() const { return FHeight; }
    void SetHeight(int pixels);
    bool Bold() const { return FBold; }
    void SetBold(bool bold);
    // Whether texts get a dark rim (TextOutlineColour) that keeps them readable over a bright
    // sky or sand: the glyphs' coverage spread by OutlineRadius pixels, drawn under them.
    // Default false.
    bool Outline() const { return FOutline; }
    void SetOutline(bool outline);
    // The rim's width in pixels, which grows with the font (a twelfth of its em, at least 1);
    // 0 without an outline.
    int OutlineRadius();

    // The folder of the font files, opened through the file service (default "Fonts").
    const std::string& FontFolder() const { return FFontFolder; }
    void SetFontFolder(const std::string& folder);
    // The font file the name and weight choose in FontFolder ("Fonts/LiberationSans-Bold.ttf").
    std::string FontFileName() const;

    // Width in pixels of the text drawn in one line.
    int TextWidth(const std::string& text);
    // Height of a character cell in pixels (ascent plus descent).
    int CharHeight();
    // Ascent in pixels: from the cell's top to the base line.
    int Ascent();

    // Draws the text with its cell's top-left at (x, y) buffer pixels (y downwards from the
    // top) over a buffer of bufferWidth x bufferHeight, in a colour: RGBA 0..1, or a Windows
    // colour value (0x00BBGGRR). The first call rasterises the font: a missing or unreadable
    // font file raises EFileError naming it.
    void TextOut(int bufferWidth, int bufferHeight, float x, float y, const std::string& text,
                 const TVector& colour);
    void TextOut(int bufferWidth, int bufferHeight, float x, float y, const std::string& text, int color);
    // The quads TextOut draws.
    std::vector<TGlyphQuad> Layout(float x, float y, const std::string& text);
    // Appends them to quads instead, so that many texts of one colour go in one drawing.
    void AppendLayout(float x, float y, const std::string& text, std::vector<TGlyphQuad>& quads);
    // Draws laid-out quads of this font in one go, as TextOut does.
    void DrawQuads(int bufferWidth, int bufferHeight, const std::vector<TGlyphQuad>& quads,
                   const TVector& colour);

    // The atlas picture (rasterising if needed) and its revision, which changes whenever the
    // font is rasterised again.
    const TImage& Atlas();
    unsigned AtlasRevision() const { return FRevision; }
    // The rim's coverage in the same layout (alpha): every glyph's coverage spread over a disc
    // of OutlineRadius pixels into the room the atlas leaves around it. Empty without an outline.
    const TImage& OutlineAtlas();

    // The GL side's data (the atlas texture); owned, engine/gl only.
    class TRenderCache {
    public:
        virtual ~TRenderCache() = default;
    };
    std::unique_ptr<TRenderCache> RenderCache;

private:
    void Invalidate();
    void Build();
    const TBitmapGlyph* Glyph(unsigned code) const;

    std::string FFontName = "Arial";
    std::string FFontFolder = "Fonts";
    int FSize = 10;
    int FHeight = 0;
    bool FBold = false;
    bool FOutline = false;

    bool FBuilt = false;
    unsigned FRevision = 0;
    int FAscent = 0, FDescent = 0;
    TImage FAtlas, FOutlineAtlas;
    int FOutlineRadius = 0;
    std::vector<TBitmapGlyph> FGlyphs; // codes 0..255 (Latin-1); Width 0 for blanks
    std::vector<bool> FHasGlyph;
};
