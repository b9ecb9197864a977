/*
 * Turns materials into fixed-function OpenGL state and keeps one uploaded GL texture for each
 * engine texture, found by its serial number. Apply sets colours, lighting, blending and culling
 * first, then binds up to three texture units and, if the material names a shader, sets their
 * combiners. The number of units used is remembered so that Release can reset them after drawing.
 * Apply relies on the defaults Release leaves behind, so the two must be paired, and a current
 * context is needed throughout.
 */
#include "engine/gl/GLMaterial.h"

#include "engine/base/Errors.h"

#include <epoxy/gl.h>

#include <sched.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

// The return after the switch covers a value outside the enumeration, which then filters linearly
// without mipmaps.
GLint MinFilter(TGLMinFilter f) {
    switch (f) {
    case TGLMinFilter::miNearest:
        return GL_NEAREST;
    case TGLMinFilter::miLinear:
        return GL_LINEAR;
    case TGLMinFilter::miNearestMipmapNearest:
        return GL_NEAREST_MIPMAP_NEAREST;
    case TGLMinFilter::miLinearMipmapNearest:
        return GL_LINEAR_MIPMAP_NEAREST;
    case TGLMinFilter::miNearestMipmapLinear:
        return GL_NEAREST_MIPMAP_LINEAR;
    case TGLMinFilter::miLinearMipmapLinear:
        return GL_LINEAR_MIPMAP_LINEAR;
    }
    return GL_LINEAR;
}

GLint EnvMode(TGLTextureMode m) {
    switch (m) {
    case TGLTextureMode::tmDecal:
        return GL_DECAL;
    case TGLTextureMode::tmModulate:
        return GL_MODULATE;
    case TGLTextureMode::tmBlend:
        return GL_BLEND;
    case TGLTextureMode::tmReplace:
        return GL_REPLACE;
    }
    return GL_MODULATE;
}

// Formats for the uploaded channel count (TGLTexture::UploadPixels).
void UploadFormats(TGLTextureFormat format, int channels, GLint& internal, GLenum& external) {
    switch (channels) {
    case 1:
        if (format == TGLTextureFormat::tfAlpha) {
            internal = GL_ALPHA8;
            external = GL_ALPHA;
        } else if (format == TGLTextureFormat::tfIntensity) {
            // GL has no external intensity format, so the single channel is sent as luminance and
            // GL copies it into intensity, where it acts as both colour and alpha.
            internal = GL_INTENSITY8;
            external = GL_LUMINANCE;
        } else {
            internal = GL_LUMINANCE8;
            external = GL_LUMINANCE;
        }
        return;
    case 2:
        internal = GL_LUMINANCE8_ALPHA8;
        external = GL_LUMINANCE_ALPHA;
        return;
    case 3:
        internal = GL_RGB8;
        external = GL_RGB;
        return;
    default:
        internal = GL_RGBA8;
        external = GL_RGBA;
        return;
    }
}

// Either condition guarantees glGenerateMipmap; otherwise TextureName uses the older
// GL_GENERATE_MIPMAP texture parameter.
bool HasGenerateMipmap() {
    return epoxy_gl_version() >= 30 || epoxy_has_gl_extension("GL_ARB_framebuffer_object");
}

// Mesa's software rasterizers filter anisotropically at a cost out of all proportion (the
// desert's three-texture terrain drops from 24 to under 1 frame per second at 800 x 600), so
// materials asking for anisotropy get plain filtering there (see SoftwareMinFilter); GPUs
// get their maximum.
bool IsSoftwareRasterizer() {
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    if (!renderer) return false;
    const std::string name(renderer);
    return name.find("llvmpipe") != std::string::npos || name.find("softpipe") != std::string::npos ||
           name.find("swrast") != std::string::npos;
}

