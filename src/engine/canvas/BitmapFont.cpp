/*
 * Rasterises a font into an atlas of glyph coverage, measures and lays out text against it, and
 * hands the resulting quads to an installed drawer. Setters only record a changed value and clear
 * FBuilt; the next call that needs metrics or pictures runs Build, which reads the font file,
 * renders the glyphs, packs them and replaces the atlas. Text passes through Codes to become
 * Latin-1 codes, through Glyph to find each one's box and advance, and through AppendLayout to
 * become quads. Measuring and layout therefore work without a drawer, but they can raise
 * EFileError when the font cannot be built.
 */
#include "engine/canvas/BitmapFont.h"

#include "engine/base/Errors.h"
#include "engine/base/FileService.h"
#include "engine/base/TextCase.h"
#include "engine/canvas/Canvas.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

namespace {

// The function-local static is constructed on first use, so a drawer can be installed during
// start-up whatever the order of static initialisation. It stays empty until SetBitmapFontDrawer
// is called, which is why callers test it first.
TBitmapFontDrawer& Drawer() {
    static TBitmapFontDrawer drawer;
    return drawer;
}

// Whether every table of a TrueType or OpenType file (its table directory: the table count at
// offset 4, then 16 bytes per table with its offset and length at 8 and 12) lies inside the
// bytes. Other kinds of font file are left to FreeType.
bool TablesInside(const std::string& bytes) {
    // Reads size bytes as a big-endian number, the byte order of these font files; the caller must
    // have checked that they exist.
    auto word = [&](size_t at, int size) {
        uint32_t value = 0;
        for (int i = 0; i < size; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
        return value;
    };
    if (bytes.size() < 12) return false;
    const uint32_t version = word(0, 4);
    if (version != 0x00010000 && version != 0x4F54544F /* OTTO */ && version != 0x74727565 /* true */)
        return true;
    // The table count must be checked against the directory's own size before any entry is read.
    // With 10 tables the directory ends at byte 12 + 160 = 172, so a shorter file is refused here.
    const size_t tables = word(4, 2);
    if (bytes.size() < 12 + 16 * tables) return false;
    for (size_t i = 0; i < tables; ++i) {
        // Both values are widened to 64 bits so that the sum of two large 32-bit numbers cannot
        // wrap round and pass the test.
        const uint64_t offset = word(12 + 16 * i + 8, 4), length = word(12 + 16 * i + 12, 4);
        if (offset + length > bytes.size()) return false;
    }
    return true;
}

// The printable codes of Latin-1: it leaves out the control codes 0 to 31 and 127 to 159, and
// keeps the space (32) and the no-break space (160).
bool Drawable(unsigned code) {
    return (code >= 32 && code < 127) || (code >= 160 && code < 256);
}

// The text's characters as Latin-1 codes: UTF-8 sequences are decoded (characters beyond
// Latin-1 become '?'), bytes that are no valid UTF-8 are taken as Latin-1 themselves.
std::vector<unsigned> Codes(const std::string& text) {
    std::vector<unsigned> codes;
    codes.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // The lead byte tells how many continuation bytes follow. Bytes 0x80 to 0xBF cannot start
        // a sequence and get 0, so the next test takes them as Latin-1, as it does ASCII and bytes
        // from 0xF8 up.
        int extra = c >= 0xF0 && c < 0xF8 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        if (c < 0x80 || extra == 0 || c >= 0xF8) {
            codes.push_back(c);
            ++i;
            continue;
        }
        // A sequence cut off by the end of the text is invalid, and the loop below then reads
        // nothing past the end.
        bool valid = i + extra < text.size();
        // Keeps the payload bits of the lead byte: 5, 4 or 3 of them for 1, 2 or 3 continuation
        // bytes. For C3 A9 this gives 3, and the loop makes it 3 * 64 + 0x29 = 233, the Latin-1
        // code of é.
        unsigned code = c & (0x3F >> extra);
        for (int k = 1; valid && k <= extra; ++k) {
            unsigned char n = static_cast<unsigned char>(text[i + k]);
            valid = (n & 0xC0) == 0x80;
            code = (code << 6) | (n & 0x3F);
        }
        if (!valid) {
            codes.push_back(c);
            // Only the lead byte is consumed, so the bytes after it are examined afresh and a
            // valid character there is not lost.
            ++i;
            continue;
        }
        codes.push_back(code < 256 ? code : '?');
        i += extra + 1;
    }
    return codes;
}

// Frees the FreeType library and face on every path out of Build.
struct TFreeType {
    FT_Library Library = nullptr;
    FT_Face Face = nullptr;
    ~TFreeType() {
        // The face goes first because closing the library also destroys its faces, which would
        // leave Face dangling.
        if (Face) FT_Done_Face(Face);
        if (Library) FT_Done_FreeType(Library);
    }
};

// The coverage of the atlas spread over a disc of the radius: each pixel takes the largest
// coverage within it.
TImage SpreadCoverage(const TImage& atlas, int radius) {
    TImage spread(atlas.Width, atlas.Height, 0xFFFFFF00);
    // The offsets within the radius, slightly widened by the extra radius in the limit so that
    // small discs look round. Radius 1 allows squares up to 2 and takes the full 3 x 3 block;
    // radius 2 allows up to 6 and drops only the four corners of the 5 x 5 block.
    std::vector<std::pair<int, int>> disc;
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx)
            if (dx * dx + dy * dy <= radius * radius + radius) disc.emplace_back(dx, dy);
    for (int y = 0; y < atlas.Height; ++y)
        for (int x = 0; x < atlas.Width; ++x) {
            const uint8_t coverage = atlas.Pixel(x, y)[3];
            if (coverage == 0) continue;
            for (const auto& [dx, dy] : disc) {
                const int sx = x + dx, sy = y + dy;
                if (sx < 0 || sy < 0 || sx >= atlas.Width || sy >= atlas.Height) continue;
                uint8_t& alpha = spread.Pixel(sx, sy)[3];
                // Taking the maximum, not the sum, makes the result independent of the scan order
                // and keeps overlapping discs from overflowing the byte.
                alpha = std::max(alpha, coverage);
            }
        }
    return spread;
}

} // namespace

