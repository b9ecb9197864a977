#include "engine/gl/GLBitmapFont.h"

#include "engine/canvas/BitmapFont.h"
#include "engine/gl/GLDeferredDeletes.h"

#include <epoxy/gl.h>

#include <vector>

namespace {

struct TFontTexture : TGLWindowsBitmapFont::TRenderCache {
    GLuint Name = 0;
    unsigned Revision = 0;
    ~TFontTexture() override { DeferTextureDelete(Name); }
};

GLuint FontTexture(TGLWindowsBitmapFont& font) {
    const TImage& atlas = font.Atlas();
    auto* cache = dynamic_cast<TFontTexture*>(font.RenderCache.get());
    if (cache && cache->Revision == font.AtlasRevision()) return cache->Name;
    font.RenderCache = std::make_unique<TFontTexture>();
    cache = static_cast<TFontTexture*>(font.RenderCache.get());
    cache->Revision = font.AtlasRevision();
    std::vector<uint8_t> alpha(static_cast<size_t>(atlas.Width) * atlas.Height);
    for (size_t i = 0; i < alpha.size(); ++i) alpha[i] = atlas.Pixels[i * 4 + 3];
    glGenTextures(1, &cache->Name);
    glBindTexture(GL_TEXTURE_2D, cache->Name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Row 0 of the atlas goes first, so t = 0 is its top row, as the layout expects.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA8, atlas.Width, atlas.Height, 0, GL_ALPHA, GL_UNSIGNED_BYTE,
                 alpha.data());
    // Glyphs sit on whole pixels: no filtering blurs them.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return cache->Name;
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
    glBindTexture(GL_TEXTURE_2D, FontTexture(font));
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    glLoadIdentity();
    glColor4f(colour.x, colour.y, colour.z, colour.w);
    glBegin(GL_QUADS);
    for (const TGlyphQuad& q : quads) {
        glTexCoord2f(q.S1, q.T1), glVertex2f(q.X1, q.Y1);
        glTexCoord2f(q.S1, q.T2), glVertex2f(q.X1, q.Y2);
        glTexCoord2f(q.S2, q.T2), glVertex2f(q.X2, q.Y2);
        glTexCoord2f(q.S2, q.T1), glVertex2f(q.X2, q.Y1);
    }
    glEnd();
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
