/*
 * Decodes small BMP and JPEG fixtures, and pictures the encoders build in memory, and compares the
 * resulting RGBA bytes with known values. ExpectPixels does the comparing for the fixtures,
 * exactly for bitmaps and within a tolerance for lossy JPEG. The error test takes sound fixture
 * bytes from ReadFile, damages them by cutting or through Patched, and expects an EFileError that
 * names the picture and, where the case gives one, the problem.
 */
#include "engine/base/Image.h"

#include "engine/base/Errors.h"
#include "engine/base/FileService.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {

const std::string kImages = std::string(DRAVEX_TEST_DATA) + "/images/";

// A file that can't be opened yields an empty string rather than an error, so callers must check
// the result before slicing or patching it.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

struct TPixelCase {
    int x, y;
    int r, g, b, a;
};

// The tolerance covers alpha as well as colour. The trace names the pixel, since the four channel
// checks would otherwise fail without saying where.
void ExpectPixels(const TImage& image, std::initializer_list<TPixelCase> pixels, int tolerance) {
    for (const auto& p : pixels) {
        const uint8_t* px = image.Pixel(p.x, p.y);
        SCOPED_TRACE("pixel " + std::to_string(p.x) + "," + std::to_string(p.y));
        EXPECT_NEAR(px[0], p.r, tolerance);
        EXPECT_NEAR(px[1], p.g, tolerance);
        EXPECT_NEAR(px[2], p.b, tolerance);
        EXPECT_NEAR(px[3], p.a, tolerance);
    }
}

TEST(ImageFiles, BitmapsOfEveryDepthAndRowOrder) {
    TImage rgb = LoadImageFromFile(kImages + "rgb24.bmp");
    ASSERT_EQ(rgb.Width, 3);
    ASSERT_EQ(rgb.Height, 2);
    // Rows come out top first although the file stores them bottom-up and padded.
    ExpectPixels(rgb,
                 {{0, 0, 255, 0, 0, 255},
                  {1, 0, 0, 255, 0, 255},
                  {2, 0, 0, 0, 255, 255},
                  {0, 1, 255, 255, 255, 255},
                  {1, 1, 0, 0, 0, 255},
                  {2, 1, 128, 128, 128, 255}},
                 0);

    TImage pal = LoadImageFromFile(kImages + "pal8.bmp");
    ASSERT_EQ(pal.Width, 3);
    ExpectPixels(pal,
                 {{0, 0, 255, 0, 0, 255},
                  {1, 0, 0, 255, 0, 255},
                  {2, 0, 0, 0, 255, 255},
                  {0, 1, 30, 20, 10, 255},
                  {2, 1, 255, 0, 0, 255}},
                 0);

    // Colour must survive whatever the alpha is: pixel (0,1) is fully transparent yet still reads
    // as blue, so the loader may not premultiply or clear it.
    TImage rgba = LoadImageFromFile(kImages + "rgba32.bmp");
    ASSERT_EQ(rgba.Height, 2);
    ExpectPixels(
        rgba,
        {{0, 0, 255, 0, 0, 255}, {1, 0, 0, 255, 0, 128}, {0, 1, 0, 0, 255, 0}, {1, 1, 255, 255, 255, 64}}, 0);
}

TEST(ImageFiles, JpegColourAndGrayscale) {
    TImage colour = LoadImageFromFile(kImages + "redblue.jpg");
    ASSERT_EQ(colour.Width, 16);
    ASSERT_EQ(colour.Height, 8);
    ExpectPixels(colour, {{1, 1, 220, 30, 30, 255}, {14, 6, 30, 40, 200, 255}}, 12);

    // A grayscale JPEG still comes out as four channels, with the gray level repeated in red,
    // green and blue and alpha set to 255.
    TImage gray = LoadImageFromFile(kImages + "gray.jpg");
    ASSERT_EQ(gray.Width, 8);
    ExpectPixels(gray, {{3, 1, 40, 40, 40, 255}, {3, 6, 200, 200, 200, 255}}, 8);
}

