/*
 * Turns picture files into RGBA pixels and back. Loading reads the whole stream into one byte
 * string, picks the reader by the leading bytes, and that reader checks the header's sizes before
 * it fills a TImage; encoding walks the rows of a TImage into a byte vector, which SaveBytesToFile
 * can store. The libjpeg and libpng calls sit in inner functions that return false with a message,
 * because both libraries leave on an error by a long jump, which must not skip destructors. The
 * outer functions own the buffers and turn the message into EFileError.
 */
#include "engine/base/Image.h"

#include "engine/base/Errors.h"
#include "engine/base/FileService.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>
// jerror.h needs jpeglib.h first.
#include <jerror.h>
#include <png.h>

namespace {

[[noreturn]] void BadPicture(const std::string& fileName, const std::string& problem) {
    throw EFileError("Bad picture file \"" + fileName + "\": " + problem);
}

// The product is taken in 64 bits and only after both sides are known to be at most 16384, so it
// cannot overflow. 8192 x 8192 is exactly 67108864 pixels and passes; 16384 x 16384 fails on the
// pixel count although each side is allowed.
void CheckSize(long long width, long long height, const std::string& fileName) {
    if (width <= 0 || height <= 0) BadPicture(fileName, "empty picture");
    if (width > MaxImageSide || height > MaxImageSide || width * height > MaxImagePixels)
        BadPicture(fileName,
                   "picture too large (" + std::to_string(width) + " x " + std::to_string(height) + ")");
}

// ---- JPEG ------------------------------------------------------------------
//
// libjpeg's default error handler calls exit(). Ours records the message and jumps
// back to the decoding function, which cleans up and throws. The jump only crosses
// libjpeg's C frames and a function holding no C++ objects.

struct TJpegError {
    // Must stay the first member: libjpeg only knows the address of pub, and JpegErrorExit casts
    // that address back to the whole TJpegError.
    jpeg_error_mgr pub;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// libjpeg expects this handler not to return. The jump makes the setjmp in DecodeJpeg or
// EncodeJpeg return 1, which takes the failure branch there.
void JpegErrorExit(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<TJpegError*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    longjmp(err->jump, 1);
}

void JpegEmitMessage(j_common_ptr cinfo, int level) {
    // Warnings are tolerated except a stream cut short, which would leave gray rows: the file
    // ends, or a marker comes before the picture's coded data is complete.
    const int code = cinfo->err->msg_code;
    if (level == -1 && (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER)) JpegErrorExit(cinfo);
}

void JpegSilent(j_common_ptr) {}

// Decodes into out; returns false with message filled on failure. Holds no C++ objects
// with destructors so that the error jump is safe.
bool DecodeJpeg(const unsigned char* data, unsigned long size, TImage* out, char* message) {
    jpeg_decompress_struct cinfo;
    TJpegError jerr;
    cinfo.err = jpeg_std_error(&jerr.pub);
    jerr.pub.error_exit = JpegErrorExit;
    jerr.pub.emit_message = JpegEmitMessage;
    jerr.pub.output_message = JpegSilent;
    jerr.message[0] = 0;
    // Has to be armed before the libjpeg calls below. The message fits because the caller's buffer
    // also has JMSG_LENGTH_MAX bytes.
    if (setjmp(jerr.jump)) {
        std::strcpy(message, jerr.message);
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, size);
    jpeg_read_header(&cinfo, TRUE);
    // libjpeg has no conversion from CMYK to the RGBA output chosen below, so these files are
    // refused early with a plain message.
    if (cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK) {
        std::strcpy(message, "CMYK pictures are not supported");
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    // Repeats the limits of CheckSize instead of calling it, because an exception thrown there
    // would leave without destroying the decompressor.
    if (cinfo.image_width > static_cast<unsigned>(MaxImageSide) ||
        cinfo.image_height > static_cast<unsigned>(MaxImageSide) ||
        static_cast<long long>(cinfo.image_width) * cinfo.image_height > MaxImagePixels) {
        std::snprintf(message, JMSG_LENGTH_MAX, "picture too large (%u x %u)", cinfo.image_width,
                      cinfo.image_height);
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    // Must come after the header is read, which sets a default, and before decompression starts.
    // The four bytes per pixel match the layout of TImage, so rows are decoded straight into
    // Pixels.
    cinfo.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&cinfo);
    out->Width = static_cast<int>(cinfo.output_width);
    out->Height = static_cast<int>(cinfo.output_height);
    out->Pixels.assign(static_cast<size_t>(out->Width) * out->Height * 4, 255);
    while (cinfo.output_scanline < cinfo.output_height) {
        // libjpeg advances output_scanline as rows are read, so it is both the loop counter and
        // the index of the next row. In a picture 100 wide, row 2 starts at byte 2 * 100 * 4 =
        // 800.
        JSAMPROW row = out->Pixels.data() + static_cast<size_t>(cinfo.output_scanline) * out->Width * 4;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

struct TJpegOutput {
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
};

// Encodes into out (libjpeg allocates out->buffer; the caller frees it). grayRow, when
// given, holds one row and selects a one-channel picture made of the red channel.
bool EncodeJpeg(const TImage& image, int quality, unsigned char* grayRow, TJpegOutput* out, char* message) {
    jpeg_compress_struct cinfo;
    TJpegError jerr;
    cinfo.err = jpeg_std_error(&jerr.pub);
    jerr.pub.error_exit = JpegErrorExit;
    jerr.pub.output_message = JpegSilent;
    if (setjmp(jerr.jump)) {
        std::strcpy(message, jerr.message);
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &out->buffer, &out->size);
    cinfo.image_width = image.Width;
    cinfo.image_height = image.Height;
    // The input layout must be set before jpeg_set_defaults, which derives the file's colour space
    // and sampling from it.
    cinfo.input_components = grayRow ? 1 : 4;
    cinfo.in_color_space = grayRow ? JCS_GRAYSCALE : JCS_EXT_RGBA;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    // Full-resolution chroma: sharp edges on titles and lettering.
    if (!grayRow) cinfo.comp_info[0].h_samp_factor = cinfo.comp_info[0].v_samp_factor = 1;
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        const uint8_t* src = image.Pixel(0, cinfo.next_scanline);
        JSAMPROW row = const_cast<JSAMPROW>(src);
        if (grayRow) {
            for (int x = 0; x < image.Width; ++x) grayRow[x] = src[4 * x];
            row = grayRow;
        }
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

// ---- BMP -------------------------------------------------------------------

class TByteReader {
public:
    // Neither the data nor the name is copied, so both must outlive the reader.
    TByteReader(const uint8_t* data, size_t size, const std::string& fileName)
        : FData(data), FSize(size), FFileName(fileName) {}
    uint32_t U32(size_t at) const {
        Need(at, 4);
        // The top byte is made unsigned before the shift; as an int, a value of 128 or more would
        // run into the sign bit.
        return FData[at] | FData[at + 1] << 8 | FData[at + 2] << 16 |
               static_cast<uint32_t>(FData[at + 3]) << 24;
    }
    int32_t I32(size_t at) const { return static_cast<int32_t>(U32(at)); }
    uint16_t U16(size_t at) const {
        Need(at, 2);
        return static_cast<uint16_t>(FData[at] | FData[at + 1] << 8);
    }
    // Compares with the bytes left rather than with at + count, which could wrap around. In a
    // 100-byte file, 4 bytes at 98 fail because only 2 remain.
    void Need(size_t at, size_t count) const {
        if (at > FSize || count > FSize - at) BadPicture(FFileName, "file is truncated");
    }
    // Makes no check of its own: callers cover the range with Need first.
    const uint8_t* At(size_t at) const { return FData + at; }

private:
    const uint8_t* FData;
    size_t FSize;
    const std::string& FFileName;
};

// Position of the lowest set bit and the width of a colour mask.
void MaskShift(uint32_t mask, int& shift, int& bits) {
    // 0x00FF0000 gives shift 16 and bits 8. A zero mask must return early, since the first loop
    // would never meet a set bit.
    shift = bits = 0;
    if (mask == 0) return;
    while (!(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    while (mask & 1) {
        mask >>= 1;
        ++bits;
    }
}
// Scales a channel to 0..255 with rounding: a 5-bit 16 becomes (16 * 255 + 15) / 31 = 132, and 31
// becomes 255. A channel without a mask gives 0, which also avoids dividing by zero.
uint8_t Extract(uint32_t value, uint32_t mask, int shift, int bits) {
    if (bits == 0) return 0;
    uint32_t v = (value & mask) >> shift;
    // Shifting a 32-bit value by 32 is undefined, so a full-width mask gets its maximum directly.
    uint32_t maxv = bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
    return static_cast<uint8_t>((static_cast<uint64_t>(v) * 255 + maxv / 2) / maxv);
}

void PutU16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(v & 0xFF);
    out.push_back((v >> 8) & 0xFF);
}
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    PutU16(out, v & 0xFFFF);
    PutU16(out, v >> 16);
}

// libpng hands over the file in successive pieces; they are appended to the vector that WritePng
// registered.
void PngWrite(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}
// The limit of 200 is the size of the message buffer in EncodePNG; the two must change together.
void PngError(png_structp png, png_const_charp message) {
    auto* text = static_cast<char*>(png_get_error_ptr(png));
    std::snprintf(text, 200, "%s", message);
    png_longjmp(png, 1);
}
void PngWarning(png_structp, png_const_charp) {}

bool WritePng(const TImage& image, std::vector<uint8_t>* out, char* message) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, message, PngError, PngWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    // Catches a failed info struct as well as errors that jump back from the calls below. In the
    // first case the text preset by EncodePNG stands as the message.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, out, PngWrite, nullptr);
    png_set_IHDR(png, info, image.Width, image.Height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < image.Height; ++y) png_write_row(png, const_cast<png_bytep>(image.Pixel(0, y)));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

// The colour is packed as 0xRRGGBBAA, so the default is opaque black. A negative side counts as 0
// for the buffer, while Width and Height keep the values passed.
TImage::TImage(int width, int height, uint32_t rgba) : Width(width), Height(height) {
    Pixels.resize(static_cast<size_t>(std::max(width, 0)) * std::max(height, 0) * 4);
    for (size_t i = 0; i < Pixels.size(); i += 4) {
        Pixels[i] = rgba >> 24;
        Pixels[i + 1] = (rgba >> 16) & 0xFF;
        Pixels[i + 2] = (rgba >> 8) & 0xFF;
        Pixels[i + 3] = rgba & 0xFF;
    }
}

TImage LoadJPEGFromMemory(const void* data, size_t size, const std::string& fileName) {
    if (size < 4) BadPicture(fileName, "file is truncated");
    TImage image;
    char message[JMSG_LENGTH_MAX];
    if (!DecodeJpeg(static_cast<const unsigned char*>(data), static_cast<unsigned long>(size), &image,
                    message))
        BadPicture(fileName, message);
    return image;
}

TImage LoadBMPFromMemory(const void* data, size_t size, const std::string& fileName) {
    TByteReader r(static_cast<const uint8_t*>(data), size, fileName);
    r.Need(0, 14);
    if (r.U16(0) != 0x4D42) BadPicture(fileName, "not a Windows bitmap");
    uint32_t pixelOffset = r.U32(10);
    uint32_t headerSize = r.U32(14);
    // With at least 40 bytes, the header fields read below, the last of which ends at offset 50,
    // lie inside the range checked next.
    if (headerSize < 40 || headerSize > 1024) BadPicture(fileName, "unsupported bitmap header");
    r.Need(14, headerSize);
    int32_t width = r.I32(18), rawHeight = r.I32(22);
    uint16_t planes = r.U16(26), bits = r.U16(28);
    uint32_t compression = r.U32(30), colorsUsed = r.U32(46);
    bool topDown = rawHeight < 0;
    // Widened before negating, because the most negative 32-bit height has no positive counterpart
    // in 32 bits.
    long long height = topDown ? -static_cast<long long>(rawHeight) : rawHeight;
    if (planes != 1) BadPicture(fileName, "bad plane count");
    CheckSize(width, height, fileName);
    if (bits != 8 && bits != 24 && bits != 32)
        BadPicture(fileName, "unsupported bit depth " + std::to_string(bits) + " (8, 24 or 32)");
    // Colour masks: 32 bits may use bit fields (given after a 40-byte header, or inside a larger one).
    uint32_t masks[4] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0};
    bool ownAlpha = false;
    if (compression == 3 || compression == 6) {
        if (bits != 32) BadPicture(fileName, "bit fields need 32 bits per pixel");
        // Offset 54 serves both layouts: it is the first byte after a 40-byte header, and the
        // place of the mask fields in a larger one.
        size_t at = 14 + 40;
        masks[0] = r.U32(at);
        masks[1] = r.U32(at + 4);
        masks[2] = r.U32(at + 8);
        if (compression == 6 || headerSize >= 56) masks[3] = r.U32(at + 12);
        ownAlpha = masks[3] != 0;
    } else if (compression != 0) {
        BadPicture(fileName, "compressed bitmaps are not supported");
    }
    // Has 256 entries whatever count the file gives, so a pixel byte cannot index past the end;
    // entries the file does not fill stay zero, alpha included.
    uint8_t palette[256][4] = {};
    if (bits == 8) {
        uint32_t count = colorsUsed == 0 ? 256 : colorsUsed;
        if (count > 256) BadPicture(fileName, "palette too large");
        size_t at = 14 + headerSize;
        r.Need(at, count * 4);
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t* p = r.At(at + 4 * i);
            palette[i][0] = p[2];
            palette[i][1] = p[1];
            palette[i][2] = p[0];
            palette[i][3] = 255;
        }
    }
    // Rows are padded to whole 4-byte units: 3 pixels of 24 bits are 72 bits, and (72 + 31) / 32 *
    // 4 gives 12 bytes, 9 of them pixels.
    size_t stride = ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
    // Covers the rows in one check, so the loops below read without checking, and a short file
    // fails before the picture is allocated.
    r.Need(pixelOffset, stride * static_cast<size_t>(height));

    TImage image(width, static_cast<int>(height), 0);
    int shift[4], nbits[4];
    for (int c = 0; c < 4; ++c) MaskShift(masks[c], shift[c], nbits[c]);
    bool anyAlpha = false;
    for (int y = 0; y < image.Height; ++y) {
        // Bottom-up files store the last row first: with 3 rows, picture row 0 comes from file row
        // 2.
        int fileRow = topDown ? y : image.Height - 1 - y;
        const uint8_t* src = r.At(pixelOffset + stride * fileRow);
        uint8_t* dst = image.Pixel(0, y);
        for (int x = 0; x < image.Width; ++x, dst += 4) {
            if (bits == 8) {
                std::memcpy(dst, palette[src[x]], 4);
            } else if (bits == 24) {
                dst[0] = src[3 * x + 2];
                dst[1] = src[3 * x + 1];
                dst[2] = src[3 * x];
                dst[3] = 255;
            } else {
                const uint8_t* p = src + 4 * x;
                uint32_t v = p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
                for (int c = 0; c < 3; ++c) dst[c] = Extract(v, masks[c], shift[c], nbits[c]);
                if (ownAlpha) {
                    dst[3] = Extract(v, masks[3], shift[3], nbits[3]);
                } else {
                    // Plain 32-bit bitmaps usually leave the fourth byte 0: alpha only counts
                    // when some pixel sets it.
                    dst[3] = p[3];
                    anyAlpha |= p[3] != 0;
                }
            }
        }
    }
    // Known only after the last row: with no alpha set anywhere the fourth byte is taken as
    // unused, and the picture is made opaque instead of fully transparent.
    if (bits == 32 && !ownAlpha && !anyAlpha)
        for (size_t i = 3; i < image.Pixels.size(); i += 4) image.Pixels[i] = 255;
    return image;
}

TImage LoadImageFromMemory(const void* data, size_t size, const std::string& fileName) {
    auto* bytes = static_cast<const uint8_t*>(data);
    // The size is tested before the bytes are looked at, so empty data falls through to the error
    // at the end.
    if (size >= 2 && bytes[0] == 'B' && bytes[1] == 'M') return LoadBMPFromMemory(data, size, fileName);
    if (size >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF)
        return LoadJPEGFromMemory(data, size, fileName);
    BadPicture(fileName, "neither a JPEG picture nor a Windows bitmap");
}

TImage LoadImageFromFile(const std::string& fileName) {
    auto stream = CreateFileStream(fileName, TFileMode::fmOpenRead);
    std::string bytes = ReadStreamText(*stream, fileName, MaxMediaFileBytes);
    return LoadImageFromMemory(bytes.data(), bytes.size(), fileName);
}

std::vector<uint8_t> EncodeJPEG(const TImage& image, int quality, bool grayscale) {
    Assert(!image.Empty(), "Cannot encode an empty picture");
    // Owned here because the error jump inside EncodeJpeg would skip the vector's destructor. For
    // colour it stays empty and a null pointer is passed instead.
    std::vector<uint8_t> grayRow(grayscale ? image.Width : 0);
    TJpegOutput output;
    char message[JMSG_LENGTH_MAX];
    if (!EncodeJpeg(image, std::clamp(quality, 1, 100), grayscale ? grayRow.data() : nullptr, &output,
                    message)) {
        std::free(output.buffer);
        throw EFileError(std::string("Cannot encode JPEG: ") + message);
    }
    std::vector<uint8_t> out(output.buffer, output.buffer + output.size);
    std::free(output.buffer);
    return out;
}

std::vector<uint8_t> EncodeBMP(const TImage& image, int bitsPerPixel) {
    Assert(!image.Empty(), "Cannot encode an empty picture");
    Assert(bitsPerPixel == 24 || bitsPerPixel == 32, "Bitmaps are written with 24 or 32 bits");
    // Same padding rule as in LoadBMPFromMemory. A 3 x 2 picture at 24 bits has a stride of 12 and
    // 24 data bytes, so the file is 54 + 24 = 78 bytes long, where 54 is the two headers (14 +
    // 40).
    size_t stride = ((static_cast<size_t>(image.Width) * bitsPerPixel + 31) / 32) * 4;
    size_t dataSize = stride * image.Height;
    std::vector<uint8_t> out;
    out.reserve(54 + dataSize);
    out.push_back('B');
    out.push_back('M');
    PutU32(out, static_cast<uint32_t>(54 + dataSize));
    PutU32(out, 0);
    PutU32(out, 54);
    PutU32(out, 40);
    PutU32(out, image.Width);
    PutU32(out, image.Height); // bottom-up
    PutU16(out, 1);
    PutU16(out, bitsPerPixel);
    PutU32(out, 0);
    PutU32(out, static_cast<uint32_t>(dataSize));
    PutU32(out, 2835); // 72 dpi
    PutU32(out, 2835);
    PutU32(out, 0);
    PutU32(out, 0);
    for (int y = image.Height - 1; y >= 0; --y) {
        const uint8_t* p = image.Pixel(0, y);
        size_t rowStart = out.size();
        for (int x = 0; x < image.Width; ++x, p += 4) {
            out.push_back(p[2]);
            out.push_back(p[1]);
            out.push_back(p[0]);
            // LoadBMPFromMemory reads this alpha back, except that a picture with alpha 0 in all
            // pixels returns opaque.
            if (bitsPerPixel == 32) out.push_back(p[3]);
        }
        // Fills the row with zeros up to the stride; at 32 bits there is nothing to add.
        out.resize(rowStart + stride, 0);
    }
    return out;
}

std::vector<uint8_t> EncodePNG(const TImage& image) {
    Assert(!image.Empty(), "Cannot encode an empty picture");
    std::vector<uint8_t> out;
    // Preset for the failures in which libpng returns null without calling PngError.
    char message[200] = "out of memory";
    if (!WritePng(image, &out, message)) throw EFileError(std::string("Cannot encode PNG: ") + message);
    return out;
}

void SaveBytesToFile(const std::string& fileName, const std::vector<uint8_t>& bytes) {
    // The string is built from the byte range, so zero bytes are kept and do not end the data.
    WriteFileAtomically(fileName, std::string(bytes.begin(), bytes.end()));
}