TVector TextOutlineColour(const TVector& colour) {
    // The usual luminance weights for red, green and blue. Pure red gives 0.2126 and stays below
    // the 0.3 limit, so it gets no rim; pure green gives 0.7152 and gets one.
    const float luminance = 0.2126f * colour.x + 0.7152f * colour.y + 0.0722f * colour.z;
    return TVector(0, 0, 0, luminance >= 0.3f ? 0.65f * colour.w : 0);
}

void SetBitmapFontDrawer(TBitmapFontDrawer drawer) {
    Drawer() = std::move(drawer);
}

TGLWindowsBitmapFont::TGLWindowsBitmapFont() = default;
TGLWindowsBitmapFont::~TGLWindowsBitmapFont() = default;

// Keeps the old atlas and metrics in place; they are replaced by the next Build.
void TGLWindowsBitmapFont::Invalidate() {
    FBuilt = false;
}

void TGLWindowsBitmapFont::SetFontName(const std::string& name) {
    if (name == FFontName) return;
    FFontName = name;
    Invalidate();
}

void TGLWindowsBitmapFont::SetFontFolder(const std::string& folder) {
    if (folder == FFontFolder) return;
    FFontFolder = folder;
    Invalidate();
}

void TGLWindowsBitmapFont::SetSize(int points) {
    points = std::clamp(points, 1, 500);
    // An equal size is still a change while a cell height is set, since that height overrides the
    // points and has to be cleared.
    if (points == FSize && FHeight == 0) return;
    FSize = points;
    FHeight = 0;
    Invalidate();
}

void TGLWindowsBitmapFont::SetHeight(int pixels) {
    // A height of 0, which negative values also become, returns the font to its size in points.
    pixels = std::clamp(pixels, 0, 700);
    if (pixels == FHeight) return;
    FHeight = pixels;
    Invalidate();
}

void TGLWindowsBitmapFont::SetBold(bool bold) {
    if (bold == FBold) return;
    FBold = bold;
    Invalidate();
}

