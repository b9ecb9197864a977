/*
 * Answers the terrain's tile requests from a height tile file. The setters change their settings
 * under the pool lock and mark the pooled tiles dirty. Prepare opens the file when it is first
 * needed, maps the requested corner onto the file's grid, and either fills the tile or declares it
 * empty.
 */
#include "engine/terrain/HeightTileFileHDS.h"

#include "engine/base/Errors.h"
#include "engine/terrain/HeightTileFile.h"

#include <algorithm>

TGLHeightTileFileHDS::TGLHeightTileFileHDS() = default;
TGLHeightTileFileHDS::~TGLHeightTileFileHDS() = default;

void TGLHeightTileFileHDS::SetHTFFileName(const std::string& fileName) {
    std::lock_guard guard(PoolLock());
    if (fileName == FHTFFileName) return;
    FHTFFileName = fileName;
    // The new name is not opened here but in the next Prepare, so a bad file raises its error
    // there.
    FFile.reset();
    MarkDirtyLocked();
}

void TGLHeightTileFileHDS::SetInfiniteWrap(bool wrap) {
    std::lock_guard guard(PoolLock());
    if (wrap == FInfiniteWrap) return;
    FInfiniteWrap = wrap;
    MarkDirtyLocked();
}

void TGLHeightTileFileHDS::SetMinElevation(int elevation) {
    std::lock_guard guard(PoolLock());
    if (elevation == FMinElevation) return;
    FMinElevation = elevation;
    MarkDirtyLocked();
}

void TGLHeightTileFileHDS::Prepare(THeightData& data) {
    if (!FFile) {
        if (FHTFFileName.empty()) {
            data.SetDataState(THeightDataState::hdsNone);
            return;
        }
        FFile = std::make_unique<THeightTileFile>(FHTFFileName);
    }
    const int s = data.Size();
    Assert(FFile->TileSize() == s, "HTF TileSize and HeightData size don't match");

    int x = data.XLeft(), y = data.YTop();
    if (FInfiniteWrap) {
        // The % operator keeps the sign of x, so -64 in a grid 4096 wide stays -64 and needs the
        // addition to become 4032.
        x %= FFile->SizeX();
        if (x < 0) x += FFile->SizeX();
        y %= FFile->SizeY();
        if (y < 0) y += FFile->SizeY();
    }
    const THeightTile* tile = FFile->GetTile(x, y);
    if (tile == nullptr || FMinElevation >= tile->info.max) {
        data.SetDataState(THeightDataState::hdsNone);
        return;
    }
    // Row by row: a tile at the edge of a map that does not wrap may be narrower or shorter
    // than the request, and its missing samples repeat its last ones.
    const int w = tile->info.width, h = tile->info.height;
    const THeightDataType requested = data.DataType();
    int16_t* out = data.AllocateSmallInt();
    for (int row = 0; row < s; ++row) {
        // A 40 x 10 tile in a request of 64 repeats row 9 downwards and sample 39 to the right.
        // The index checks guarantee that w and h are at least 1.
        const int16_t* src = tile->data.data() + size_t(std::min(row, h - 1)) * size_t(w);
        int16_t* dst = out + size_t(row) * size_t(s);
        std::copy_n(src, w, dst);
        std::fill(dst + w, dst + s, src[w - 1]);
    }
    data.SetHeightRange(tile->info.min, tile->info.max);
    data.ConvertTo(requested);
    data.SetDataState(THeightDataState::hdsReady);
}
