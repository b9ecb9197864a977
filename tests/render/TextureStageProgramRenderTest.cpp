// The programs that stand in for the fixed-function texture stages: for each stage set-up
// they cover, a tilted, fogged and blended quad drawn through the program looks like the one
// the fixed path draws, to a step of the last bit; set-ups they do not cover are declined and
// left to the fixed path.
#include "GLContextTest.h"

#include "engine/gl/GLOffscreen.h"
#include "engine/gl/MemoryViewer.h"
#include "engine/gl/TextureStagePrograms.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

// Each case puts the fixed-function texture units into one state, and Draw then renders the same
// tilted quad offscreen, by the fixed path or through the program TTextureStagePrograms provides
// for that state. Where a program is expected, the two pictures are compared value by value; where
// a refusal is expected, Draw has to return false and leave no program bound. Everything goes
// through the state of the current GL context, so the order matters: ResetStages, the case's
// set-up, then Draw. Within a set-up Unit comes first, because the calls after it act on the
// active unit.
constexpr int Size = 96;

// A texture of 16 x 16 texels in a pattern of its own per seed.
GLuint MakeTexture(GLint internal, GLenum format, int channels, int seed) {
    std::vector<unsigned char> texels(16 * 16 * channels);
    // The factor c + 3 makes the channels change at different rates, so that swapped channels
    // show. With seed 1 the first texel is 53 * 3 = 159, 124 * 4 % 256 = 240, 195 * 5 % 256 = 207.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            for (int c = 0; c < channels; ++c)
                texels[(y * 16 + x) * channels + c] =
                    static_cast<unsigned char>((x * 37 + y * 11 + c * 71 + seed * 53) * (c + 3) % 256);
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, internal, 16, 16, 0, format, GL_UNSIGNED_BYTE, texels.data());
    // The minifying filter below reads mipmaps; without the full chain of levels the texture would
    // be incomplete and its unit would act as if switched off.
    glGenerateMipmap(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    return name;
}

// Sets the active unit to a combine of two arguments. The operands are written on every call
// because ResetStages restores only the environment mode: the GL_SRC_ALPHA that one case passes
// for rgbOperand1 would otherwise carry over. GL_REPLACE reads argument 0 alone, so its second
// source has no effect.
void Combine(GLenum rgbFunction, GLenum rgb0, GLenum rgb1, GLenum alphaFunction, GLenum alpha0, GLenum alpha1,
             GLenum rgbOperand1 = GL_SRC_COLOR) {
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, rgbFunction);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, alphaFunction);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, rgb0);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, rgb1);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, alpha0);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_ALPHA, alpha1);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, rgbOperand1);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_ALPHA, GL_SRC_ALPHA);
}

void Unit(int unit, GLuint texture) {
    glActiveTexture(GL_TEXTURE0 + unit);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
}

// Makes s = scale * x and t = scale * y from the untransformed vertex, in place of the coordinates
// Draw sends. With 0.5 the corner (3, 14) gets (1.5, 7) instead of (1.2, 4.2).
void ObjectLinear(float scale) {
    const float s[4] = {scale, 0, 0, 0}, t[4] = {0, scale, 0, 0};
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
    glTexGenfv(GL_S, GL_OBJECT_PLANE, s);
    glTexGenfv(GL_T, GL_OBJECT_PLANE, t);
    glEnable(GL_TEXTURE_GEN_S);
    glEnable(GL_TEXTURE_GEN_T);
}

// The fog factor is (14 - distance) / 10, clamped to 0..1: clear up to 4, half fogged at 9, all
// fog colour from 14 on. The quad's depth runs from 2 to about 15.5, so it crosses all three
// ranges.
void LinearFog() {
    const float colour[4] = {0.7f, 0.75f, 0.9f, 1};
    glEnable(GL_FOG);
    glFogi(GL_FOG_MODE, GL_LINEAR);
    glFogf(GL_FOG_START, 4);
    glFogf(GL_FOG_END, 14);
    glFogfv(GL_FOG_COLOR, colour);
}

void ResetStages() {
    // Counting down leaves unit 0 active at the end. Generation modes, combine sources, fog and
    // blend parameters are not restored, so a case that enables one of these must set what it
    // depends on.
    for (int u = 3; u >= 0; --u) {
        glActiveTexture(GL_TEXTURE0 + u);
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_TEXTURE_GEN_S);
        glDisable(GL_TEXTURE_GEN_T);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        glMatrixMode(GL_TEXTURE);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    glDisable(GL_FOG);
    glDisable(GL_LIGHTING);
    glDisable(GL_BLEND);
    glColor4f(1, 1, 1, 1);
}

