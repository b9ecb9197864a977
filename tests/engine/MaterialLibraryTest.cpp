/*
 * Checks how materials are stored by name, when their pictures are loaded, how pixels are
 * converted for upload and how combiner text is parsed. TOpenCounter watches the file service to
 * show that a picture is read on first use and kept until its file name changes. The remaining
 * tests work on images built in memory or on plain settings and need no file.
 */
#include "engine/scene/MaterialLibrary.h"

#include "engine/base/Errors.h"
#include "engine/base/FileService.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

const std::string kImages = std::string(DRAVEX_TEST_DATA) + "/images/";

// Counts the opens that go through the file service while it lives.
class TOpenCounter {
public:
    // The hook captures this, so the counter must outlive every file opened while it is installed.
    // The destructor installs an empty hook instead of restoring an earlier one, so counters must
    // not be nested.
    TOpenCounter() {
        SetFileStreamHook([this](const std::string& name, TFileMode) -> std::unique_ptr<std::iostream> {
            ++Opens;
            LastName = name;
            return nullptr; // fall back to the disk
        });
    }
    ~TOpenCounter() { SetFileStreamHook({}); }
    int Opens = 0;
    std::string LastName;
};

TEST(MaterialLibrary, PicturesAreReadOnceOnFirstUse) {
    TOpenCounter counter;
    TGLMaterialLibrary library;
    TGLLibMaterial& title = library.AddTextureMaterial("Title", kImages + "redblue.jpg");
    EXPECT_EQ(counter.Opens, 0);
    EXPECT_FALSE(title.Texture.Disabled);
    EXPECT_EQ(title.Texture.TextureMode, TGLTextureMode::tmModulate);
    // Taken before the first Image call, because loading the picture is itself expected to change
    // the revision.
    uint32_t revision = title.Texture.ImageRevision();
    const TImage* image = title.Texture.Image();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->Width, 16);
    EXPECT_EQ(counter.Opens, 1);
    EXPECT_EQ(counter.LastName, kImages + "redblue.jpg");
    EXPECT_NE(title.Texture.ImageRevision(), revision);
    // The second request must come from the kept image, leaving the count at 1.
    title.Texture.Image();
    EXPECT_EQ(counter.Opens, 1);

    // A new picture file replaces the image and is read again when asked for.
    title.Texture.SetPictureFileName(kImages + "rgb24.bmp");
    EXPECT_EQ(title.Texture.Image()->Width, 3);
    EXPECT_EQ(counter.Opens, 2);
}

TEST(MaterialLibrary, AMissingPictureFailsEachTimeItIsAskedFor) {
    TGLMaterialLibrary library;
    TGLLibMaterial& m = library.AddTextureMaterial("Sky", kImages + "absent.jpg");
    EXPECT_THROW(m.Texture.Image(), EFileError);
    // A failed load must not be remembered as an empty image: the second call has to throw again.
    // A null result is reserved for a material that has no picture, like Plain below.
    EXPECT_THROW(m.Texture.Image(), EFileError);
    TGLLibMaterial& plain = library.Add("Plain");
    EXPECT_EQ(plain.Texture.Image(), nullptr);
    EXPECT_TRUE(plain.Texture.Disabled);
}

TEST(MaterialLibrary, NamesAreExactAndUnique) {
    TGLMaterialLibrary library;
    library.Add("Detail");
    library.AddTextureMaterial("TDTM-256-f16.3ds", TImage(4, 4, 0xFFFFFFFF));
    EXPECT_EQ(library.LibMaterialByName("detail"), nullptr);
    EXPECT_NE(library.LibMaterialByName("Detail"), nullptr);
    EXPECT_EQ(library.LibMaterialByName("TDTM-256-f16.3ds")->Texture.Image()->Width, 4);
    // The refused duplicate must leave nothing behind. Two materials exist here, so after one
    // successful Remove the count has to be 1, and a second Remove finds no other Detail.
    EXPECT_THROW(library.Add("Detail"), EAssertionFailed);
    EXPECT_TRUE(library.Remove("Detail"));
    EXPECT_FALSE(library.Remove("Detail"));
    EXPECT_EQ(library.Count(), 1);
}