// The minifying filter a software rasterizer uses for a texture that asks for anisotropy:
// within the nearest mipmap level instead of between two. Those textures cover the ground
// from the eye to the horizon, and blending two levels costs the desert's terrain a tenth of
// its frame time under llvmpipe; its luminance detail textures look the same either way.
GLint SoftwareMinFilter(GLint filter) {
    if (filter == GL_LINEAR_MIPMAP_LINEAR) return GL_LINEAR_MIPMAP_NEAREST;
    if (filter == GL_NEAREST_MIPMAP_LINEAR) return GL_NEAREST_MIPMAP_NEAREST;
    return filter;
}

// A number in LP_NUM_THREADS wins and is clamped: "0" gives 1 and "32" gives 16. Text such as
// "8x", a negative number or an empty value is ignored, and the affinity mask of the process is
// counted instead.
int SoftwareRasterizerThreads() {
    if (const char* text = std::getenv("LP_NUM_THREADS")) {
        char* end = nullptr;
        const long n = std::strtol(text, &end, 10);
        if (end != text && *end == 0 && n >= 0) return static_cast<int>(std::clamp(n, 1L, 16L));
    }
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::clamp(CPU_COUNT(&set), 1, 16);
    // Reached when the affinity call fails; hardware_concurrency may return 0 for unknown, which
    // the clamp raises to 1.
    return std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, 16);
}

} // namespace

// Reads the renderer name and extensions, so a context must be current already. On a software
// rasterizer FMaxAnisotropy stays 1, which keeps TextureName from setting anisotropy at all.
TGLMaterialState::TGLMaterialState()
    : RasterizerThreads(SoftwareRasterizerThreads()), FSoftwareRasterizer(IsSoftwareRasterizer()) {
    if (epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic") && !FSoftwareRasterizer)
        glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &FMaxAnisotropy);
}

TGLMaterialState::~TGLMaterialState() {
    Clear();
}

void TGLMaterialState::Clear() {
    for (auto& [texture, entry] : FTextures)
        if (entry.Name) glDeleteTextures(1, &entry.Name);
    FTextures.clear();
    FStagePrograms.Clear();
}

// The map holds serials and not pointers, so a destroyed texture is detected by asking whether its
// serial still exists, without touching the dead object.
void TGLMaterialState::ReleaseDeadTextures() {
    for (auto it = FTextures.begin(); it != FTextures.end();) {
        if (TGLTexture::Exists(it->first)) {
            ++it;
            continue;
        }
        if (it->second.Name) glDeleteTextures(1, &it->second.Name);
        it = FTextures.erase(it);
    }
}

