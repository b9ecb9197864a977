#pragma once
// Height data for the terrain: square tiles of heights handed to the terrain renderer,
// kept in a pool in most-recently-used order, and the interpolated ground height that
// the world and the pilots ask for under any point.

#include <array>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

// How a tile stores its heights. hdtDefault asks for the source's native type.
enum class THeightDataType { hdtByte, hdtSmallInt, hdtSingle, hdtDefault };
// hdsQueued and hdsPreparing while a tile is being filled; hdsNone when the source has no
// data there (the renderer draws nothing and the ground height is the default height).
enum class THeightDataState { hdsQueued, hdsPreparing, hdsReady, hdsNone };

class THeightDataSource;

// One square tile of heights with its corner in the height grid. Owned by the pool of its
// source; a pointer to it stays valid until a clean-up frees it (never while it is in use).
class THeightData {
public:
    THeightData(int xLeft, int yTop, int size, THeightDataType dataType);

    int XLeft() const { return FXLeft; }
    int YTop() const { return FYTop; }
    int Size() const { return FSize; } // samples per side
    THeightDataType DataType() const { return FDataType; }
    THeightDataState DataState() const { return FDataState; }
    void SetDataState(THeightDataState state) { FDataState = state; }
    // Bytes of height storage.
    size_t DataSize() const;

    // Marked tiles are never handed out again and are freed at the next clean-up.
    bool DontUse() const { return FDontUse; }
    void SetDontUse() { FDontUse = true; }
    // The renderer registers a tile while it draws it; a clean-up frees no tile in use.
    int UseCounter() const { return FUseCounter; }
    void RegisterUse() { ++FUseCounter; }
    void Release() {
        if (FUseCounter > 0) --FUseCounter;
    }

    // Lowest and highest height of the tile, in the source's height units.
    float HeightMin() const { return FHeightMin; }
    float HeightMax() const { return FHeightMax; }
    void SetHeightRange(float min, float max) {
        FHeightMin = min;
        FHeightMax = max;
    }

    // Gives the tile storage of the type (Size x Size samples, row after row) and returns
    // it; the previous content is lost. hdtDefault is not a storage type.
    uint8_t* AllocateByte();
    int16_t* AllocateSmallInt();
    float* AllocateSingle();
    // Converts the stored heights to another type. Bytes clamp to 0..255.
    void ConvertTo(THeightDataType dataType);
    const uint8_t* ByteData() const { return FByte.data(); }
    const int16_t* SmallIntData() const { return FSmallInt.data(); }
    const float* SingleData() const { return FSingle.data(); }

    // Height of sample (x, y), 0 <= x, y < Size, in the source's units.
    float Height(int x, int y) const;
    // Height at (u, v) samples from the corner, linear over the two triangles of each grid
    // square (split along the diagonal from (ix, iy) to (ix + 1, iy + 1)). Points outside the
    // tile take the nearest edge.
    float InterpolatedHeight(float u, float v) const;

private:
    friend class THeightDataSource;
    int FXLeft, FYTop, FSize;
    THeightDataType FDataType;
    THeightDataState FDataState = THeightDataState::hdsQueued;
    bool FDontUse = false;
    int FUseCounter = 0;
    float FHeightMin = 0, FHeightMax = 0;
    std::vector<uint8_t> FByte;
    std::vector<int16_t> FSmallInt;
    std::vector<float> FSingle;
    std::list<std::unique_ptr<THeightData>>::iterator FPoolPos;
};

// A source of height tiles with its pool. Tiles are prepared at once on the caller's thread:
// the source starts no background thread. Every access to the pool holds one lock, so the
// source may be asked from several threads.
class THeightDataSource {
public:
    THeightDataSource();
    virtual ~THeightDataSource();
    THeightDataSource(const THeightDataSource&) = delete;
    THeightDataSource& operator=(const THeightDataSource&) = delete;

    // The pooled tile with this corner, size and type that is not marked DontUse, moved to
    // the front of the pool; otherwise a new tile, prepared now and pooled. The tile is ready
    // or hdsNone on return. Errors of the preparation propagate and pool nothing.
    THeightData* GetData(int xLeft, int yTop, int size, THeightDataType dataType);

    // Interpolated height at (x, y) in height-grid samples, in the source's units, as the
    // terrain renderer with this tile size (tiles of tileSize + 1 samples every tileSize)
    // asks it. DefaultHeight where there is no data, for tileSize < 1, and beyond +-2^30.
    float InterpolatedHeight(float x, float y, int tileSize);

    // Frees the tiles marked DontUse and, when the rest passes MaxPoolSize bytes, every ready
    // tile not in use. Called by the terrain renderer after each rendering.
    void CleanUp();
    // Marks every pooled tile DontUse (after the source's data changed).
    void MarkDirty();

    // Bytes of tile storage the pool keeps across a clean-up; 0 keeps no unused tile.
    int64_t MaxPoolSize() const { return FMaxPoolSize; }
    void SetMaxPoolSize(int64_t bytes) { FMaxPoolSize = bytes; }
    // The height where the source has no data, in the source's units.
    float DefaultHeight() const { return FDefaultHeight; }
    void SetDefaultHeight(float height) { FDefaultHeight = height; }

    // The type tiles get for hdtDefault requests.
    virtual THeightDataType NativeDataType() const { return THeightDataType::hdtSmallInt; }

    // Pooled tiles and their storage in bytes, for tests and statistics.
    size_t PoolCount();
    size_t PoolDataSize();

protected:
    // Fills a new tile (its corner, size and requested type are set): stores the heights and
    // sets the state to hdsReady, or sets hdsNone. Called with the pool locked.
    virtual void Prepare(THeightData& data) = 0;
    // The pool's lock, for subclasses that change what Prepare reads.
    std::mutex& PoolLock() { return FLock; }
    // MarkDirty with the lock already held.
    void MarkDirtyLocked();

private:
    static int HashKey(int x, int y);
    THeightData* GetDataLocked(int xLeft, int yTop, int size, THeightDataType dataType);
    void MoveToFront(THeightData* data);
    void Free(THeightData* data);

    std::mutex FLock;
    // Most recently used first. The hash lists point into it.
    std::list<std::unique_ptr<THeightData>> FPool;
    std::array<std::vector<THeightData*>, 256> FHash;
    int64_t FMaxPoolSize = 0;
    float FDefaultHeight = 0;
};
