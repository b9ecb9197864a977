#pragma once
// Height tile files built byte by byte for the tests, and in-memory files served through
// the file service's hooks.

#include "engine/base/FileService.h"

#include <cstdint>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

// Serves the given files from memory while alive; other names fall through to the disk.
class TMemoryFiles {
public:
    TMemoryFiles() {
        SetFileStreamHook([this](const std::string& name, TFileMode) -> std::unique_ptr<std::iostream> {
            auto it = Files.find(name);
            if (it == Files.end()) return nullptr;
            ++Opens;
            return std::make_unique<std::stringstream>(it->second, std::ios::in | std::ios::binary);
        });
        SetFileStreamExistsHook([this](const std::string& name) { return Files.count(name) > 0; });
    }
    ~TMemoryFiles() {
        SetFileStreamHook(nullptr);
        SetFileStreamExistsHook(nullptr);
    }
    TMemoryFiles(const TMemoryFiles&) = delete;
    TMemoryFiles& operator=(const TMemoryFiles&) = delete;

    std::map<std::string, std::string> Files;
    int Opens = 0;
};

inline void PutI16(std::string& s, int v) {
    s += char(v & 0xFF);
    s += char((v >> 8) & 0xFF);
}
inline void PutI32(std::string& s, int64_t v) {
    for (int i = 0; i < 4; ++i) s += char((uint64_t(v) >> (8 * i)) & 0xFF);
}
inline void PutI64(std::string& s, int64_t v) {
    for (int i = 0; i < 8; ++i) s += char((uint64_t(v) >> (8 * i)) & 0xFF);
}

// A height tile file assembled from hand-written packed rows.
struct THTFBuilder {
    struct Tile {
        int left, top, width, height, min, max;
        std::string packed;
        int64_t offsetOverride = -1; // written instead of the real offset when >= 0
    };
    int sizeX = 128, sizeY = 128, tileSize = 65, defaultZ = 0;
    std::vector<Tile> tiles;
    int64_t indexOffsetOverride = -1;
    int64_t countOverride = -1;

    THTFBuilder& Add(int left, int top, int width, int height, int min, int max, std::string packed = {}) {
        tiles.push_back({left, top, width, height, min, max, std::move(packed)});
        return *this;
    }

    std::string Build() const {
        std::string s = "HTF100";
        PutI64(s, 0);
        PutI32(s, sizeX);
        PutI32(s, sizeY);
        PutI32(s, tileSize);
        PutI16(s, defaultZ);
        std::vector<int64_t> offsets;
        for (const Tile& t : tiles) {
            offsets.push_back(int64_t(s.size()));
            s += t.packed;
        }
        int64_t index = indexOffsetOverride >= 0 ? indexOffsetOverride : int64_t(s.size());
        for (int i = 0; i < 8; ++i) s[6 + size_t(i)] = char((uint64_t(index) >> (8 * i)) & 0xFF);
        PutI32(s, countOverride >= 0 ? countOverride : int64_t(tiles.size()));
        for (size_t i = 0; i < tiles.size(); ++i) {
            const Tile& t = tiles[i];
            PutI32(s, t.left);
            PutI32(s, t.top);
            PutI32(s, t.width);
            PutI32(s, t.height);
            PutI16(s, t.min);
            PutI16(s, t.max);
            PutI16(s, (t.min + t.max) / 2);
            PutI64(s, t.offsetOverride >= 0 ? t.offsetOverride : offsets[i]);
        }
        return s;
    }
};

// Packed bytes from a list of byte values, with I16(v) for 16-bit values.
struct TBytes {
    std::string s;
    TBytes& B(int v) {
        s += char(v & 0xFF);
        return *this;
    }
    TBytes& I16(int v) {
        PutI16(s, v);
        return *this;
    }
};