// Looks up the entry by serial, drops it if the picture's revision or file name has changed, and
// otherwise returns the stored result. A failure is stored too, so an unreadable picture is not
// read and reported again for every draw; only a changed picture leads to another try. An upload
// ends with texture 0 bound on the active unit, so the caller must bind the returned name itself.
GLuint TGLMaterialState::TextureName(TGLTexture& texture) {
    TEntry& entry = FTextures[texture.Serial()];
    // A new picture is uploaded again.
    if ((entry.Name || entry.Failed) &&
        (entry.Revision != texture.ImageRevision() || entry.FileName != texture.PictureFileName())) {
        if (entry.Name) glDeleteTextures(1, &entry.Name);
        entry = TEntry{};
    }
    if (entry.Name || entry.Failed) return entry.Name;
    // Recorded before the picture is read, so that a failed entry also knows which picture it
    // failed on.
    entry.Revision = texture.ImageRevision();
    entry.FileName = texture.PictureFileName();
    int channels = 4;
    std::vector<uint8_t> pixels;
    int width = 0, height = 0;
    try {
        pixels = texture.UploadPixels(channels);
        // Asked for after UploadPixels; without an image the sizes stay 0 and the entry is marked
        // failed below.
        const TImage* image = texture.Image();
        if (image) {
            width = image->Width;
            height = image->Height;
        }
    } catch (const std::exception& e) {
        entry.Failed = true;
        if (OnTextureError)
            OnTextureError(e.what());
        else
            std::fprintf(stderr, "error: %s\n", e.what());
        return 0;
    }
    if (pixels.empty() || width <= 0 || height <= 0) {
        entry.Failed = true;
        return 0;
    }
    // Pictures come top row first; texture coordinate t = 0 is the picture's bottom.
    size_t row = static_cast<size_t>(width) * channels;
    // Rows are copied in reverse order: with a height of 4, output row 0 comes from picture row 3
    // and output row 3 from picture row 0.
    std::vector<uint8_t> flipped(pixels.size());
    for (int y = 0; y < height; ++y)
        std::copy_n(&pixels[static_cast<size_t>(height - 1 - y) * row], row,
                    &flipped[static_cast<size_t>(y) * row]);

    GLint internal;
    GLenum external;
    UploadFormats(texture.TextureFormat, channels, internal, external);
    glGenTextures(1, &entry.Name);
    glBindTexture(GL_TEXTURE_2D, entry.Name);
    // Rows are packed without padding. Under GL's default alignment of 4, an RGB picture 3 pixels
    // wide would be read as 12 bytes a row instead of its 9.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    bool mip = texture.Mipmapped();
    bool generate = mip && HasGenerateMipmap();
    // Has to be set before glTexImage2D, because the driver builds the smaller levels when level 0
    // is specified; glGenerateMipmap works from a finished level 0 and so comes after it.
    if (mip && !generate) glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE);
    glTexImage2D(GL_TEXTURE_2D, 0, internal, width, height, 0, external, GL_UNSIGNED_BYTE, flipped.data());
    if (generate) glGenerateMipmap(GL_TEXTURE_2D);
    const bool anisotropic = texture.FilteringQuality == TGLTextureFilteringQuality::tfAnisotropic;
    GLint minFilter = MinFilter(texture.MinFilter);
    if (anisotropic && FSoftwareRasterizer) minFilter = SoftwareMinFilter(minFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER,
                    texture.MagFilter == TGLMagFilter::maNearest ? GL_NEAREST : GL_LINEAR);
    bool wrapS =
        texture.TextureWrap == TGLTextureWrap::twBoth || texture.TextureWrap == TGLTextureWrap::twHorizontal;
    bool wrapT =
        texture.TextureWrap == TGLTextureWrap::twBoth || texture.TextureWrap == TGLTextureWrap::twVertical;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrapS ? GL_REPEAT : GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrapT ? GL_REPEAT : GL_CLAMP_TO_EDGE);
    if (anisotropic && FMaxAnisotropy > 1)
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, FMaxAnisotropy);
    glBindTexture(GL_TEXTURE_2D, 0);
    return entry.Name;
}

// Works on a copy of the front properties, so overrides never reach the material itself, and gives
// the result to both faces. The alpha factor comes last and so also scales an override's alpha:
// 0.8 with a factor of 0.5 gives 0.4, which makes even an opaque material blend.
void TGLMaterialState::ApplyColours(const TGLMaterial& material, const TVector* colour, float alpha) {
    TGLFaceProperties p = material.FrontProperties;
    if (colour) {
        p.Diffuse = *colour;
        // Ambient is a quarter of the override: (0.8, 0.4, 0, 1) gives (0.2, 0.1, 0, 1), with
        // alpha kept whole.
        p.Ambient = {colour->x * 0.25f, colour->y * 0.25f, colour->z * 0.25f, colour->w};
    }
    if (EmissionOverride) p.Emission = *EmissionOverride;
    p.Diffuse.w *= alpha;
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, &p.Ambient.x);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, &p.Diffuse.x);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, &p.Specular.x);
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, &p.Emission.x);
    // GL rejects a shininess outside 0 to 128 with an error and would keep the previous material's
    // value.
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, std::clamp(p.Shininess, 0.0f, 128.0f));
    // With lighting off GL ignores the material colours and draws with the current colour, so the
    // diffuse is set there too.
    glColor4fv(&p.Diffuse.x);
    if (LightingEnabled && !material.NoLighting())
        glEnable(GL_LIGHTING);
    else
        glDisable(GL_LIGHTING);

    FBlended = material.BlendingMode != TBlendingMode::bmOpaque || p.Diffuse.w < 1;
    switch (material.BlendingMode) {
    case TBlendingMode::bmOpaque:
        // An opaque material that is faded blends but leaves depth writes as they are, unlike the
        // two modes below, which turn them off until Release.
        if (p.Diffuse.w < 1) {
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        } else {
            glDisable(GL_BLEND);
        }
        break;
    case TBlendingMode::bmTransparency:
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glDepthMask(GL_FALSE);
        break;
    case TBlendingMode::bmAdditive:
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        glDepthMask(GL_FALSE);
        break;
    }
    if (material.FaceCulling)
        glEnable(GL_CULL_FACE);
    else
        glDisable(GL_CULL_FACE);
    if (material.MaterialOptions & moIgnoreFog) glDisable(GL_FOG);
}

