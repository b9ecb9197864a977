// The renderer's uploaded textures follow the textures themselves, not their addresses: a
// material removed and another made (perhaps at the same address) never shows the old
// picture, and the old GL texture is freed.
#include "GLContextTest.h"

#include "engine/gl/GLMaterial.h"
#include "engine/scene/MaterialLibrary.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

class TextureCacheTest : public TGLContextTest {};

// The texture's first pixel as uploaded, 0xRRGGBBAA.
uint32_t FirstTexel(GLuint texture) {
    std::vector<uint8_t> pixels(4 * 4 * 4);
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return uint32_t(pixels[0]) << 24 | uint32_t(pixels[1]) << 16 | uint32_t(pixels[2]) << 8 | pixels[3];
}

TEST_F(TextureCacheTest, ARemovedMaterialsTextureIsFreedAndNeverShownForAnother) {
    TGLMaterialState state;
    TGLMaterialLibrary library;
    // The same name and picture size every time, one revision each: only the colour differs.
    const uint32_t colours[] = {0xFF0000FF, 0x00FF00FF, 0x0000FFFF, 0xFFFF00FF};
    for (uint32_t colour : colours) {
        SCOPED_TRACE(colour);
        TGLLibMaterial& material = library.Add("Sprite");
        material.Texture.MinFilter = TGLMinFilter::miLinear;
        material.Texture.SetImage(TImage(4, 4, colour));
        const GLuint name = state.TextureName(material.Texture);
        ASSERT_NE(name, 0u);
        EXPECT_EQ(FirstTexel(name), colour);
        EXPECT_EQ(state.TextureName(material.Texture), name) << "uploaded once";
        ASSERT_TRUE(library.Remove("Sprite"));
        state.ReleaseDeadTextures();
        EXPECT_FALSE(glIsTexture(name)) << "the removed material's texture is freed";
    }
}

TEST_F(TextureCacheTest, TexturesStillAliveKeepTheirPictures) {
    TGLMaterialState state;
    TGLMaterialLibrary library;
    TGLLibMaterial& kept = library.Add("Kept");
    kept.Texture.MinFilter = TGLMinFilter::miLinear;
    kept.Texture.SetImage(TImage(4, 4, 0x102030FF));
    const GLuint name = state.TextureName(kept.Texture);
    library.Add("Gone").Texture.SetImage(TImage(4, 4, 0xFFFFFFFF));
    state.TextureName(library.LibMaterialByName("Gone")->Texture);
    library.Remove("Gone");
    state.ReleaseDeadTextures();
    EXPECT_EQ(state.TextureName(kept.Texture), name);
    EXPECT_TRUE(glIsTexture(name));
    EXPECT_EQ(FirstTexel(name), 0x102030FFu);
}

} // namespace