class TextureStageProgramRenderTest : public TGLContextTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(HasFramebufferObjects());
        colour = CreateTargetTexture(Size, Size);
        glGenRenderbuffers(1, &depth);
        glBindRenderbuffer(GL_RENDERBUFFER, depth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, Size, Size);
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
        ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
        rgb = MakeTexture(GL_RGB8, GL_RGB, 3, 1);
        rgba = MakeTexture(GL_RGBA8, GL_RGBA, 4, 2);
        luminance = MakeTexture(GL_LUMINANCE8, GL_LUMINANCE, 1, 3);
        luminanceAlpha = MakeTexture(GL_LUMINANCE8_ALPHA8, GL_LUMINANCE_ALPHA, 2, 4);
        intensity = MakeTexture(GL_INTENSITY8, GL_LUMINANCE, 1, 5);
        ResetStages();
    }
    void TearDown() override {
        ResetStages();
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteRenderbuffers(1, &depth);
        GLuint textures[] = {colour, rgb, rgba, luminance, luminanceAlpha, intensity};
        glDeleteTextures(6, textures);
    }

    // A quad leaning away from the eye, from 2 to 16 units deep, over a grey background,
    // through the program when asked (false if it declined).
    bool Draw(int units, bool programmed, TImage& image) {
        glViewport(0, 0, Size, Size);
        glClearColor(0.3f, 0.2f, 0.1f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glFrustum(-1, 1, -1, 1, 1, 40);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glTranslatef(0, -1, -2);
        glRotatef(-75, 1, 0, 0);
        // Asked for once the stages and matrices are set, and before glBegin, since the program
        // may not change between glBegin and glEnd. A refusal returns at once, with nothing drawn
        // and image untouched.
        const bool used = programmed && programs.Use(units);
        if (programmed && !used) return false;
        glBegin(GL_QUADS);
        const float corners[4][2] = {{-3, 0}, {3, 0}, {3, 14}, {-3, 14}};
        for (const auto& c : corners) {
            for (int u = 0; u < units; ++u) glMultiTexCoord2f(GL_TEXTURE0 + u, c[0] * 0.4f, c[1] * 0.3f);
            glVertex3f(c[0], c[1], 0);
        }
        glEnd();
        if (used) programs.Release();
        image = ReadFramebufferImage(Size, Size);
        return true;
    }

public: // the cases' set-ups bind the textures
    GLuint framebuffer = 0, colour = 0, depth = 0;
    GLuint rgb = 0, rgba = 0, luminance = 0, luminanceAlpha = 0, intensity = 0;
    TTextureStagePrograms programs;
};

// units counts from unit 0 to the last one used, including any switched off between: with units 0
// and 2 on, it is 3.
struct TStageCase {
    const char* name;
    int units;
    std::function<void(TextureStageProgramRenderTest&)> setUp;
};