// Binds no texture and leaves the units alone, so texturing must already be off, as Release leaves
// it.
void TGLMaterialState::Apply(const TGLMaterial& material, const TVector* colour, float alpha) {
    ApplyColours(material, colour, alpha);
    FUnitsInUse = 0;
}

// Leaves the given unit active. A disabled texture or one without a usable picture only switches
// texturing off on the unit; Apply still counts the unit, so Release resets it as well.
void TGLMaterialState::BindUnit(int unit, TGLTexture& texture, const TVector& scale) {
    glActiveTexture(GL_TEXTURE0 + unit);
    GLuint name = texture.Disabled ? 0 : TextureName(texture);
    if (!name) {
        glDisable(GL_TEXTURE_2D);
        return;
    }
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, EnvMode(texture.TextureMode));
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    // The texture matrix multiplies the coordinates, generated ones included: a scale of 4 repeats
    // a wrapped picture four times over the range 0 to 1.
    if (scale.x != 1 || scale.y != 1 || scale.z != 1) glScalef(scale.x, scale.y, scale.z);
    glMatrixMode(GL_MODELVIEW);
    // Other mapping modes leave generation off and use the coordinates supplied with the vertices.
    // GL transforms an eye plane by the inverse of the modelview matrix current at this call, so
    // the matrix loaded when the material is applied affects eye-linear mapping.
    if (texture.MappingMode == TGLTextureMappingMode::tmmObjectLinear ||
        texture.MappingMode == TGLTextureMappingMode::tmmEyeLinear) {
        GLenum mode =
            texture.MappingMode == TGLTextureMappingMode::tmmObjectLinear ? GL_OBJECT_LINEAR : GL_EYE_LINEAR;
        GLenum plane = mode == GL_OBJECT_LINEAR ? GL_OBJECT_PLANE : GL_EYE_PLANE;
        glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, mode);
        glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, mode);
        glTexGenfv(GL_S, plane, &texture.MappingSCoordinates.x);
        glTexGenfv(GL_T, plane, &texture.MappingTCoordinates.x);
        glEnable(GL_TEXTURE_GEN_S);
        glEnable(GL_TEXTURE_GEN_T);
    } else if (texture.MappingMode == TGLTextureMappingMode::tmmSphere) {
        glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
        glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
        glEnable(GL_TEXTURE_GEN_S);
        glEnable(GL_TEXTURE_GEN_T);
    }
}

// Turns each parsed assignment into a GL_COMBINE setup on its target unit: one source replaces,
// two sources multiply. For target 1 with sources 0 and 1, source 0 becomes GL_PREVIOUS and source
// 1 becomes GL_TEXTURE.
void TGLMaterialState::SetupCombiners(const TGLTexCombineShader& shader, int units) {
    // Each line is a register assignment: TexN on the right is the target unit's own texture
    // when N is the target, the result so far when N is the unit before, else texture N.
    for (const TGLTexCombineShader::TCombiner& c : shader.Parse()) {
        // Assignments to units that Apply did not bind are skipped, so a three-texture shader with
        // only two textures keeps its first two stages.
        if (c.Target >= units) continue;
        auto source = [&](int n) -> GLint {
            if (n == c.Target) return GL_TEXTURE;
            if (n == c.Target - 1) return GL_PREVIOUS;
            return GL_TEXTURE0 + n;
        };
        glActiveTexture(GL_TEXTURE0 + c.Target);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
        glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, c.Source2 < 0 ? GL_REPLACE : GL_MODULATE);
        glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, c.Source2 < 0 ? GL_REPLACE : GL_MODULATE);
        glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, source(c.Source1));
        glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, source(c.Source1));
        glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
        glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
        if (c.Source2 >= 0) {
            glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, source(c.Source2));
            glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_ALPHA, source(c.Source2));
            glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, GL_SRC_COLOR);
            glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_ALPHA, GL_SRC_ALPHA);
        }
    }
}

