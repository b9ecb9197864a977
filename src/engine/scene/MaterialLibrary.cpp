/*
 * Keeps named materials and shaders, and turns a texture's picture into the bytes a renderer
 * uploads. A texture holds a file name or an image; UploadPixels goes through Image, which reads
 * the file on first need, and then converts each pixel to the chosen format. Two numbers let a
 * renderer track its uploads: the serial says which texture it is and whether it still exists, and
 * the revision says whether the picture has changed. Combiner lines stay plain text until Parse
 * checks them.
 */
#include "engine/scene/MaterialLibrary.h"

#include "engine/base/Errors.h"
#include "engine/base/TextCase.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <unordered_set>

namespace {

// The serials of the textures alive, and the next one to give.
struct TTextureSerials {
    // Guards both fields below, so textures may be created, destroyed and looked up from several
    // threads.
    std::mutex Lock;
    std::unordered_set<uint64_t> Alive;
    uint64_t Next = 1;
};

TTextureSerials& TextureSerials() {
    // Built on first use, inside the first texture's constructor, so it is ready for textures that
    // are static objects and is destroyed after them.
    static TTextureSerials serials;
    return serials;
}

} // namespace

TGLTexture::TGLTexture() {
    TTextureSerials& serials = TextureSerials();
    std::lock_guard guard(serials.Lock);
    // Serials count up from 1 and are not reused, so 0 never belongs to a texture.
    FSerial = serials.Next++;
    serials.Alive.insert(FSerial);
}

TGLTexture::~TGLTexture() {
    TTextureSerials& serials = TextureSerials();
    std::lock_guard guard(serials.Lock);
    serials.Alive.erase(FSerial);
}

bool TGLTexture::Exists(uint64_t serial) {
    TTextureSerials& serials = TextureSerials();
    std::lock_guard guard(serials.Lock);
    return serials.Alive.count(serial) != 0;
}

bool TGLTexture::Mipmapped() const {
    // The four remaining filters all read mipmaps; a new filter without them must be added to this
    // test.
    return MinFilter != TGLMinFilter::miNearest && MinFilter != TGLMinFilter::miLinear;
}

void TGLTexture::SetPictureFileName(const std::string& fileName) {
    FPictureFileName = fileName;
    // Dropping the old image is what makes the next Image call read the new file.
    FImage.reset();
    Disabled = false;
    ++FRevision;
}

void TGLTexture::SetImage(TImage image) {
    // Image reads a file only when it holds no image, so the name is cleared to keep
    // PictureFileName from reporting a picture no longer in use.
    FPictureFileName.clear();
    FImage = std::make_unique<TImage>(std::move(image));
    Disabled = false;
    ++FRevision;
}

const TImage* TGLTexture::Image() {
    if (!FImage && !FPictureFileName.empty()) {
        // If loading throws, FImage stays empty and the revision is unchanged, so the next call
        // tries again.
        FImage = std::make_unique<TImage>(LoadImageFromFile(FPictureFileName));
        // The first read counts as a change too: a revision taken before calling Image can be one
        // behind the picture returned.
        ++FRevision;
    }
    return FImage.get();
}

std::vector<uint8_t> TGLTexture::UploadPixels(int& channels) {
    // Set before the picture is looked up, so channels is valid even when the result is empty.
    switch (TextureFormat) {
    case TGLTextureFormat::tfAlpha:
    case TGLTextureFormat::tfLuminance:
    case TGLTextureFormat::tfIntensity:
        channels = 1;
        break;
    case TGLTextureFormat::tfLuminanceAlpha:
        channels = 2;
        break;
    case TGLTextureFormat::tfRGB:
        channels = 3;
        break;
    default:
        channels = 4;
        break;
    }
    const TImage* image = Image();
    if (!image || image->Empty()) return {};
    size_t count = static_cast<size_t>(image->Width) * image->Height;
    std::vector<uint8_t> out(count * channels);
    const uint8_t* src = image->Pixels.data();
    // The source has four bytes per pixel whatever the output format, so src and dst advance by
    // different steps.
    for (size_t i = 0; i < count; ++i, src += 4) {
        uint8_t r = src[0], g = src[1], b = src[2], a = src[3];
        // Adding 1 rounds the mean to the nearest integer: 10, 10, 12 gives 33 / 3 = 11. The sum
        // is computed as int, so white gives 766 / 3 = 255 without overflow.
        uint8_t intensity = static_cast<uint8_t>((r + g + b + 1) / 3);
        switch (ImageAlpha) {
        case TGLTextureImageAlpha::tiaDefault:
            break;
        case TGLTextureImageAlpha::tiaOpaque:
            a = 255;
            break;
        case TGLTextureImageAlpha::tiaAlphaFromIntensity:
            a = intensity;
            break;
        case TGLTextureImageAlpha::tiaSuperBlackTransparent:
            // Only exact black becomes transparent; a pixel of 1, 0, 0 is already fully opaque.
            a = (r | g | b) == 0 ? 0 : 255;
            break;
        }
        uint8_t* dst = &out[i * channels];
        switch (TextureFormat) {
        case TGLTextureFormat::tfAlpha:
            dst[0] = a;
            break;
        case TGLTextureFormat::tfLuminance:
        case TGLTextureFormat::tfIntensity:
            dst[0] = intensity;
            break;
        case TGLTextureFormat::tfLuminanceAlpha:
            dst[0] = intensity;
            dst[1] = a;
            break;
        case TGLTextureFormat::tfRGB:
            dst[0] = r;
            dst[1] = g;
            dst[2] = b;
            break;
        default:
            dst[0] = r;
            dst[1] = g;
            dst[2] = b;
            dst[3] = a;
            break;
        }
    }
    return out;
}

