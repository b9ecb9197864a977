/*
 * Packs a height grid into the bytes of a tile file, and turns grids into binary PGM pictures and
 * back. The packer cuts the grid into tiles, codes each row on its own in the shortest of several
 * forms and appends it all to one string. The tile index comes last, since its offsets are known
 * only once the tiles are written, and its position is patched into the header.
 */
#include "HeightTileWriter.h"

#include "engine/base/Errors.h"
#include "engine/terrain/HeightTileFile.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>

namespace {

void PutI16(std::string& out, int v) {
    out += char(v & 0xFF);
    out += char((v >> 8) & 0xFF);
}
void PutI32(std::string& out, int32_t v) {
    for (int i = 0; i < 4; ++i) out += char((uint32_t(v) >> (8 * i)) & 0xFF);
}
void PutI64(std::string& out, int64_t v) {
    for (int i = 0; i < 8; ++i) out += char((uint64_t(v) >> (8 * i)) & 0xFF);
}
void PatchI64(std::string& out, size_t at, int64_t v) {
    for (int i = 0; i < 8; ++i) out[at + size_t(i)] = char((uint64_t(v) >> (8 * i)) & 0xFF);
}

std::string PackRaw(const int16_t* s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) PutI16(out, s[i]);
    return out;
}

// Stores the first sample whole, so n must be at least 1; PackRow skips this method for an empty
// middle.
std::string PackDelta(const int16_t* s, int n) {
    std::string out;
    PutI16(out, s[0]);
    for (int i = 1; i < n; ++i) {
        int d = s[i] - s[i - 1];
        // A difference of -128 is kept out because its byte, 0x80, marks a whole sample. For 100,
        // 103, 400 the output is 100 in two bytes, 03, then 80 and 400 in two bytes.
        if (d >= -127 && d <= 127) {
            out += char(int8_t(d));
        } else {
            out += char(0x80);
            PutI16(out, s[i]);
        }
    }
    return out;
}

std::string PackRuns(const int16_t* s, int n) {
    std::string out;
    int i = 0;
    while (i < n) {
        int16_t v = s[i];
        PutI16(out, v);
        if (n - i == 1) break; // the last sample takes no count
        int len = 1;
        while (i + len < n && s[i + len] == v) ++len;
        // A chain ends with a count below 255, so it never holds a multiple of 256.
        if (len % 256 == 0) --len;
        // A sample dropped above starts the next run: 256 equal samples become a run of 255, and
        // the last one is coded again as a new value.
        i += len;
        // Each 255 stands for 256 samples and says that the chain goes on; the closing byte is the
        // rest less one. A run of 600 gives 255, 255, 87.
        while (len > 256) {
            out += char(255);
            len -= 256;
        }
        out += char(len - 1);
    }
    return out;
}

// The smallest coding of one row: header, run counts and middle part.
std::string PackRow(const int16_t* row, int width, int16_t defaultZ) {
    // Each count must fit one byte, hence the limit of 255. The trailing run stops where the
    // leading one ended, so no sample is counted twice: 65 samples at defaultZ give lead 65, trail
    // 0 and a two-byte row.
    int lead = 0, trail = 0;
    while (lead < width && lead < 255 && row[lead] == defaultZ) ++lead;
    while (trail < width - lead && trail < 255 && row[width - 1 - trail] == defaultZ) ++trail;
    std::string best;
    const int leads[] = {0, lead}, trails[] = {0, trail};
    for (int l : leads) {
        for (int t : trails) {
            int n = width - l - t;
            for (int method = 0; method < 3; ++method) {
                if (method == 1 && n < 1) continue;
                std::string row_;
                // Bit 7 announces a leading count, bit 6 a trailing count, and the low bits hold
                // the method: 0xC1 is a delta row with both counts.
                row_ += char((l ? 0x80 : 0) | (t ? 0x40 : 0) | method);
                if (l) row_ += char(l);
                if (t) row_ += char(t);
                const int16_t* mid = row + l;
                row_ += method == 0 ? PackRaw(mid, n) : method == 1 ? PackDelta(mid, n) : PackRuns(mid, n);
                if (best.empty() || row_.size() < best.size()) best = std::move(row_);
            }
        }
    }
    return best;
}

[[noreturn]] void Fail(const std::string& name, const std::string& problem) {
    throw EFileError("\"" + name + "\": " + problem);
}

} // namespace

