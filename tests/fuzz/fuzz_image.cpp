// Feeds arbitrary bytes to the picture readers (JPEG and bitmaps): they must either give a
// picture whose pixels match its size or raise the game's error, never read out of bounds or
// allocate without bound. A picture read must survive being written as a 32-bit bitmap and
// read again unchanged, but for one thing that format cannot say: a plain 32-bit bitmap whose
// fourth bytes are all 0 reads as opaque, so a wholly transparent picture comes back opaque.
#include "engine/base/Errors.h"
#include "engine/base/Image.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TImage image;
    try {
        image = LoadImageFromMemory(data, size, "fuzz.picture");
    } catch (const EDravexError&) {
        return 0;
    }
    if (image.Width < 1 || image.Height < 1 || image.Width > MaxImageSide || image.Height > MaxImageSide ||
        static_cast<long long>(image.Width) * image.Height > MaxImagePixels)
        std::abort();
    if (image.Pixels.size() != static_cast<size_t>(image.Width) * image.Height * 4) std::abort();
    // The round trip of a picture of millions of pixels would only time the fuzzer out.
    if (image.Pixels.size() > 4u << 20) return 0;
    bool transparent = true;
    for (size_t i = 3; i < image.Pixels.size() && transparent; i += 4) transparent = image.Pixels[i] == 0;
    if (transparent)
        for (size_t i = 3; i < image.Pixels.size(); i += 4) image.Pixels[i] = 255;
    const std::vector<uint8_t> bytes = EncodeBMP(image, 32);
    const TImage again = LoadBMPFromMemory(bytes.data(), bytes.size(), "again.bmp");
    if (again.Width != image.Width || again.Height != image.Height || again.Pixels != image.Pixels)
        std::abort();
    return 0;
}