// Each line is stripped of blanks and lowercased, then read from left to right with at as the
// position. "Tex1 := Tex1 * Tex0" becomes "tex1:=tex1*tex0" and gives Target 1, Source1 1, Source2
// 0. Blank lines are skipped, and the first bad line throws, so no partial list is returned.
std::vector<TGLTexCombineShader::TCombiner> TGLTexCombineShader::Parse() const {
    std::vector<TCombiner> result;
    for (const auto& line : Combiners) {
        std::string text;
        for (char c : line)
            if (!std::isspace(static_cast<unsigned char>(c))) text += c;
        text = LowerCase(text);
        if (text.empty()) continue;
        auto fail = [&]() { throw EAssertionFailed("Invalid combiner line " + line); };
        // tex<d>:=tex<d>[*tex<d>]
        size_t at = 0;
        auto unit = [&]() {
            // The length test ensures that a digit follows "tex", and it keeps at from passing the
            // end of the text, where compare would throw its own exception.
            if (text.compare(at, 3, "tex") != 0 || at + 3 >= text.size()) fail();
            char d = text[at + 3];
            if (d < '0' || d > '3') fail();
            at += 4;
            return d - '0';
        };
        TCombiner c;
        c.Target = unit();
        if (text.compare(at, 2, ":=") != 0) fail();
        at += 2;
        c.Source1 = unit();
        if (at < text.size()) {
            if (text[at] != '*') fail();
            ++at;
            c.Source2 = unit();
        }
        // Anything left over is an error, such as a third factor in "tex0:=tex0*tex1*tex2".
        if (at != text.size()) fail();
        result.push_back(c);
    }
    return result;
}

TGLLibMaterial* TGLMaterialLibrary::LibMaterialByName(const std::string& name) const {
    for (const auto& m : FMaterials)
        if (m->Name == name) return m.get();
    return nullptr;
}

TGLLibMaterial& TGLMaterialLibrary::Add(const std::string& name) {
    Assert(!LibMaterialByName(name), "Duplicate material name " + name);
    // Each material has its own allocation, so references handed out earlier stay valid when the
    // vector grows.
    FMaterials.push_back(std::make_unique<TGLLibMaterial>(name));
    return *FMaterials.back();
}

TGLLibMaterial& TGLMaterialLibrary::AddTextureMaterial(const std::string& name,
                                                       const std::string& pictureFileName) {
    TGLLibMaterial& m = Add(name);
    m.Texture.SetPictureFileName(pictureFileName);
    m.Texture.TextureMode = TGLTextureMode::tmModulate;
    return m;
}

TGLLibMaterial& TGLMaterialLibrary::AddTextureMaterial(const std::string& name, TImage image) {
    TGLLibMaterial& m = Add(name);
    m.Texture.SetImage(std::move(image));
    m.Texture.TextureMode = TGLTextureMode::tmModulate;
    return m;
}

bool TGLMaterialLibrary::Remove(const std::string& name) {
    auto it =
        std::find_if(FMaterials.begin(), FMaterials.end(), [&](const auto& m) { return m->Name == name; });
    if (it == FMaterials.end()) return false;
    // Destroys the material with its texture, whose serial then stops existing. Pointers to it
    // dangle, and the indices of later materials drop by one.
    FMaterials.erase(it);
    return true;
}

void TGLMaterialLibrary::Clear() {
    // Shaders stay; only the materials go.
    FMaterials.clear();
}

TGLTexCombineShader& TGLMaterialLibrary::AddTexCombineShader(const std::string& name) {
    // Shaders are checked only against other shaders, so one may share a material's name.
    Assert(!ShaderByName(name), "Duplicate shader name " + name);
    FShaders.push_back(std::make_unique<TGLTexCombineShader>(name));
    return *FShaders.back();
}

TGLTexCombineShader* TGLMaterialLibrary::ShaderByName(const std::string& name) const {
    for (const auto& s : FShaders)
        if (s->Name == name) return s.get();
    return nullptr;
}