TEST(MaterialLibrary, UploadPixelsFollowFormatAndImageAlpha) {
    // One pixel (90, 120, 150, 40).
    TImage image(1, 1, 0x5A789628);
    // The constant holds red in its highest byte: 0x5A, 0x78, 0x96, 0x28 are 90, 120, 150, 40. The
    // expected intensity is the plain mean, (90 + 120 + 150) / 3 = 120; weights of 0.3, 0.59 and
    // 0.11 would give about 114. ImageAlpha also decides what an alpha-only upload contains: 40
    // from the image or 120 from the intensity.
    struct Case {
        TGLTextureFormat format;
        TGLTextureImageAlpha alpha;
        int channels;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {TGLTextureFormat::tfDefault, TGLTextureImageAlpha::tiaDefault, 4, {90, 120, 150, 40}},
        {TGLTextureFormat::tfRGBA, TGLTextureImageAlpha::tiaAlphaFromIntensity, 4, {90, 120, 150, 120}},
        {TGLTextureFormat::tfRGBA, TGLTextureImageAlpha::tiaOpaque, 4, {90, 120, 150, 255}},
        {TGLTextureFormat::tfRGB, TGLTextureImageAlpha::tiaDefault, 3, {90, 120, 150}},
        {TGLTextureFormat::tfAlpha, TGLTextureImageAlpha::tiaDefault, 1, {40}},
        {TGLTextureFormat::tfAlpha, TGLTextureImageAlpha::tiaAlphaFromIntensity, 1, {120}},
        {TGLTextureFormat::tfLuminance, TGLTextureImageAlpha::tiaDefault, 1, {120}},
        {TGLTextureFormat::tfLuminanceAlpha, TGLTextureImageAlpha::tiaDefault, 2, {120, 40}},
    };
    for (const auto& c : cases) {
        // A new texture for each case keeps settings from carrying over. Format and alpha are set
        // after the image, so the conversion has to use their values at the time of the
        // UploadPixels call.
        TGLTexture texture;
        texture.SetImage(image);
        texture.TextureFormat = c.format;
        texture.ImageAlpha = c.alpha;
        // UploadPixels reports the bytes per pixel through this argument; starting from 0 shows
        // that it is really written.
        int channels = 0;
        EXPECT_EQ(texture.UploadPixels(channels), c.bytes) << static_cast<int>(c.format);
        EXPECT_EQ(channels, c.channels);
    }
}

TEST(MaterialLibrary, MipmappingFollowsTheMinificationFilter) {
    TGLTexture texture;
    texture.MinFilter = TGLMinFilter::miLinear;
    EXPECT_FALSE(texture.Mipmapped());
    texture.MinFilter = TGLMinFilter::miLinearMipmapNearest;
    EXPECT_TRUE(texture.Mipmapped());
}

TEST(TexCombineShader, ParsesTheCombinerLines) {
    TGLTexCombineShader shader("GLTexCombineShader");
    // Spaces and letter case don't matter, and the blank last entry yields no line, so four
    // entries parse to three. A line without a second operand reports Source2 as -1, which can't
    // be confused with unit 0.
    shader.Combiners = {"Tex0:=Tex0", "Tex1:=Tex1*Tex0", " tex2 := TEX1 * Tex2 ", ""};
    auto lines = shader.Parse();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].Target, 0);
    EXPECT_EQ(lines[0].Source1, 0);
    EXPECT_EQ(lines[0].Source2, -1);
    EXPECT_EQ(lines[2].Target, 2);
    EXPECT_EQ(lines[2].Source1, 1);
    EXPECT_EQ(lines[2].Source2, 2);

    // In turn: a missing colon, a unit number out of range, an unsupported operator, no source, an
    // unknown name and a missing second operand. The message must repeat the line exactly as it
    // was given.
    for (const char* bad :
         {"Tex0=Tex1", "Tex4:=Tex0", "Tex0:=Tex1+Tex2", "Tex0:=", "Foo1:=Tex1", "Tex1:=Tex1*"}) {
        shader.Combiners = {bad};
        try {
            shader.Parse();
            ADD_FAILURE() << bad;
        } catch (const EAssertionFailed& e) {
            EXPECT_EQ(std::string(e.what()), std::string("Invalid combiner line ") + bad);
        }
    }
}

} // namespace
