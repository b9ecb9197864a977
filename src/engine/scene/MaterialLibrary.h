#pragma once
// Materials of the scene as data: named library materials with their colours,
// blending, texture settings and picture. Nothing here touches OpenGL: the renderer
// (engine/gl) reads these settings, uploads the picture when it first needs it and
// applies and releases materials around its drawing. Pictures given by file name are
// read through the file service the first time the image is asked for.

#include "engine/base/Image.h"
#include "engine/base/VectorGeometry.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum class TBlendingMode { bmOpaque, bmTransparency, bmAdditive };

// Material options (bit flags, combine with |).
enum TMaterialOption : uint32_t {
    moNoLighting = 1, // colours are used as they are, lighting off
    moIgnoreFog = 2,  // drawn without fog
};

enum class TGLTextureMode { tmDecal, tmModulate, tmBlend, tmReplace };
enum class TGLTextureWrap { twBoth, twNone, twVertical, twHorizontal };
// Format the picture is uploaded in; tfDefault is RGBA.
enum class TGLTextureFormat { tfDefault, tfRGB, tfRGBA, tfAlpha, tfLuminance, tfLuminanceAlpha, tfIntensity };
// Where the uploaded alpha comes from. tiaAlphaFromIntensity: the mean of red, green and
// blue; tiaOpaque: 255; tiaDefault: the picture's own alpha.
enum class TGLTextureImageAlpha { tiaDefault, tiaOpaque, tiaAlphaFromIntensity, tiaSuperBlackTransparent };
enum class TGLMinFilter {
    miNearest,
    miLinear,
    miNearestMipmapNearest,
    miLinearMipmapNearest,
    miNearestMipmapLinear,
    miLinearMipmapLinear,
};
enum class TGLMagFilter { maNearest, maLinear };
// A hint only: the renderer may upload uncompressed.
enum class TGLTextureCompression { tcDefault, tcNone, tcStandard, tcHighQuality, tcHighSpeed };
// tfAnisotropic asks for the largest anisotropy the driver offers.
enum class TGLTextureFilteringQuality { tfIsotropic, tfAnisotropic };
// tmmUser: the mesh's texture coordinates; tmmObjectLinear: s = S plane . (x, y, z, 1)
// and t = T plane . (x, y, z, 1) in object coordinates; tmmEyeLinear likewise in eye
// coordinates; tmmSphere: sphere mapping.
enum class TGLTextureMappingMode { tmmUser, tmmObjectLinear, tmmEyeLinear, tmmSphere };

// Front face colours, RGBA in 0..1.
struct TGLFaceProperties {
    TVector Ambient{0.2f, 0.2f, 0.2f, 1};
    TVector Diffuse{0.8f, 0.8f, 0.8f, 1};
    TVector Specular{0, 0, 0, 1};
    TVector Emission{0, 0, 0, 1};
    float Shininess = 0; // 0..128, the OpenGL exponent
};

// Colours, blending and options of a material.
struct TGLMaterial {
    TGLFaceProperties FrontProperties;
    TBlendingMode BlendingMode = TBlendingMode::bmOpaque;
    uint32_t MaterialOptions = 0; // TMaterialOption flags
    bool FaceCulling = true;      // false: both sides drawn (two-sided models)

    bool NoLighting() const { return (MaterialOptions & moNoLighting) != 0; }
};

// A texture's settings and its picture. The picture is a file name (read lazily) or
// an image in memory.
class TGLTexture {
public:
    TGLTexture();
    ~TGLTexture();
    TGLTexture(const TGLTexture&) = delete;
    TGLTexture& operator=(const TGLTexture&) = delete;

    // A number no other texture of this run has had: what a renderer keys the picture it
    // uploaded by (an address may come back for another texture once this one is freed).
    uint64_t Serial() const { return FSerial; }
    // Whether the texture with this serial still exists (a renderer frees the pictures of
    // the textures that are gone).
    static bool Exists(uint64_t serial);

    bool Disabled = true; // no texture is applied while disabled
    TGLTextureMode TextureMode = TGLTextureMode::tmDecal;
    TGLTextureWrap TextureWrap = TGLTextureWrap::twBoth;
    TGLTextureFormat TextureFormat = TGLTextureFormat::tfDefault;
    TGLTextureImageAlpha ImageAlpha = TGLTextureImageAlpha::tiaDefault;
    TGLMinFilter MinFilter = TGLMinFilter::miLinearMipmapLinear;
    TGLMagFilter MagFilter = TGLMagFilter::maLinear;
    TGLTextureCompression Compression = TGLTextureCompression::tcDefault;
    TGLTextureFilteringQuality FilteringQuality = TGLTextureFilteringQuality::tfIsotropic;
    TGLTextureMappingMode MappingMode = TGLTextureMappingMode::tmmUser;
    TVector MappingSCoordinates{1, 0, 0, 0};
    TVector MappingTCoordinates{0, 1, 0, 0};

