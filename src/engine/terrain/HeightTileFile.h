#pragma once
// Reader of height tile files (".htf"): a large grid of 16-bit heights cut into
// square tiles, each row of a tile packed on its own, with an index of the tiles
// at the end of the file. Only one tile is kept decoded at a time.
//
// Layout (little-endian, packed records):
//   header (28 bytes): "HTF100", index offset (int64), SizeX, SizeY, TileSize (int32), DefaultZ (int16)
//   tile index: count (int32), then count entries of 30 bytes:
//     left, top, width, height (int32), min, max, average (int16), packed data offset (int64)
//   packed rows: header byte (bit 7 leading DefaultZ run, bit 6 trailing run, bits 0-5 method),
//     optional run counts, then the middle samples: 0 raw int16, 1 int16 + int8 deltas (0x80
//     announces a new int16), 2 runs of (int16, count byte + 1, 255 continues); others read as raw.

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

// The 28-byte file header.
struct THTFHeader {
    char FileVersion[6] = {};
    int64_t TileIndexOffset = 0; // bytes from the start of the file
    int32_t SizeX = 0;           // width of the whole grid, samples
    int32_t SizeY = 0;           // height of the whole grid, samples
    int32_t TileSize = 0;        // side of a tile, samples
    int16_t DefaultZ = 0;        // height of the samples that rows leave out
};

// One entry of the tile index.
struct THeightTileInfo {
    int32_t left = 0, top = 0;     // corner of the tile in the grid, samples
    int32_t width = 0, height = 0; // samples per row, rows
    int16_t min = 0, max = 0;      // lowest and highest height of the tile
    int16_t average = 0;           // not used when reading
    int64_t fileOffset = 0;        // start of the packed rows
};

// A decoded tile: its entry and width x height samples, row after row.
struct THeightTile {
    THeightTileInfo info;
    std::vector<int16_t> data;
};

// Sizes of the records on disk.
inline constexpr int kHTFHeaderSize = 28;
inline constexpr int kHTFTileInfoSize = 30;
// The largest TileSize the reader accepts: bounds the memory a header can ask for.
inline constexpr int kHTFMaxTileSize = 1024;

class THeightTileFile {
public:
    // Opens the file through CreateFileStream (shared reading) and reads the header and the
    // index. Raises EFileError "Invalid file type: "NAME"" for a wrong signature, EFileError
    // naming the file for anything else that does not fit, and the file service's errors.
    explicit THeightTileFile(const std::string& fileName);
    ~THeightTileFile();
    THeightTileFile(const THeightTileFile&) = delete;
    THeightTileFile& operator=(const THeightTileFile&) = delete;

    const std::string& FileName() const { return FFileName; }
    const THTFHeader& Header() const { return FHeader; }
    int SizeX() const { return FHeader.SizeX; }
    int SizeY() const { return FHeader.SizeY; }
    int TileSize() const { return FHeader.TileSize; }
    int16_t DefaultZ() const { return FHeader.DefaultZ; }
    // The tile entries in file order.
    const std::vector<THeightTileInfo>& TileIndex() const { return FTileIndex; }

    // Index in TileIndex of the first entry with exactly this corner, or -1.
    int FindTile(int left, int top) const;
    // The decoded tile with this corner, or nullptr when the file has none. The tile stays
    // valid until the next call. Decodes only when the corner differs from the last one.
    // Raises EFileError naming the file and the tile when its packed data is malformed.
    const THeightTile* GetTile(int left, int top);

    // Decodes packed rows into dest (info.width x info.height samples, row after row).
    // Raises EFileError with a message naming the problem (the caller adds file and tile)
    // when a row does not fit the tile or the data ends early. Never reads past size bytes.
    static void UnpackTile(const uint8_t* packed, size_t size, const THeightTileInfo& info, int16_t defaultZ,
                           int16_t* dest);

private:
    static int Bucket(int left, int top);
    [[noreturn]] void Fail(const std::string& problem) const;
    void ReadHeaderAndIndex();
    void ReadAt(int64_t offset, void* buffer, size_t size);

    std::string FFileName;
    std::unique_ptr<std::iostream> FStream;
    int64_t FFileSize = 0;
    THTFHeader FHeader;
    std::vector<THeightTileInfo> FTileIndex;
    std::vector<std::vector<int>> FTileHash; // 1024 lists of TileIndex positions
    THeightTile FCurrentTile;                // left is INT32_MAX while no tile is decoded
    std::vector<uint8_t> FPackedData;
};
