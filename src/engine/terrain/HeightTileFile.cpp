/*
 * Opens a height tile file, checks its header and tile index, and decodes single tiles on request.
 * The constructor checks every index entry, so later lookups can rely on sizes that fit TileSize
 * and on data offsets that never go backwards. GetTile finds an entry through a hash of its
 * corner, reads the packed bytes unless the tile is flat, and has UnpackTile expand them row by
 * row. The stream and both buffers are shared by all calls, so a new tile overwrites the last.
 */
#include "engine/terrain/HeightTileFile.h"

#include "engine/base/Errors.h"
#include "engine/base/FileService.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <istream>

namespace {

constexpr int kHashSize = 1024;
constexpr int kLeadingRun = 0x80;
constexpr int kTrailingRun = 0x40;
constexpr int kMethodMask = 0x3F;
constexpr int kMethodDelta = 1;
constexpr int kMethodRuns = 2;
constexpr uint8_t kDeltaNewValue = 0x80;

// The most bytes one row of `width` samples can take in any method: header, two run counts,
// and three bytes a sample (a delta escape with its value, or a value with its count).
int64_t MaxPackedRowSize(int width) {
    return 3 + 3 * int64_t(width);
}

int16_t GetI16(const uint8_t* p) {
    return int16_t(uint16_t(p[0] | (p[1] << 8)));
}
int32_t GetI32(const uint8_t* p) {
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}
int64_t GetI64(const uint8_t* p) {
    // The low half passes through uint32_t so that its top bit is not extended over the high half.
    return int64_t(uint64_t(uint32_t(GetI32(p))) | uint64_t(uint32_t(GetI32(p + 4))) << 32);
}

// Reads bytes of one tile's packed data, failing instead of running past its end.
class TPackedReader {
public:
    TPackedReader(const uint8_t* data, size_t size) : FData(data), FSize(size) {}
    uint8_t Byte(int row) {
        if (FPos + 1 > FSize) Truncated(row);
        return FData[FPos++];
    }
    int16_t Value(int row) {
        if (FPos + 2 > FSize) Truncated(row);
        int16_t v = GetI16(FData + FPos);
        FPos += 2;
        return v;
    }

private:
    [[noreturn]] static void Truncated(int row) {
        throw EFileError("packed data ends in row " + std::to_string(row));
    }
    const uint8_t* FData;
    size_t FSize;
    size_t FPos = 0;
};

[[noreturn]] void RowError(int row, const std::string& problem) {
    throw EFileError("row " + std::to_string(row) + ": " + problem);
}

// The first sample is a full int16; each later one is a signed byte to add, or 0x80 and a new
// int16. From 100, the bytes 0x05, 0xFE give 105, 103. Since 0x80 is taken, a single byte can step
// by -127 to 127 only.
void UnpackDelta(TPackedReader& in, int row, int16_t* out, int n) {
    if (n < 1) RowError(row, "delta-packed part without samples");
    int value = in.Value(row);
    out[0] = int16_t(value);
    for (int i = 1; i < n; ++i) {
        uint8_t b = in.Byte(row);
        if (b == kDeltaNewValue) {
            value = in.Value(row);
        } else {
            // The sum is kept in an int, so a step past 32767 is caught below instead of wrapping
            // in the int16 output.
            value += int8_t(b);
            if (value < INT16_MIN || value > INT16_MAX) RowError(row, "delta leaves the 16-bit range");
        }
        out[i] = int16_t(value);
    }
}

void UnpackRuns(TPackedReader& in, int row, int16_t* out, int n) {
    int i = 0;
    while (i < n) {
        int16_t value = in.Value(row);
        // A last single sample carries no count byte, since its run can only be one long.
        if (n - i == 1) {
            out[i++] = value;
            break;
        }
        int count;
        // Each count byte stands for 1 to 256 samples of the same value, and 255 means another
        // count follows: a run of 300 is 255, then 43 (256 + 44).
        do {
            count = in.Byte(row);
            if (count + 1 > n - i) RowError(row, "run goes past the row");
            std::fill_n(out + i, count + 1, value);
            i += count + 1;
        } while (count == 255);
    }
}

} // namespace

THeightTileFile::THeightTileFile(const std::string& fileName) : FFileName(fileName) {
    FStream = CreateFileStream(fileName, TFileMode::fmOpenRead);
    ReadHeaderAndIndex();
}

THeightTileFile::~THeightTileFile() = default;

void THeightTileFile::Fail(const std::string& problem) const {
    throw EFileError("Malformed height tile file \"" + FFileName + "\": " + problem);
}

