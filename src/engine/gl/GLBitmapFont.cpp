/*
 * Draws laid-out glyph quads with fixed-function OpenGL in buffer pixels. FontTexture keeps a
 * font's alpha textures in the font's own RenderCache and rebuilds them when the atlas revision
 * changes. DrawText sets up the state, draws the rims if there are any, then the glyphs. Textures
 * of a dropped cache go through the deferred deletes, which DrawText runs first, at a point where
 * a context has to be current anyway.
 */
#include "engine/gl/GLBitmapFont.h"

#include "engine/canvas/BitmapFont.h"
#include "engine/gl/GLDeferredDeletes.h"

#include <epoxy/gl.h>

#include <vector>

namespace {

// The font's glyph coverage and, for an outlined font, its rim's, as alpha textures.
struct TFontTexture : TGLWindowsBitmapFont::TRenderCache {
    GLuint Name = 0, Outline = 0;
    unsigned Revision = 0;
    ~TFontTexture() override {
        DeferTextureDelete(Name);
        DeferTextureDelete(Outline);
    }
};

GLuint AlphaTexture(const TImage& picture) {
    std::vector<uint8_t> alpha(static_cast<size_t>(picture.Width) * picture.Height);
    for (size_t i = 0; i < alpha.size(); ++i) alpha[i] = picture.Pixels[i * 4 + 3];
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    // Rows are packed bytes: with GL's default alignment of 4, a picture 5 wide would be read in
    // steps of 8 bytes and come out skewed.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Row 0 of the atlas goes first, so t = 0 is its top row, as the layout expects.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA8, picture.Width, picture.Height, 0, GL_ALPHA, GL_UNSIGNED_BYTE,
                 alpha.data());
    // Glyphs sit on whole pixels: no filtering blurs them.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return name;
}

// An empty cache or one of another type fails the cast and is replaced like an outdated one;
// replacing runs the old destructor, which hands over its textures for deletion. Outline stays 0
// without an outline radius, and DrawText tests for that.
TFontTexture& FontTexture(TGLWindowsBitmapFont& font) {
    const TImage& atlas = font.Atlas();
    auto* cache = dynamic_cast<TFontTexture*>(font.RenderCache.get());
    if (cache && cache->Revision == font.AtlasRevision()) return *cache;
    font.RenderCache = std::make_unique<TFontTexture>();
    cache = static_cast<TFontTexture*>(font.RenderCache.get());
    cache->Revision = font.AtlasRevision();
    cache->Name = AlphaTexture(atlas);
    if (font.OutlineRadius() > 0) cache->Outline = AlphaTexture(font.OutlineAtlas());
    return *cache;
}

// The quads in one go, each grown by grow pixels (and as many atlas texels) on every side.
void DrawGlyphQuads(const std::vector<TGlyphQuad>& quads, float grow, float texelS, float texelT) {
    // Pixels and texels grow by the same number, so the glyph keeps its scale: grow 2 in a 256
    // wide atlas widens S by 2 / 256 on each side. The atlas needs that much room round a glyph,
    // or its neighbour shows.
    const float gs = grow * texelS, gt = grow * texelT;
    glBegin(GL_QUADS);
    for (const TGlyphQuad& q : quads) {
        const float x1 = q.X1 - grow, y1 = q.Y1 - grow, x2 = q.X2 + grow, y2 = q.Y2 + grow;
        const float s1 = q.S1 - gs, t1 = q.T1 - gt, s2 = q.S2 + gs, t2 = q.T2 + gt;
        glTexCoord2f(s1, t1), glVertex2f(x1, y1);
        glTexCoord2f(s1, t2), glVertex2f(x1, y2);
        glTexCoord2f(s2, t2), glVertex2f(x2, y2);
        glTexCoord2f(s2, t1), glVertex2f(x2, y1);
    }
    glEnd();
}

void DrawText(TGLWindowsBitmapFont& font, int width, int height, const std::vector<TGlyphQuad>& quads,
              const TVector& colour) {
    DeleteDeferredGLObjects();
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, width, height, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glViewport(0, 0, width, height);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_FOG);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
    glActiveTexture(GL_TEXTURE0);
    glEnable(GL_TEXTURE_2D);
    // Fetched before the binds below, since building a texture binds it to the active unit.
    const TFontTexture& texture = FontTexture(font);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    glLoadIdentity();
    // The rims of the whole run first, so that no glyph's rim darkens its neighbour.
    const TVector rim = TextOutlineColour(colour);
    if (texture.Outline && rim.w > 0) {
        const TImage& atlas = font.Atlas();
        glBindTexture(GL_TEXTURE_2D, texture.Outline);
        glColor4f(rim.x, rim.y, rim.z, rim.w);
        DrawGlyphQuads(quads, static_cast<float>(font.OutlineRadius()),
                       1.0f / static_cast<float>(atlas.Width), 1.0f / static_cast<float>(atlas.Height));
    }
    glBindTexture(GL_TEXTURE_2D, texture.Name);
    glColor4f(colour.x, colour.y, colour.z, colour.w);
    DrawGlyphQuads(quads, 0, 0, 0);
    // Still the texture matrix here. The stacks are popped by hand, each in its own mode, because
    // glPopAttrib does not restore matrices.
    glPopMatrix();
    glBindTexture(GL_TEXTURE_2D, 0);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glPopAttrib();
}

} // namespace

void InstallGLBitmapFontDrawer() {
    SetBitmapFontDrawer(DrawText);
}