void TGLWindowsBitmapFont::SetOutline(bool outline) {
    if (outline == FOutline) return;
    FOutline = outline;
    Invalidate();
}

// Only the path is put together here; whether the file exists shows when Build opens it. "Courier
// New" in bold gives "LiberationMono-Bold.ttf" in the font folder.
std::string TGLWindowsBitmapFont::FontFileName() const {
    std::string name = LowerCase(FFontName);
    bool mono = name == "courier new" || name == "courrier new" || name == "courier";
    std::string family = mono ? "LiberationMono" : "LiberationSans";
    return FFontFolder + "/" + family + (FBold ? "-Bold" : "-Regular") + ".ttf";
}

// Does nothing while the font is current. FBuilt is set only at the end, so after an exception the
// next call tries again from the start.
void TGLWindowsBitmapFont::Build() {
    if (FBuilt) return;
    const std::string fileName = FontFileName();
    std::string bytes;
    {
        std::unique_ptr<std::iostream> stream = CreateFileStream(fileName);
        bytes = ReadStreamText(*stream, fileName, MaxMediaFileBytes);
    }
    // FreeType reads tables lazily, so a file cut short may open and lose glyphs later: every
    // table the file's directory lists must lie inside the file.
    if (!TablesInside(bytes)) throw EFileError("The font file \"" + fileName + "\" is cut short");
    // FreeType does not copy a memory font, so bytes must outlive the face. Being declared after
    // bytes, ft is destroyed before it.
    TFreeType ft;
    if (FT_Init_FreeType(&ft.Library))
        throw EFileError("Cannot start the font rasteriser for \"" + fileName + "\"");
    // Opens the first face in the file. Bitmap-only fonts are refused because the size is set
    // freely below, and a zero units_per_EM because the scale divides by it.
    if (FT_New_Memory_Face(ft.Library, reinterpret_cast<const FT_Byte*>(bytes.data()),
                           static_cast<FT_Long>(bytes.size()), 0, &ft.Face) ||
        !FT_IS_SCALABLE(ft.Face) || ft.Face->units_per_EM == 0)
        throw EFileError("Not a usable font file: \"" + fileName + "\"");
    FT_Face face = ft.Face;
    // Windows sizes a font's cell by its ascent plus descent; a point is 96/72 pixels.
    const double cellUnits = static_cast<double>(face->ascender) - face->descender;
    // With a cell height, the em is chosen so that ascent plus descent fill it: for 1000 units per
    // em, ascender 900, descender -300 and height 24, em is 24 * 1000 / 1200 = 20 pixels.
    // Otherwise 10 points give 13.33 pixels.
    double em = FHeight > 0 ? FHeight * face->units_per_EM / std::max(cellUnits, 1.0) : FSize * 96.0 / 72.0;
    em = std::max(em, 1.0);
    // FreeType takes the size in 64ths of a point; at 72 dots per inch a point is one pixel, so em
    // passes through as pixels.
    if (FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(em * 64)), 72, 72))
        throw EFileError("Cannot size the font \"" + fileName + "\"");
    const double scale = em / face->units_per_EM;
    FAscent = static_cast<int>(std::lround(face->ascender * scale));
    FDescent = static_cast<int>(std::lround(-face->descender * scale));
    // Ascent and descent are rounded separately and might miss the requested height by a pixel;
    // taking the descent as the remainder makes CharHeight match it, unless the ascent alone is
    // larger.
    if (FHeight > 0) FDescent = std::max(0, FHeight - FAscent);

    // Render every glyph, then shelve them into an atlas of 512 pixels' width.
    struct TRendered {
        unsigned Code;
        TBitmapGlyph Glyph;
        std::vector<uint8_t> Coverage;
    };
    std::vector<TRendered> rendered;
    for (unsigned code = 0; code < 256; ++code) {
        if (!Drawable(code)) continue;
        FT_UInt index = FT_Get_Char_Index(face, code);
        // Index 0 means that the font has no such character. Leaving the code out lets Glyph
        // substitute '?' for it, instead of drawing the font's missing-character shape.
        if (index == 0 && code != ' ') continue;
        // Light hinting keeps the fonts' own advances, which are Arial's and Courier New's.
        if (FT_Load_Glyph(face, index, FT_LOAD_TARGET_LIGHT) ||
            FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL))
            continue;
        FT_GlyphSlot slot = face->glyph;
        TRendered r;
        r.Code = code;
        r.Glyph.Width = static_cast<int>(slot->bitmap.width);
        r.Glyph.Height = static_cast<int>(slot->bitmap.rows);
        r.Glyph.Left = slot->bitmap_left;
        r.Glyph.Top = slot->bitmap_top;
        // The advance is in 64ths of a pixel; adding 32 before the shift rounds it to the nearest
        // whole pixel, so 853 becomes 13.
        r.Glyph.Advance = static_cast<int>((slot->advance.x + 32) >> 6);
        // The face's glyph slot is reused by the next load, so the coverage is copied out row by
        // row. Rows in the slot are pitch bytes apart, which may differ from the width.
        r.Coverage.resize(static_cast<size_t>(r.Glyph.Width) * r.Glyph.Height);
        for (int y = 0; y < r.Glyph.Height; ++y)
            for (int x = 0; x < r.Glyph.Width; ++x)
                r.Coverage[static_cast<size_t>(y) * r.Glyph.Width + x] =
                    slot->bitmap.buffer[y * slot->bitmap.pitch + x];
        rendered.push_back(std::move(r));
    }
    // The game draws digits, letters and punctuation (countdown, scores, messages): a font
    // without one of them (a file cut short, another kind of font) would leave blanks on the
    // screen, so it is refused.
    {
        // Only '!' to '~' are required. A missing code from the upper half of Latin-1 is accepted
        // and shown as '?'.
        std::vector<bool> present(256, false);
        for (const TRendered& r : rendered) present[r.Code] = true;
        std::string missing;
        for (unsigned code = '!'; code <= '~'; ++code)
            if (!present[code]) missing += static_cast<char>(code);
        if (!missing.empty())
            throw EFileError("The font \"" + fileName +
                             "\" cannot draw the characters the game shows: " + "no glyph for \"" +
                             missing.substr(0, 20) + (missing.size() > 20 ? "..." : "") + "\"");
    }
    // An outline spreads each glyph by its radius: the room between two glyphs keeps their
    // rims apart.
    FOutlineRadius = FOutline ? std::max(1, static_cast<int>(std::lround(em / 12))) : 0;
    // Two neighbouring rims take up to one radius each and still leave a pixel between them:
    // radius 2 gives a pad of 5. The same pad runs along the atlas edges.
    const int atlasWidth = 512, pad = 1 + 2 * FOutlineRadius;
    int x = pad, y = pad, shelf = 0;
    for (TRendered& r : rendered) {
        if (r.Glyph.Width == 0) continue;
        // Starts a new shelf when the glyph and its right-hand pad no longer fit; the shelf is as
        // high as its tallest glyph.
        if (x + r.Glyph.Width + pad > atlasWidth) {
            x = pad;
            y += shelf + pad;
            shelf = 0;
        }
        r.Glyph.AtlasX = x;
        r.Glyph.AtlasY = y;
        x += r.Glyph.Width + pad;
        shelf = std::max(shelf, r.Glyph.Height);
    }
    // The height is the smallest power of two that holds the last shelf and its pad: 130 rows
    // needed give 256.
    int atlasHeight = 1;
    while (atlasHeight < y + shelf + pad) atlasHeight *= 2;
    FAtlas = TImage(atlasWidth, atlasHeight, 0xFFFFFF00);
    FGlyphs.assign(256, TBitmapGlyph());
    FHasGlyph.assign(256, false);
    for (const TRendered& r : rendered) {
        for (int gy = 0; gy < r.Glyph.Height; ++gy)
            for (int gx = 0; gx < r.Glyph.Width; ++gx)
                FAtlas.Pixel(r.Glyph.AtlasX + gx, r.Glyph.AtlasY + gy)[3] =
                    r.Coverage[static_cast<size_t>(gy) * r.Glyph.Width + gx];
        FGlyphs[r.Code] = r.Glyph;
        FHasGlyph[r.Code] = true;
    }
    FOutlineAtlas = FOutlineRadius > 0 ? SpreadCoverage(FAtlas, FOutlineRadius) : TImage();
    // Reached only when every step above has succeeded; the new revision lets a holder of the old
    // atlas notice the change.
    FBuilt = true;
    ++FRevision;
}