void THeightTileFile::ReadAt(int64_t offset, void* buffer, size_t size) {
    // The size is compared with what remains after offset, not added to it, so a huge offset
    // cannot overflow a sum.
    if (offset < 0 || offset > FFileSize || int64_t(size) > FFileSize - offset)
        Fail("read past the end of the file");
    // An earlier short read leaves the fail bit set, and seekg would then do nothing.
    FStream->clear();
    FStream->seekg(offset);
    FStream->read(static_cast<char*>(buffer), std::streamsize(size));
    if (size_t(FStream->gcount()) != size) throw EFileError("Cannot read file \"" + FFileName + "\"");
}

void THeightTileFile::ReadHeaderAndIndex() {
    FStream->seekg(0, std::ios::end);
    std::streamoff end = FStream->tellg();
    if (!*FStream || end < 0) throw EFileError("Cannot read file \"" + FFileName + "\"");
    FFileSize = end;

    uint8_t raw[kHTFHeaderSize] = {};
    if (FFileSize < kHTFHeaderSize) {
        // Too short to hold a header: tell a foreign file from a cut-off one by its signature.
        size_t have = size_t(FFileSize);
        ReadAt(0, raw, have);
        if (have < 6 || std::memcmp(raw, "HTF100", 6) != 0)
            throw EFileError("Invalid file type: \"" + FFileName + "\"");
        Fail("the header is cut off");
    }
    ReadAt(0, raw, kHTFHeaderSize);
    if (std::memcmp(raw, "HTF100", 6) != 0) throw EFileError("Invalid file type: \"" + FFileName + "\"");
    std::memcpy(FHeader.FileVersion, raw, 6);
    FHeader.TileIndexOffset = GetI64(raw + 6);
    FHeader.SizeX = GetI32(raw + 14);
    FHeader.SizeY = GetI32(raw + 18);
    FHeader.TileSize = GetI32(raw + 22);
    FHeader.DefaultZ = GetI16(raw + 26);

    if (FHeader.SizeX <= 0 || FHeader.SizeY <= 0)
        Fail("grid size " + std::to_string(FHeader.SizeX) + " x " + std::to_string(FHeader.SizeY));
    if (FHeader.TileSize <= 0 || FHeader.TileSize > kHTFMaxTileSize)
        Fail("tile size " + std::to_string(FHeader.TileSize) + " (1 to " + std::to_string(kHTFMaxTileSize) +
             ")");
    int64_t indexOffset = FHeader.TileIndexOffset;
    if (indexOffset < kHTFHeaderSize || indexOffset > FFileSize - 4)
        Fail("tile index offset " + std::to_string(indexOffset) + " outside the file");

    uint8_t countBytes[4];
    ReadAt(indexOffset, countBytes, 4);
    int32_t count = GetI32(countBytes);
    // Bounding count by the bytes left keeps a bad count from asking for a huge allocation below.
    int64_t room = (FFileSize - indexOffset - 4) / kHTFTileInfoSize;
    if (count < 0 || count > room) Fail("tile count " + std::to_string(count) + " does not fit the file");

    std::vector<uint8_t> entries(size_t(count) * kHTFTileInfoSize);
    if (count > 0) ReadAt(indexOffset + 4, entries.data(), entries.size());
    FTileIndex.resize(size_t(count));
    for (int i = 0; i < count; ++i) {
        const uint8_t* p = entries.data() + size_t(i) * kHTFTileInfoSize;
        THeightTileInfo& t = FTileIndex[size_t(i)];
        t.left = GetI32(p);
        t.top = GetI32(p + 4);
        t.width = GetI32(p + 8);
        t.height = GetI32(p + 12);
        t.min = GetI16(p + 16);
        t.max = GetI16(p + 18);
        t.average = GetI16(p + 20);
        t.fileOffset = GetI64(p + 22);
        std::string name = "tile " + std::to_string(i) + " (" + std::to_string(t.left) + ", " +
                           std::to_string(t.top) + "): ";
        if (t.width < 1 || t.width > FHeader.TileSize || t.height < 1 || t.height > FHeader.TileSize)
            Fail(name + "size " + std::to_string(t.width) + " x " + std::to_string(t.height) +
                 " does not fit the tile size " + std::to_string(FHeader.TileSize));
        if (t.min > t.max)
            Fail(name + "min " + std::to_string(t.min) + " above max " + std::to_string(t.max));
        // An offset equal to the start of the index passes: a flat tile needs no packed bytes and
        // may sit there.
        if (t.fileOffset < kHTFHeaderSize || t.fileOffset > indexOffset)
            Fail(name + "data offset " + std::to_string(t.fileOffset) + " outside the tile data");
        // GetTile takes the next entry's offset as the end of a tile's data, so this order keeps
        // that length from going negative. Equal offsets are accepted.
        if (i > 0 && t.fileOffset < FTileIndex[size_t(i) - 1].fileOffset)
            Fail(name + "data offset " + std::to_string(t.fileOffset) + " before the previous tile's");
    }

    FTileHash.assign(kHashSize, {});
    // Filling the lists in index order makes FindTile return the first of several entries with the
    // same corner.
    for (int i = 0; i < count; ++i)
        FTileHash[size_t(Bucket(FTileIndex[size_t(i)].left, FTileIndex[size_t(i)].top))].push_back(i);

    FCurrentTile.info.left = INT32_MAX;
    // Sized once for the largest tile the index checks let through. A smaller tile fills only the
    // first width * height samples, its rows width apart, not TileSize.
    FCurrentTile.data.assign(size_t(FHeader.TileSize) * size_t(FHeader.TileSize), 0);
}