    // Whether the minification filter uses mipmaps.
    bool Mipmapped() const;

    // The picture file (a TGLPicFileImage): setting it forgets any image read before or
    // given in memory and enables the texture. Read on the first Image() call.
    const std::string& PictureFileName() const { return FPictureFileName; }
    void SetPictureFileName(const std::string& fileName);
    // Uses an image in memory instead of a file, and enables the texture.
    void SetImage(TImage image);
    // The picture: the image in memory, or the picture file read through the file
    // service on first use (EFileError when it cannot be read; the next call tries
    // again). nullptr when there is neither.
    const TImage* Image();
    // Increases whenever the picture changes, so that the renderer knows to upload it
    // again.
    uint32_t ImageRevision() const { return FRevision; }

    // The picture as it is to be uploaded: the format's channels (1 for tfAlpha and
    // tfLuminance and tfIntensity, 2 for tfLuminanceAlpha, 3 for tfRGB, 4 otherwise),
    // with ImageAlpha applied. Pixels row by row from the top. Empty when there is no
    // picture.
    std::vector<uint8_t> UploadPixels(int& channels);

private:
    std::string FPictureFileName;
    std::unique_ptr<TImage> FImage;
    uint32_t FRevision = 0;
    uint64_t FSerial;
};

// One material of a library: a name, colours and options, a texture, an optional
// second texture taken from another library material, a texture scale and a tag.
class TGLLibMaterial {
public:
    explicit TGLLibMaterial(std::string name) : Name(std::move(name)) {}

    std::string Name;
    TGLMaterial Material;
    TGLTexture Texture;
    // Name of another material of the same library whose texture is the second one
    // (multitexturing); empty: none.
    std::string Texture2Name;
    // Name of the shader the renderer applies around this material (a TGLTexCombineShader
    // of the library); empty: none.
    std::string ShaderName;
    // Scale of the texture coordinates (x for s, y for t).
    TVector TextureScale{1, 1, 1, 0};
    int Tag = 0;
};

// A texture combiner: its lines say how each texture unit combines its texture with
// the previous result, e.g. "Tex0:=Tex0", "Tex1:=Tex1*Tex0", "Tex2:=Tex1*Tex2".
class TGLTexCombineShader {
public:
    // One parsed line: unit Target := Tex(Source1) [* Tex(Source2)].
    struct TCombiner {
        int Target = 0;
        int Source1 = 0;
        int Source2 = -1; // -1: no product
    };

    explicit TGLTexCombineShader(std::string name) : Name(std::move(name)) {}

    std::string Name;
    std::vector<std::string> Combiners;
    // Name of the material whose texture goes to the third unit; empty: none.
    std::string LibMaterial3Name;

    // Parses Combiners (blanks ignored, "Tex" matched ignoring case, units 0 to 3);
    // raises EAssertionFailed "Invalid combiner line " followed by the line otherwise.
    std::vector<TCombiner> Parse() const;
};

// Named materials, owned. Names are matched exactly.
class TGLMaterialLibrary {
public:
    TGLMaterialLibrary() = default;
    TGLMaterialLibrary(const TGLMaterialLibrary&) = delete;
    TGLMaterialLibrary& operator=(const TGLMaterialLibrary&) = delete;

    int Count() const { return static_cast<int>(FMaterials.size()); }
    TGLLibMaterial& operator[](int i) { return *FMaterials[i]; }

    // The material of that name, or nullptr.
    TGLLibMaterial* LibMaterialByName(const std::string& name) const;
    // Adds an empty material; raises EAssertionFailed "Duplicate material name " and the
    // name when the name is taken. The library owns it.
    TGLLibMaterial& Add(const std::string& name);
    // Adds a material whose texture is the picture file (read on first use), modulated.
    TGLLibMaterial& AddTextureMaterial(const std::string& name, const std::string& pictureFileName);
    // Adds a material whose texture is the image in memory, modulated.
    TGLLibMaterial& AddTextureMaterial(const std::string& name, TImage image);
    // Frees the material of that name; false when there is none.
    bool Remove(const std::string& name);
    void Clear();

    // Shaders the materials refer to by name.
    TGLTexCombineShader& AddTexCombineShader(const std::string& name);
    TGLTexCombineShader* ShaderByName(const std::string& name) const;

private:
    std::vector<std::unique_ptr<TGLLibMaterial>> FMaterials;
    std::vector<std::unique_ptr<TGLTexCombineShader>> FShaders;
};