// Does not build, so callers run Build first. Before that the tables are empty and the result is
// null; afterwards '?' is present, because Build refuses a font without it.
const TBitmapGlyph* TGLWindowsBitmapFont::Glyph(unsigned code) const {
    if (code < FHasGlyph.size() && FHasGlyph[code]) return &FGlyphs[code];
    if (FHasGlyph.size() > '?' && FHasGlyph['?']) return &FGlyphs['?'];
    return nullptr;
}

int TGLWindowsBitmapFont::TextWidth(const std::string& text) {
    Build();
    int width = 0;
    for (unsigned code : Codes(text))
        if (const TBitmapGlyph* g = Glyph(code)) width += g->Advance;
    return width;
}

int TGLWindowsBitmapFont::CharHeight() {
    Build();
    return FAscent + FDescent;
}

int TGLWindowsBitmapFont::Ascent() {
    Build();
    return FAscent;
}

const TImage& TGLWindowsBitmapFont::Atlas() {
    Build();
    return FAtlas;
}

const TImage& TGLWindowsBitmapFont::OutlineAtlas() {
    Build();
    return FOutlineAtlas;
}

int TGLWindowsBitmapFont::OutlineRadius() {
    Build();
    return FOutlineRadius;
}

std::vector<TGlyphQuad> TGLWindowsBitmapFont::Layout(float x, float y, const std::string& text) {
    std::vector<TGlyphQuad> quads;
    AppendLayout(x, y, text, quads);
    return quads;
}

