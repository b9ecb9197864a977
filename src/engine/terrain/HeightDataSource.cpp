/*
 * Caches square tiles of terrain heights and interpolates ground heights from them. A request
 * looks in a hash bucket for a matching tile and otherwise has the subclass's Prepare fill a new
 * one, which then enters both the recency list and the bucket. The list owns the tiles, while the
 * buckets hold plain pointers, so the two must change together. Public calls take the pool's lock
 * once and pass the work to helpers that expect it held. Marking tiles dirty only flags them;
 * memory is released in CleanUp, which keeps tiles that are registered as in use.
 */
#include "engine/terrain/HeightDataSource.h"

#include "engine/base/Errors.h"

#include <algorithm>
#include <cmath>

// --- THeightData ---

THeightData::THeightData(int xLeft, int yTop, int size, THeightDataType dataType)
    : FXLeft(xLeft), FYTop(yTop), FSize(size), FDataType(dataType) {}

size_t THeightData::DataSize() const {
    // Each Allocate call clears the other two vectors, so only one term counts: a 17 x 17
    // small-int tile gives 289 * 2 = 578 bytes.
    return FByte.size() + FSmallInt.size() * sizeof(int16_t) + FSingle.size() * sizeof(float);
}

uint8_t* THeightData::AllocateByte() {
    FSmallInt.clear();
    FSingle.clear();
    FByte.assign(size_t(FSize) * size_t(FSize), 0);
    FDataType = THeightDataType::hdtByte;
    return FByte.data();
}

int16_t* THeightData::AllocateSmallInt() {
    FByte.clear();
    FSingle.clear();
    FSmallInt.assign(size_t(FSize) * size_t(FSize), 0);
    FDataType = THeightDataType::hdtSmallInt;
    return FSmallInt.data();
}

float* THeightData::AllocateSingle() {
    FByte.clear();
    FSmallInt.clear();
    FSingle.assign(size_t(FSize) * size_t(FSize), 0.0f);
    FDataType = THeightDataType::hdtSingle;
    return FSingle.data();
}

void THeightData::ConvertTo(THeightDataType dataType) {
    if (dataType == THeightDataType::hdtDefault || dataType == FDataType) return;
    size_t n = size_t(FSize) * size_t(FSize);
    std::vector<float> heights(n);
    // Heights are copied out first because the Allocate calls below clear the old storage and
    // change FDataType, which Height reads.
    for (size_t i = 0; i < n; ++i) heights[i] = Height(int(i % size_t(FSize)), int(i / size_t(FSize)));
    switch (dataType) {
    case THeightDataType::hdtByte: {
        uint8_t* out = AllocateByte();
        // The cast drops the fraction after clamping: 12.9 is stored as 12, 300 as 255 and -4 as
        // 0.
        for (size_t i = 0; i < n; ++i) out[i] = uint8_t(std::clamp(heights[i], 0.0f, 255.0f));
        break;
    }
    case THeightDataType::hdtSmallInt: {
        int16_t* out = AllocateSmallInt();
        for (size_t i = 0; i < n; ++i) out[i] = int16_t(std::clamp(heights[i], -32768.0f, 32767.0f));
        break;
    }
    case THeightDataType::hdtSingle:
        std::copy(heights.begin(), heights.end(), AllocateSingle());
        break;
    case THeightDataType::hdtDefault:
        break;
    }
}

float THeightData::Height(int x, int y) const {
    // Rows follow one another, so sample (3, 2) of a 17-wide tile is at 2 * 17 + 3 = 37. A tile
    // without storage reads as 0.
    size_t i = size_t(y) * size_t(FSize) + size_t(x);
    switch (FDataType) {
    case THeightDataType::hdtByte:
        return i < FByte.size() ? FByte[i] : 0.0f;
    case THeightDataType::hdtSingle:
        return i < FSingle.size() ? FSingle[i] : 0.0f;
    default:
        return i < FSmallInt.size() ? FSmallInt[i] : 0.0f;
    }
}

