// Feeds arbitrary bytes to the height tile reader as a file: opening, decoding every tile
// of the index and asking the data source for tiles and heights must raise errors, never
// read or write outside a buffer, and never allocate what the file only claims.

#include "engine/base/Errors.h"
#include "engine/base/FileService.h"
#include "engine/terrain/HeightTileFile.h"
#include "engine/terrain/HeightTileFileHDS.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    SetFileStreamHook([&bytes](const std::string&, TFileMode) -> std::unique_ptr<std::iostream> {
        return std::make_unique<std::stringstream>(bytes, std::ios::in | std::ios::binary);
    });
    try {
        THeightTileFile file("fuzz.htf");
        size_t tiles = 0;
        for (const THeightTileInfo& t : file.TileIndex()) {
            if (++tiles > 64) break;
            try {
                file.GetTile(t.left, t.top);
            } catch (const EFileError&) {
            }
        }
        file.GetTile(0, 0);
    } catch (const EDravexError&) {
    }
    try {
        TGLHeightTileFileHDS hds;
        hds.SetHTFFileName("fuzz.htf");
        hds.SetMaxPoolSize(0);
        for (int i = 0; i < 4; ++i) {
            float x = float(i * 37 - 40), y = float(i * 23 - 10);
            hds.InterpolatedHeight(x, y, 64);
            hds.CleanUp();
        }
    } catch (const EDravexError&) {
    }
    SetFileStreamHook(nullptr);
    return 0;
}