void TGLWindowsBitmapFont::AppendLayout(float x, float y, const std::string& text,
                                        std::vector<TGlyphQuad>& quads) {
    Build();
    // The base line and the starting pen are rounded to whole pixels, and advances are whole too,
    // so glyph pixels fall exactly on buffer pixels when x and y count those.
    const float baseLine = std::round(y) + FAscent;
    float pen = std::round(x);
    const float w = static_cast<float>(FAtlas.Width), h = static_cast<float>(FAtlas.Height);
    for (unsigned code : Codes(text)) {
        const TBitmapGlyph* g = Glyph(code);
        if (!g) continue;
        // Blanks such as the space have no bitmap: they add no quad but still move the pen.
        if (g->Width > 0 && g->Height > 0) {
            // Top counts upwards from the base line while y runs downwards, hence the subtraction:
            // with the base line at 28 and Top 14 the quad starts at y = 14.
            float x1 = pen + g->Left, y1 = baseLine - g->Top;
            quads.push_back({x1, y1, x1 + g->Width, y1 + g->Height, g->AtlasX / w, g->AtlasY / h,
                             (g->AtlasX + g->Width) / w, (g->AtlasY + g->Height) / h});
        }
        pen += g->Advance;
    }
}

// The quads carry coordinates into the atlas they were laid out with, so they must be drawn before
// a setter changes the font. Without a drawer or quads nothing happens.
void TGLWindowsBitmapFont::DrawQuads(int bufferWidth, int bufferHeight, const std::vector<TGlyphQuad>& quads,
                                     const TVector& colour) {
    if (Drawer() && !quads.empty()) Drawer()(*this, bufferWidth, bufferHeight, quads, colour);
}

void TGLWindowsBitmapFont::TextOut(int bufferWidth, int bufferHeight, float x, float y,
                                   const std::string& text, const TVector& colour) {
    // The layout runs even when no drawer is installed, so a font file that cannot be used raises
    // its error here either way.
    std::vector<TGlyphQuad> quads = Layout(x, y, text);
    if (Drawer() && !quads.empty()) Drawer()(*this, bufferWidth, bufferHeight, quads, colour);
}

void TGLWindowsBitmapFont::TextOut(int bufferWidth, int bufferHeight, float x, float y,
                                   const std::string& text, int color) {
    TextOut(bufferWidth, bufferHeight, x, y, text, ColorFromWin(color, 1));
}