float THeightData::InterpolatedHeight(float u, float v) const {
    // An empty tile would make last -1 and give the clamps below a lower bound above their upper
    // one.
    if (FSize < 1) return 0;
    const int last = FSize - 1;
    int ix = int(std::clamp(std::trunc(u), 0.0f, float(last)));
    int iy = int(std::clamp(std::trunc(v), 0.0f, float(last)));
    // The clamp holds outside points at the edge: u = -2 gives ix 0 and fx 0. At the last sample
    // the neighbour index stays on the same sample, so nothing past the row is read.
    float fx = std::clamp(u - float(ix), 0.0f, 1.0f);
    float fy = std::clamp(v - float(iy), 0.0f, 1.0f);
    int ixn = ix + 1 < FSize ? ix + 1 : ix;
    int iyn = iy + 1 < FSize ? iy + 1 : iy;
    if (FDataType == THeightDataType::hdtSmallInt && !FSmallInt.empty()) {
        // The common case, read straight from the samples.
        const int16_t* row = FSmallInt.data() + size_t(iy) * size_t(FSize);
        const int16_t* next = FSmallInt.data() + size_t(iyn) * size_t(FSize);
        // h1 is the triangle's right-angle corner, and the height changes from it along each leg.
        // With h1 = 10, h2 = 20, h3 = 30, fx = 0.75 and fy = 0.25 the result is 10 + 2.5 + 5 =
        // 17.5. Both triangles give the same value on the diagonal, so the surface has no step
        // there.
        if (fx > fy) {
            float h1 = row[ixn], h2 = row[ix], h3 = next[ixn];
            return h1 + (h2 - h1) * (1 - fx) + (h3 - h1) * fy;
        }
        float h1 = next[ix], h2 = next[ixn], h3 = row[ix];
        return h1 + (h2 - h1) * fx + (h3 - h1) * (1 - fy);
    }
    if (fx > fy) {
        float h1 = Height(ixn, iy), h2 = Height(ix, iy), h3 = Height(ixn, iyn);
        return h1 + (h2 - h1) * (1 - fx) + (h3 - h1) * fy;
    }
    float h1 = Height(ix, iyn), h2 = Height(ixn, iyn), h3 = Height(ix, iy);
    return h1 + (h2 - h1) * fx + (h3 - h1) * (1 - fy);
}

// --- THeightDataSource ---

THeightDataSource::THeightDataSource() = default;
THeightDataSource::~THeightDataSource() = default;

// Picks one of 256 buckets; unsigned arithmetic keeps negative corners well defined. Different
// corners may share a bucket, as (256, 0) and (0, 128) both give 1, so lookups still compare the
// corner.
int THeightDataSource::HashKey(int x, int y) {
    uint32_t ux = uint32_t(x), uy = uint32_t(y);
    return int((ux + (ux >> 8) + 2u * uy + (uy >> 7)) & 255u);
}

THeightData* THeightDataSource::GetData(int xLeft, int yTop, int size, THeightDataType dataType) {
    std::lock_guard guard(FLock);
    return GetDataLocked(xLeft, yTop, size, dataType);
}

// Needs FLock held. InterpolatedHeight calls it under its own lock, and locking the non-recursive
// mutex again through GetData would not work.
THeightData* THeightDataSource::GetDataLocked(int xLeft, int yTop, int size, THeightDataType dataType) {
    if (dataType == THeightDataType::hdtDefault) dataType = NativeDataType();
    for (THeightData* d : FHash[size_t(HashKey(xLeft, yTop))]) {
        if (d->FXLeft == xLeft && d->FYTop == yTop && d->FSize == size && d->FDataType == dataType &&
            !d->FDontUse) {
            MoveToFront(d);
            return d;
        }
    }
    auto tile = std::make_unique<THeightData>(xLeft, yTop, size, dataType);
    tile->FDataState = THeightDataState::hdsPreparing;
    Prepare(*tile);
    // A tile left in any state but ready becomes hdsNone and is pooled all the same, so repeated
    // requests for an empty area don't run Prepare again.
    if (tile->FDataState != THeightDataState::hdsReady) {
        tile->FDataState = THeightDataState::hdsNone;
    } else if (tile->FDataType != dataType) {
        // The pool finds tiles by the requested type.
        tile->ConvertTo(dataType);
    }
    THeightData* d = tile.get();
    FPool.push_front(std::move(tile));
    // List iterators survive insertions and splices, so this position stays valid until the tile
    // is erased and gives constant-time moves and removal.
    d->FPoolPos = FPool.begin();
    FHash[size_t(HashKey(xLeft, yTop))].push_back(d);
    return d;
}