std::string PackHeightTileFile(const THeightGrid& grid, bool wrap, int16_t defaultZ,
                               const std::string& name) {
    const int W = grid.Width, H = grid.Height;
    if (W < 1 || H < 1 || grid.Samples.size() != size_t(W) * size_t(H)) Fail(name, "empty height grid");
    if (wrap && (W % kHTFPackTileStep != 0 || H % kHTFPackTileStep != 0))
        Fail(name, "a wrapping grid needs sides that are multiples of 64, not " + std::to_string(W) + " x " +
                       std::to_string(H));

    std::string out = "HTF100";
    PutI64(out, 0); // index offset, patched at the end
    PutI32(out, W);
    PutI32(out, H);
    PutI32(out, kHTFPackTileSize);
    PutI16(out, defaultZ);

    std::vector<THeightTileInfo> index;
    std::vector<int16_t> tile(size_t(kHTFPackTileSize) * kHTFPackTileSize);
    // Without wrap a further tile needs a sample beyond the shared border: side 65 has one tile,
    // side 66 a second one at 64 that is two samples wide. Corner 0 is accepted outright for a
    // side of 1.
    auto hasTileAt = [&](int corner, int side) {
        return wrap ? corner < side : corner == 0 || corner + 1 < side;
    };
    for (int top = 0; hasTileAt(top, H); top += kHTFPackTileStep) {
        for (int left = 0; hasTileAt(left, W); left += kHTFPackTileStep) {
            THeightTileInfo info;
            info.left = left;
            info.top = top;
            info.width = wrap ? kHTFPackTileSize : std::min(kHTFPackTileSize, W - left);
            info.height = wrap ? kHTFPackTileSize : std::min(kHTFPackTileSize, H - top);
            int lo = std::numeric_limits<int>::max(), hi = std::numeric_limits<int>::min();
            int64_t sum = 0;
            for (int y = 0; y < info.height; ++y) {
                for (int x = 0; x < info.width; ++x) {
                    // The modulo matters only with wrap: in a grid 128 wide, the tile at 64 reads
                    // its last column at 128 % 128 = 0.
                    int16_t v = grid.At((left + x) % W, (top + y) % H);
                    tile[size_t(y) * size_t(info.width) + size_t(x)] = v;
                    lo = std::min<int>(lo, v);
                    hi = std::max<int>(hi, v);
                    sum += v;
                }
            }
            int64_t count = int64_t(info.width) * info.height;
            info.min = int16_t(lo);
            info.max = int16_t(hi);
            // Integer division cuts towards zero, so half the count is first added away from zero:
            // 3.5 becomes 4 and -3.5 becomes -4.
            info.average = int16_t((sum >= 0 ? sum + count / 2 : sum - count / 2) / count);
            info.fileOffset = int64_t(out.size());
            // A flat tile stores no rows; its equal min and max in the index already give every
            // height.
            if (lo != hi) {
                for (int y = 0; y < info.height; ++y)
                    out += PackRow(tile.data() + size_t(y) * size_t(info.width), info.width, defaultZ);
            }
            index.push_back(info);
        }
    }

    // 6 is the length of the signature, after which the placeholder stands. This must come before
    // the tile count is appended, as the index starts at the present end.
    PatchI64(out, 6, int64_t(out.size()));
    PutI32(out, int32_t(index.size()));
    for (const THeightTileInfo& t : index) {
        PutI32(out, t.left);
        PutI32(out, t.top);
        PutI32(out, t.width);
        PutI32(out, t.height);
        PutI16(out, t.min);
        PutI16(out, t.max);
        PutI16(out, t.average);
        PutI64(out, t.fileOffset);
    }
    return out;
}

THeightGrid ReadPGM(const std::string& bytes, const std::string& name, int offset) {
    size_t pos = 0;
    // Header fields are separated by white space; "#" starts a comment up to the line's end.
    auto field = [&](const char* what) {
        while (pos < bytes.size()) {
            if (std::isspace(static_cast<unsigned char>(bytes[pos]))) {
                ++pos;
            } else if (bytes[pos] == '#') {
                while (pos < bytes.size() && bytes[pos] != '\n' && bytes[pos] != '\r') ++pos;
            } else {
                break;
            }
        }
        int value = 0;
        auto [end, ec] = std::from_chars(bytes.data() + pos, bytes.data() + bytes.size(), value);
        if (ec != std::errc() || value < 1) Fail(name, std::string("bad PGM ") + what);
        pos = size_t(end - bytes.data());
        return value;
    };
    if (bytes.compare(0, 2, "P5") != 0) Fail(name, "not a binary PGM picture (P5)");
    pos = 2;
    int width = field("width"), height = field("height"), maxval = field("maximum value");
    if (maxval > 65535) Fail(name, "bad PGM maximum value");
    if (width > 65536 || height > 65536) Fail(name, "PGM picture too large");
    if (pos >= bytes.size() || !std::isspace(static_cast<unsigned char>(bytes[pos])))
        Fail(name, "bad PGM header");
    // Exactly one white space byte ends the header; skipping more could swallow samples whose
    // bytes look like spaces.
    ++pos;
    const size_t bytesPerSample = maxval > 255 ? 2 : 1;
    const size_t count = size_t(width) * size_t(height);
    if (bytes.size() - pos < count * bytesPerSample) Fail(name, "PGM data is cut off");
    THeightGrid grid(width, height);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + pos);
    for (size_t i = 0; i < count; ++i) {
        int sample = bytesPerSample == 2 ? (p[2 * i] << 8 | p[2 * i + 1]) : p[i];
        int h = sample - offset;
        if (h < -32768 || h > 32767)
            Fail(name, "sample " + std::to_string(sample) + " at (" + std::to_string(i % size_t(width)) +
                           ", " + std::to_string(i / size_t(width)) +
                           ") is outside the 16-bit height range (offset " + std::to_string(offset) + ")");
        grid.Samples[i] = int16_t(h);
    }
    return grid;
}

// Heights that do not fit are clamped, not refused: -5 with offset 0 is written as 0. ReadPGM with
// the same offset restores the others.
std::string FormatPGM16(const THeightGrid& grid, int offset) {
    std::string out = "P5\n" + std::to_string(grid.Width) + " " + std::to_string(grid.Height) + "\n65535\n";
    out.reserve(out.size() + grid.Samples.size() * 2);
    for (int16_t h : grid.Samples) {
        int v = std::clamp(h + offset, 0, 65535);
        out += char(v >> 8);
        out += char(v & 0xFF);
    }
    return out;
}