TEST_F(TextureStageProgramRenderTest, AProgramDrawsWhatTheFixedStagesDraw) {
    using T = TextureStageProgramRenderTest;
    const TStageCase cases[] = {
        {"the desert's ground: replace, two details by combine, one generated, one scaled, fog", 3,
         [](T& t) {
             Unit(0, t.rgb);
             Combine(GL_REPLACE, GL_TEXTURE, GL_TEXTURE, GL_REPLACE, GL_TEXTURE, GL_TEXTURE);
             Unit(1, t.luminance);
             Combine(GL_MODULATE, GL_TEXTURE, GL_PREVIOUS, GL_MODULATE, GL_TEXTURE, GL_PREVIOUS);
             // The texture matrix belongs to the active unit, here 1: the corner's (1.2, 4.2)
             // becomes (4.8, 16.8) there alone.
             glMatrixMode(GL_TEXTURE);
             glScalef(4, 4, 1);
             glMatrixMode(GL_MODELVIEW);
             Unit(2, t.luminance);
             Combine(GL_MODULATE, GL_PREVIOUS, GL_TEXTURE, GL_MODULATE, GL_PREVIOUS, GL_TEXTURE);
             ObjectLinear(0.5f);
             LinearFog();
         }},
        {"modulate an RGBA texture by a translucent colour, blended", 1,
         [](T& t) {
             glColor4f(0.5f, 0.8f, 1, 0.7f);
             Unit(0, t.rgba);
             glEnable(GL_BLEND);
             glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
         }},
        {"replace by luminance keeps the colour's alpha; intensity modulates it", 2,
         [](T& t) {
             glColor4f(0.9f, 0.6f, 0.3f, 0.5f);
             Unit(0, t.luminance);
             // A luminance texture has no alpha, so replacing keeps the incoming 0.5. Unit 1 still
             // modulates, as ResetStages left it, and multiplies colour and alpha by the
             // intensity, so the quad blends by 0.5 times it.
             glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
             Unit(1, t.intensity);
             glEnable(GL_BLEND);
             glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
         }},
        {"combine by another unit's alpha and the primary colour, a unit switched off between", 3,
         [](T& t) {
             glColor4f(0.4f, 0.9f, 0.7f, 0.8f);
             Unit(0, t.luminanceAlpha);
             glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
             Unit(2, t.rgba);
             // Colour is the primary colour times the alpha of unit 0's texture, read directly
             // rather than through the previous stage. Alpha is this texture's alpha times the
             // previous result, which unit 1, being off, passes on from unit 0.
             Combine(GL_MODULATE, GL_PRIMARY_COLOR, GL_TEXTURE0, GL_MODULATE, GL_TEXTURE, GL_PREVIOUS,
                     GL_SRC_ALPHA);
             ObjectLinear(0.3f);
             glEnable(GL_BLEND);
             glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
             LinearFog();
         }},
    };
    for (const TStageCase& c : cases) {
        SCOPED_TRACE(c.name);
        ResetStages();
        c.setUp(*this);
        TImage fixed, programmed;
        ASSERT_TRUE(Draw(c.units, false, fixed));
        ASSERT_TRUE(Draw(c.units, true, programmed)) << "the program declined";
        int worst = 0, off = 0;
        for (size_t i = 0; i < fixed.Pixels.size(); ++i) {
            const int d = std::abs(fixed.Pixels[i] - programmed.Pixels[i]);
            worst = std::max(worst, d);
            off += d > 0;
        }
        EXPECT_LE(worst, 2) << off << " values off";
        // The quad covers much of the view and changes across it (not one flat colour).
        int distinct = 0;
        // Compares each pixel's first channel with that of the pixel before. More than 96 * 96 / 8
        // = 1152 changes are needed: two flat pictures would agree perfectly and prove nothing.
        for (size_t i = 4; i < fixed.Pixels.size(); i += 4)
            distinct += fixed.Pixels[i] != fixed.Pixels[i - 4];
        EXPECT_GT(distinct, Size * Size / 8);
    }
}

TEST_F(TextureStageProgramRenderTest, SetUpsOutsideThePrograms_AreLeftToTheFixedPath) {
    using T = TextureStageProgramRenderTest;
    const TStageCase cases[] = {
        {"lighting", 1,
         [](T& t) {
             Unit(0, t.rgb);
             glEnable(GL_LIGHTING);
         }},
        {"eye-linear coordinates", 1,
         [](T& t) {
             Unit(0, t.rgb);
             glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
             glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
             glEnable(GL_TEXTURE_GEN_S);
             glEnable(GL_TEXTURE_GEN_T);
         }},
        {"decal", 1,
         [](T& t) {
             Unit(0, t.rgba);
             glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
         }},
        {"combine by addition", 1,
         [](T& t) {
             Unit(0, t.rgb);
             Combine(GL_ADD, GL_TEXTURE, GL_PREVIOUS, GL_REPLACE, GL_TEXTURE, GL_TEXTURE);
         }},
        {"exponential fog", 1,
         [](T& t) {
             Unit(0, t.rgb);
             glEnable(GL_FOG);
             glFogi(GL_FOG_MODE, GL_EXP);
         }},
        {"a projective texture matrix", 1,
         [](T& t) {
             Unit(0, t.rgb);
             // The matrix is stored column by column, so 0.5 lands in the bottom row and q = 1 +
             // 0.5 * s: at s = 1.2 the coordinates are divided by 1.6.
             const float m[16] = {1, 0, 0, 0.5f, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
             glMatrixMode(GL_TEXTURE);
             glLoadMatrixf(m);
             glMatrixMode(GL_MODELVIEW);
         }},
        {"a unit without a texture bound", 1,
         [](T&) {
             glActiveTexture(GL_TEXTURE0);
             glEnable(GL_TEXTURE_2D);
         }},
    };
    for (const TStageCase& c : cases) {
        SCOPED_TRACE(c.name);
        ResetStages();
        c.setUp(*this);
        TImage image;
        EXPECT_FALSE(Draw(c.units, true, image));
        // A refusal must leave the fixed path in charge. Starting from -1 keeps a query that wrote
        // nothing from passing as 0.
        GLint program = -1;
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        EXPECT_EQ(program, 0);
    }
    ResetStages();
    // The set-up is now one plain modulated texture with none of the features refused above, so
    // the refusal comes from the flag.
    programs.Enabled = false;
    Unit(0, rgb);
    TImage image;
    EXPECT_FALSE(Draw(1, true, image)) << "turned off";
}

} // namespace