// Fills units from 0 upwards without gaps. If the first texture is disabled, the second texture
// and the shader are skipped too and only the colours apply. A name the library cannot resolve
// counts as not given.
void TGLMaterialState::Apply(const TGLLibMaterial& material, const TGLMaterialLibrary* library,
                             const TVector* colour, float alpha) {
    ApplyColours(material.Material, colour, alpha);
    // TGLTexture's lazy picture reading is not const; the material stays unchanged otherwise.
    auto& lib = const_cast<TGLLibMaterial&>(material);
    FUnitsInUse = 0;
    if (lib.Texture.Disabled) return;
    BindUnit(0, lib.Texture, lib.TextureScale);
    FUnitsInUse = 1;
    TGLLibMaterial* second =
        library && !lib.Texture2Name.empty() ? library->LibMaterialByName(lib.Texture2Name) : nullptr;
    if (second && !second->Texture.Disabled) {
        BindUnit(1, second->Texture, second->TextureScale);
        FUnitsInUse = 2;
    }
    const TGLTexCombineShader* shader =
        library && !lib.ShaderName.empty() ? library->ShaderByName(lib.ShaderName) : nullptr;
    if (shader) {
        TGLLibMaterial* third = !shader->LibMaterial3Name.empty()
                                    ? library->LibMaterialByName(shader->LibMaterial3Name)
                                    : nullptr;
        // The third texture needs unit 1 taken; otherwise the units in use would no longer be the
        // first FUnitsInUse ones that Release and SetupCombiners count on.
        if (third && !third->Texture.Disabled && FUnitsInUse == 2) {
            BindUnit(2, third->Texture, third->TextureScale);
            FUnitsInUse = 3;
        }
        // A shader text that fails to parse is reported, and the units keep the plain texture
        // modes BindUnit gave them.
        try {
            SetupCombiners(*shader, FUnitsInUse);
        } catch (const EDravexError& e) {
            if (OnTextureError)
                OnTextureError(e.what());
            else
                std::fprintf(stderr, "error: %s\n", e.what());
        }
    } else if (FUnitsInUse == 2) {
        // Without a shader the second texture modulates the first.
        glActiveTexture(GL_TEXTURE1);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    }
    // Later texture calls, such as the upload and unbinding in TextureName, act on the active
    // unit, so unit 0 is made current again.
    glActiveTexture(GL_TEXTURE0);
}

// Walks from the highest unit used down to 0, and resets unit 0 even if no texture was applied.
// Setting GL_MODULATE also ends any combiner setup. Fog is only switched back on if the frame uses
// it, since Apply may have disabled it for this material.
void TGLMaterialState::Release() {
    for (int unit = std::max(FUnitsInUse, 1) - 1; unit >= 0; --unit) {
        glActiveTexture(GL_TEXTURE0 + unit);
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_TEXTURE_GEN_S);
        glDisable(GL_TEXTURE_GEN_T);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        glMatrixMode(GL_TEXTURE);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    glActiveTexture(GL_TEXTURE0);
    FUnitsInUse = 0;
    FBlended = false;
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    glEnable(GL_CULL_FACE);
    if (FogEnabled) glEnable(GL_FOG);
    if (LightingEnabled)
        glEnable(GL_LIGHTING);
    else
        glDisable(GL_LIGHTING);
}