TEST(ImageFiles, EncodersRoundTrip) {
    TImage image(5, 3, 0);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            uint8_t* p = image.Pixel(x, y);
            // The factors keep every channel within a byte: at x = 4, y = 2 they give 200, 200, 95
            // and 162. Alpha differs between pixels and is never 255, so losing it would show in
            // the 32-bit comparison.
            p[0] = static_cast<uint8_t>(x * 50);
            p[1] = static_cast<uint8_t>(y * 100);
            p[2] = static_cast<uint8_t>(255 - x * 40);
            p[3] = static_cast<uint8_t>(40 + x * 30 + y);
        }
    auto bmp32 = EncodeBMP(image, 32);
    EXPECT_EQ(LoadImageFromMemory(bmp32.data(), bmp32.size(), "m.bmp").Pixels, image.Pixels);

    auto bmp24 = EncodeBMP(image, 24);
    TImage opaque = LoadImageFromMemory(bmp24.data(), bmp24.size(), "m.bmp");
    // 24-bit bitmaps carry no alpha, so every fourth byte is expected to read back as 255 while
    // the colours stay exact.
    for (size_t i = 0; i < image.Pixels.size(); ++i)
        EXPECT_EQ(opaque.Pixels[i], i % 4 == 3 ? 255 : image.Pixels[i]) << i;

    auto jpeg = EncodeJPEG(image, 100);
    TImage decoded = LoadImageFromMemory(jpeg.data(), jpeg.size(), "m.jpg");
    ASSERT_EQ(decoded.Width, 5);
    for (size_t i = 0; i < image.Pixels.size(); i += 4)
        EXPECT_NEAR(decoded.Pixels[i + 1], image.Pixels[i + 1], 12);

    auto png = EncodePNG(image);
    // The size check must be fatal because the next line reads bytes 1 to 3, where the PNG
    // signature spells its name after a leading non-text byte.
    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ(std::string(png.begin() + 1, png.begin() + 4), "PNG");
}

// Overwrites little-endian bytes of a fixture.
std::string Patched(std::string data, size_t at, std::initializer_list<uint8_t> bytes) {
    // Nothing checks the range, so the patch must lie inside data. Bytes go lowest first: {0, 0,
    // 0, 0x10} at 18 makes the bitmap width 0x10000000, or 268435456.
    for (uint8_t b : bytes) data[at++] = static_cast<char>(b);
    return data;
}

TEST(ImageFiles, BadPicturesRaiseFileErrorsNamingTheFile) {
    const std::string bmp = ReadFile(kImages + "rgb24.bmp");
    const std::string jpg = ReadFile(kImages + "redblue.jpg");
    ASSERT_FALSE(bmp.empty());
    ASSERT_FALSE(jpg.empty());
    // Patches hit the standard BMP header fields: pixel offset at 10, width at 18, height at 22,
    // bit depth at 28 and compression at 30. An empty problem matches any message, so those cases
    // check only the error type and the name. The garbage JPEG needs its explicit length of 19, as
    // its fourth byte is zero and would end a plain C string.
    struct Case {
        const char* what;
        std::string data;
        const char* problem;
    } cases[] = {
        {"empty", "", "neither"},
        {"text", "hello, world", "neither"},
        {"bitmap header only", bmp.substr(0, 20), "truncated"},
        {"bitmap rows missing", bmp.substr(0, bmp.size() - 5), "truncated"},
        {"bitmap pixel offset past the end", Patched(bmp, 10, {0xFF, 0xFF, 0xFF, 0x7F}), "truncated"},
        {"bitmap of 16 bits", Patched(bmp, 28, {16, 0}), "bit depth"},
        {"bitmap with RLE", Patched(bmp, 30, {1, 0, 0, 0}), "compressed"},
        {"bitmap of zero width", Patched(bmp, 18, {0, 0, 0, 0}), "empty"},
        {"bitmap too large", Patched(bmp, 18, {0, 0, 0, 0x10}), "too large"},
        {"bitmap huge height", Patched(bmp, 22, {0, 0, 0, 0x80}), "too large"},
        {"jpeg cut in half", jpg.substr(0, jpg.size() / 2), ""},
        {"jpeg header only", jpg.substr(0, 3), "truncated"},
        {"jpeg scan ended early by its end marker", jpg.substr(0, jpg.size() - 8) + "\xFF\xD9",
         "premature end"},
        {"jpeg garbage after the marker", std::string("\xFF\xD8\xFF\x00garbage garbage", 19), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            LoadImageFromMemory(c.data.data(), c.data.size(), "Textures/bad.pic");
            // This failure is not fatal, so the remaining cases still run. An exception of another
            // type isn't caught here and ends the whole test.
            ADD_FAILURE() << "no error";
        } catch (const EFileError& e) {
            std::string message = e.what();
            EXPECT_NE(message.find("\"Textures/bad.pic\""), std::string::npos) << message;
            EXPECT_NE(message.find(c.problem), std::string::npos) << message;
        }
    }
}

TEST(ImageFiles, MissingFileIsAFileError) {
    EXPECT_THROW(LoadImageFromFile(kImages + "absent.jpg"), EFileError);
}

} // namespace