// Folds left + 16 * top into ten bits by adding the upper parts of the key to its lowest. The
// corner (64, 128) has the key 64 + 2048 = 2112, which gives 64 + 2 + 0 = bucket 66. The mask
// 0x3FF has to match kHashSize.
int THeightTileFile::Bucket(int left, int top) {
    uint32_t key = uint32_t(left) + uint32_t(top) * 16u;
    return int(((key & 0x3FF) + (key >> 10) + (key >> 20)) & 0x3FF);
}

int THeightTileFile::FindTile(int left, int top) const {
    for (int i : FTileHash[size_t(Bucket(left, top))]) {
        const THeightTileInfo& t = FTileIndex[size_t(i)];
        if (t.left == left && t.top == top) return i;
    }
    return -1;
}

const THeightTile* THeightTileFile::GetTile(int left, int top) {
    if (FCurrentTile.info.left == left && FCurrentTile.info.top == top) return &FCurrentTile;
    int i = FindTile(left, top);
    if (i < 0) return nullptr;
    const THeightTileInfo& info = FTileIndex[size_t(i)];
    // No length is stored: a tile's data runs to the next tile's offset, or to the index for the
    // last tile. The cap below is 64 * 195 = 12480 bytes for a 64 x 64 tile.
    int64_t next =
        size_t(i) + 1 < FTileIndex.size() ? FTileIndex[size_t(i) + 1].fileOffset : FHeader.TileIndexOffset;
    // A well-formed row never needs more than this; whatever lies beyond it is not read.
    int64_t size = std::min(next - info.fileOffset, info.height * MaxPackedRowSize(info.width));

    // Until decoding succeeds the current tile holds nothing, so a failed tile fails again.
    FCurrentTile.info.left = INT32_MAX;
    if (info.min == info.max) {
        std::fill_n(FCurrentTile.data.begin(), size_t(info.width) * size_t(info.height), info.min);
    } else {
        FPackedData.resize(size_t(size));
        ReadAt(info.fileOffset, FPackedData.data(), size_t(size));
        // UnpackTile knows only the row, so its errors are caught here and given the file and the
        // tile.
        try {
            UnpackTile(FPackedData.data(), size_t(size), info, FHeader.DefaultZ, FCurrentTile.data.data());
        } catch (const EFileError& e) {
            Fail("tile " + std::to_string(i) + " (" + std::to_string(info.left) + ", " +
                 std::to_string(info.top) + "): " + e.what());
        }
    }
    FCurrentTile.info = info;
    return &FCurrentTile;
}

void THeightTileFile::UnpackTile(const uint8_t* packed, size_t size, const THeightTileInfo& info,
                                 int16_t defaultZ, int16_t* dest) {
    if (info.min == info.max) {
        std::fill_n(dest, size_t(info.width) * size_t(info.height), info.min);
        return;
    }
    TPackedReader in(packed, size);
    const int width = info.width;
    for (int row = 0; row < info.height; ++row) {
        int16_t* out = dest + size_t(row) * size_t(width);
        // A header of 0xC1 means a leading and a trailing run around deltas: with counts 10 and 4
        // in a row of 64, 50 samples are unpacked between them. The leading count comes first in
        // the data.
        int header = in.Byte(row);
        int leading = (header & kLeadingRun) ? in.Byte(row) : 0;
        int trailing = (header & kTrailingRun) ? in.Byte(row) : 0;
        // Keeps n below from going negative, which would put the writes outside the row. With n at
        // zero the raw and run methods read nothing, while UnpackDelta raises an error.
        if (leading + trailing > width)
            RowError(row, "runs of " + std::to_string(leading) + " and " + std::to_string(trailing) +
                              " samples do not fit a row of " + std::to_string(width));
        std::fill_n(out, leading, defaultZ);
        int n = width - leading - trailing;
        int16_t* middle = out + leading;
        switch (header & kMethodMask) {
        case kMethodDelta:
            UnpackDelta(in, row, middle, n);
            break;
        case kMethodRuns:
            UnpackRuns(in, row, middle, n);
            break;
        default:
            for (int i = 0; i < n; ++i) middle[i] = in.Value(row);
            break;
        }
        std::fill_n(middle + n, trailing, defaultZ);
    }
}