void THeightDataSource::MoveToFront(THeightData* data) {
    if (data->FPoolPos != FPool.begin()) FPool.splice(FPool.begin(), FPool, data->FPoolPos);
}

float THeightDataSource::InterpolatedHeight(float x, float y, int tileSize) {
    if (tileSize < 1) return FDefaultHeight;
    // Beyond this no tile corner fits the grid's integers.
    constexpr double kLimit = 1073741824.0;
    // Written as a negated "less than" so that NaN, which fails every comparison, also gets the
    // default height.
    if (!(std::fabs(x) < kLimit && std::fabs(y) < kLimit)) return FDefaultHeight;
    const int size = tileSize + 1;

    std::lock_guard guard(FLock);
    THeightData* found = nullptr;
    for (const auto& d : FPool) {
        double left = d->FXLeft, top = d->FYTop, span = d->FSize - 1;
        // The far edges are excluded, as the neighbouring tile starts there. Tiles of any size or
        // type match, not just those of tileSize.
        if (left <= x && x < left + span && top <= y && y < top + span) {
            found = d.get();
            break;
        }
    }
    THeightData* tile;
    if (found == nullptr || found->FDontUse) {
        // Corners on multiples of the tile size; a point on a border may take the tile before
        // it (rounding ties to even), whose last samples are the next tile's first ones.
        int cx = tileSize * int(std::nearbyint(double(x) / tileSize - 0.5));
        int cy = tileSize * int(std::nearbyint(double(y) / tileSize - 0.5));
        tile = GetDataLocked(cx, cy, size, NativeDataType());
    } else {
        // Only one unmarked tile per corner, size and type is pooled: this is the one the
        // pool would hand out for them, so it only moves to the front.
        MoveToFront(found);
        tile = found;
    }
    if (tile->FDataState != THeightDataState::hdsReady) return FDefaultHeight;
    return tile->InterpolatedHeight(x - float(tile->FXLeft), y - float(tile->FYTop));
}

void THeightDataSource::Free(THeightData* data) {
    // The bucket entry goes first: finding it reads the tile's corner, and erasing from FPool
    // destroys the tile. The caller holds the lock.
    auto& bucket = FHash[size_t(HashKey(data->FXLeft, data->FYTop))];
    bucket.erase(std::find(bucket.begin(), bucket.end(), data));
    FPool.erase(data->FPoolPos);
}

void THeightDataSource::CleanUp() {
    std::lock_guard guard(FLock);
    int64_t total = 0;
    for (auto it = FPool.begin(); it != FPool.end();) {
        // The iterator steps on before Free, which erases the element it pointed to.
        THeightData* d = (it++)->get();
        // A marked tile still being drawn goes at a later clean-up: freeing it now would
        // leave the renderer with a dangling tile.
        if (d->FDontUse && d->FUseCounter == 0)
            Free(d);
        else
            total += int64_t(d->DataSize());
    }
    // Past the limit, all ready unused tiles go, not just enough to fit: with a limit of 1000, two
    // idle tiles of 578 bytes are both freed. Tiles in state hdsNone stay until they are marked.
    if (total <= FMaxPoolSize) return;
    for (auto it = FPool.begin(); it != FPool.end();) {
        THeightData* d = (it++)->get();
        if (d->FDataState == THeightDataState::hdsReady && d->FUseCounter == 0) Free(d);
    }
}

void THeightDataSource::MarkDirty() {
    std::lock_guard guard(FLock);
    MarkDirtyLocked();
}

void THeightDataSource::MarkDirtyLocked() {
    // Pointers already handed out stay valid; the next request for a corner prepares a fresh tile,
    // placed ahead of the marked one in the pool.
    for (auto& d : FPool) d->FDontUse = true;
}

size_t THeightDataSource::PoolCount() {
    std::lock_guard guard(FLock);
    return FPool.size();
}

size_t THeightDataSource::PoolDataSize() {
    std::lock_guard guard(FLock);
    size_t total = 0;
    for (auto& d : FPool) total += d->DataSize();
    return total;
}
