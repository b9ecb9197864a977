#include "engine/terrain/TerrainRenderer.h"

#include "engine/scene/Camera.h"
#include "engine/terrain/HeightDataSource.h"
#include "engine/terrain/TerrainHeight.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace {

// Frames a tile stays kept after it was last seen, and most tiles kept.
constexpr unsigned KeepFrames = 90;
constexpr size_t MaxKeptTiles = 1024;
// Widest reach in tiles from the eye (a far plane at infinity is cut here).
constexpr int MaxTileReach = 256;
// Most the fog relaxes the precision: at most this many times the pixels.
constexpr float MaxFogRelaxation = 8;

uint64_t TileKey(int x, int y) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(x)) << 32) | static_cast<uint32_t>(y);
}

int FloorDiv(double a, int b) {
    return static_cast<int>(std::floor(a / b));
}

// Whether the box [lo, hi] lies entirely outside one of the planes.
bool BoxOutside(const std::vector<TVector>& planes, const TVector& lo, const TVector& hi) {
    for (const TVector& p : planes) {
        float x = p.x >= 0 ? hi.x : lo.x, y = p.y >= 0 ? hi.y : lo.y, z = p.z >= 0 ? hi.z : lo.z;
        if (p.x * x + p.y * y + p.z * z + p.w < 0) return true;
    }
    return false;
}

// A measure of the direction of (x, y) that grows with its angle from +x as the angle does,
// from 0 to 4 around the circle, cheaper than the angle (not (0, 0)).
double Azimuth(double x, double y) {
    if (y >= 0) return x >= 0 ? y / (x + y) : 1 - x / (y - x);
    return x < 0 ? 2 - y / (-x - y) : 3 + x / (x - y);
}

float BoxDistance(const TVector& eye, const TVector& lo, const TVector& hi) {
    float dx = std::max({lo.x - eye.x, 0.0f, eye.x - hi.x});
    float dy = std::max({lo.y - eye.y, 0.0f, eye.y - hi.y});
    float dz = std::max({lo.z - eye.z, 0.0f, eye.z - hi.z});
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

} // namespace

TTerrainView TerrainViewFromMatrices(const TMatrix& viewMatrix, const TMatrix& projection, int height) {
    TTerrainView view;
    view.Eye = InvertMatrix(viewMatrix).v[3];
    view.Eye.w = 1;
    const TViewFrustum frustum = ViewFrustum(viewMatrix, projection);
    view.Planes.assign(frustum.Planes.begin(), frustum.Planes.begin() + frustum.Count);
    view.PixelsPerUnit = 0.5f * static_cast<float>(std::max(height, 1)) * std::fabs(projection.v[1][1]);
    // The eye looks along its -z: the depth of a point is minus its eye z.
    view.DepthPlane = {-viewMatrix.v[0][2], -viewMatrix.v[1][2], -viewMatrix.v[2][2], -viewMatrix.v[3][2]};
    view.Range = frustum.Far > 0 ? frustum.Far : std::numeric_limits<float>::max();
    view.Perspective = projection.v[2][3] != 0;
    return view;
}

TTerrainView TerrainViewFromCamera(const TGLCamera& camera, int width, int height) {
    return TerrainViewFromMatrices(camera.ViewMatrix(), camera.ProjectionMatrix(width, height), height);
}

TTerrainTile::~TTerrainTile() {
    if (Data) Data->Release();
}

TGLTerrainRenderer::TGLTerrainRenderer() {
    SetTileSize(16);
}

TGLTerrainRenderer::~TGLTerrainRenderer() = default;

void TGLTerrainRenderer::SetHeightDataSource(THeightDataSource* source) {
    if (source == FHeightDataSource) return;
    ReleaseTiles(true);
    FHeightDataSource = source;
}

void TGLTerrainRenderer::SetTileSize(int size) {
    size = std::clamp(size, 2, 1024);
    int power = 2;
    while (power * 2 <= size) power *= 2;
    if (power == FTileSize && !FPatterns.empty()) return;
    ReleaseTiles(true);
    FTileSize = power;
    FPatchSize = std::min(16, power);
    FLevelCount = 1;
    while ((1 << (FLevelCount - 1)) < FPatchSize) ++FLevelCount;
    FPatterns.clear();
}

float TGLTerrainRenderer::InterpolatedHeight(const TVector& worldPoint) const {
    TTerrainHeight height;
    height.SetPosition(AbsolutePosition());
    height.SetScale(Scale.AsVector());
    height.SetTileSize(FTileSize);
    height.SetHeightDataSource(FHeightDataSource);
    return height.InterpolatedHeight(worldPoint);
}

void TGLTerrainRenderer::ReleaseTiles(bool all) {
    FPrepared = false; // a prepared frame may hold tiles let go here
    for (auto it = FTiles.begin(); it != FTiles.end();) {
        TTerrainTile& t = *it->second;
        bool stale = t.LastFrame + KeepFrames < FFrame || (t.Data && t.Data->DontUse()) ||
                     (FTiles.size() > MaxKeptTiles && t.LastFrame != FFrame);
        if (all || stale)
            it = FTiles.erase(it);
        else
            ++it;
    }
    if (all) {
        FDraw.clear();
        FSelected.clear();
    }
}

TTerrainTile* TGLTerrainRenderer::FetchTile(int x, int y) {
    uint64_t key = TileKey(x, y);
    auto it = FTiles.find(key);
    if (it != FTiles.end()) {
        if (!it->second->Data || !it->second->Data->DontUse()) return it->second.get();
        FTiles.erase(it);
    }
    THeightData* data = FHeightDataSource->GetData(x, y, FTileSize + 1, FHeightDataSource->NativeDataType());
    auto tile = std::make_unique<TTerrainTile>();
    tile->X = x;
    tile->Y = y;
    if (data) {
        data->RegisterUse();
        tile->Data = data;
        tile->Empty = data->DataState() != THeightDataState::hdsReady;
    }
    static unsigned versions = 0;
    tile->Version = ++versions;
    if (!tile->Empty) MeasureTile(*tile);
    return (FTiles[key] = std::move(tile)).get();
}

void TGLTerrainRenderer::MeasureTile(TTerrainTile& tile) {
    const int t = FTileSize, stride = t + 1, p = FPatchSize, n = t / p;
    std::vector<float> h(static_cast<size_t>(stride) * stride);
    for (int j = 0; j <= t; ++j)
        for (int i = 0; i <= t; ++i) h[static_cast<size_t>(j) * stride + i] = tile.Data->Height(i, j);
    auto H = [&](int i, int j) { return h[static_cast<size_t>(j) * stride + i]; };
    tile.PatchMinZ.assign(static_cast<size_t>(n) * n, 0);
    tile.PatchMaxZ.assign(static_cast<size_t>(n) * n, 0);
    tile.PatchError.assign(static_cast<size_t>(n) * n * FLevelCount, 0);
    tile.MinZ = std::numeric_limits<float>::max();
    tile.MaxZ = std::numeric_limits<float>::lowest();
    for (int py = 0; py < n; ++py)
        for (int px = 0; px < n; ++px) {
            int patch = py * n + px, i0 = px * p, j0 = py * p;
            float lo = std::numeric_limits<float>::max(), hi = std::numeric_limits<float>::lowest();
            for (int j = j0; j <= j0 + p; ++j)
                for (int i = i0; i <= i0 + p; ++i) lo = std::min(lo, H(i, j)), hi = std::max(hi, H(i, j));
            tile.PatchMinZ[patch] = lo / 128;
            tile.PatchMaxZ[patch] = hi / 128;
            tile.MinZ = std::min(tile.MinZ, lo / 128);
            tile.MaxZ = std::max(tile.MaxZ, hi / 128);
            float* errors = &tile.PatchError[static_cast<size_t>(patch) * FLevelCount];
            for (int level = 1; level < FLevelCount; ++level) {
                // The surface of the level's triangles, each cell split along the same
                // diagonal as the full-detail mesh, against every sample.
                const int s = 1 << level;
                float worst = errors[level - 1];
                for (int j = j0; j <= j0 + p; ++j)
                    for (int i = i0; i <= i0 + p; ++i) {
                        int ci = i0 + std::min((i - i0) / s, p / s - 1) * s;
                        int cj = j0 + std::min((j - j0) / s, p / s - 1) * s;
                        float fx = static_cast<float>(i - ci) / s, fy = static_cast<float>(j - cj) / s;
                        float h00 = H(ci, cj), h10 = H(ci + s, cj), h01 = H(ci, cj + s),
                              h11 = H(ci + s, cj + s);
                        float approx = fx >= fy ? h00 + fx * (h10 - h00) + fy * (h11 - h10)
                                                : h00 + fy * (h01 - h00) + fx * (h11 - h01);
                        worst = std::max(worst, std::fabs(approx - H(i, j)));
                    }
                errors[level] = worst;
            }
        }
}

int TGLTerrainRenderer::ChooseLevel(const TTerrainTile& tile, int patch, float tolerance, float quality,
                                    float pixelsPerUnit) const {
    const float* errors = &tile.PatchError[static_cast<size_t>(patch) * FLevelCount];
    const float distance = tile.PatchDistance[patch];
    const float toWorld = FScale.z / 128;
    const float scale = pixelsPerUnit / std::max(distance, 1e-3f) * toWorld;
    int level = 0;
    if (distance < quality) {
        if (QualityStyle == hrsFullGeometry) return 0;
        const float within = std::min(std::max(QualityTolerance, 0.0f), tolerance);
        while (level + 1 < FLevelCount && (errors[level + 1] <= 1e-3f || errors[level + 1] * scale <= within))
            ++level;
        return level;
    }
    // Seen through fog, an error shows only by the part of the colour that comes through.
    const float fog = FogRelaxesPrecision ? tile.PatchFog[patch] : 1.0f;
    const float relaxed = tolerance / std::max(fog, 1.0f / MaxFogRelaxation);
    while (level + 1 < FLevelCount && errors[level + 1] * scale <= relaxed) ++level;
    return level;
}

float TGLTerrainRenderer::FogFactor(const TTerrainView& view, const TVector& lo, const TVector& hi) const {
    // No fog, or settings that describe none (reversed, not numbers, endless): nothing hidden.
    if (!(view.FogEnd > view.FogStart) || !std::isfinite(view.FogStart) || !std::isfinite(view.FogEnd))
        return 1;
    // The nearest corner of the box along the view axis is the least fogged point.
    const TVector& p = view.DepthPlane;
    const float x = p.x >= 0 ? lo.x : hi.x, y = p.y >= 0 ? lo.y : hi.y, z = p.z >= 0 ? lo.z : hi.z;
    const double depth =
        static_cast<double>(p.x) * x + static_cast<double>(p.y) * y + static_cast<double>(p.z) * z + p.w;
    const double clear = (view.FogEnd - depth) / (static_cast<double>(view.FogEnd) - view.FogStart);
    return std::isfinite(clear) ? static_cast<float>(std::clamp(clear, 0.0, 1.0)) : 1.0f;
}

int TGLTerrainRenderer::EdgeLevel(TTerrainTile& tile, int px, int py, int dx, int dy) {
    const int n = FTileSize / FPatchSize;
    int own = tile.Levels[py * n + px];
    int nx = px + dx, ny = py + dy;
    const TTerrainTile* other = &tile;
    if (nx < 0 || ny < 0 || nx >= n || ny >= n) {
        auto it = FTiles.find(TileKey(tile.X + dx * FTileSize, tile.Y + dy * FTileSize));
        if (it == FTiles.end() || it->second->LastFrame != FFrame || it->second->Empty) return own;
        other = it->second.get();
        nx = (nx + n) % n;
        ny = (ny + n) % n;
    }
    return std::max(own, static_cast<int>(other->Levels[ny * n + nx]));
}

long long TGLTerrainRenderer::CountTriangles() {
    const int n = FTileSize / FPatchSize, p = FPatchSize;
    long long total = 0;
    for (const TPatchRef& ref : FSelected) {
        TTerrainTile& tile = *ref.Tile;
        int level = tile.Levels[ref.Index];
        if (level < 0 || ref.Hidden) continue;
        int k = p >> level;
        if (k == 1) {
            total += 2;
            continue;
        }
        int px = ref.Index % n, py = ref.Index / n;
        total += 2LL * (k - 2) * (k - 2) + 4LL * (k - 2);
        total += (p >> EdgeLevel(tile, px, py, 0, 1)) + (p >> EdgeLevel(tile, px, py, 1, 0)) +
                 (p >> EdgeLevel(tile, px, py, 0, -1)) + (p >> EdgeLevel(tile, px, py, -1, 0));
    }
    return total;
}

const std::vector<int>& TGLTerrainRenderer::Pattern(int level, int north, int east, int south, int west) {
    uint32_t key = static_cast<uint32_t>(level | north << 4 | east << 8 | south << 12 | west << 16);
    auto it = FPatterns.find(key);
    if (it != FPatterns.end()) return it->second;
    const int p = FPatchSize, s = 1 << level, stride = FTileSize + 1;
    std::vector<int>& out = FPatterns[key];
    auto emit = [&](int u, int v) { out.push_back(v * stride + u); };
    if (s == p) {
        for (int c : {0, 1, 2, 0, 2, 3}) {
            const int u[4] = {0, p, p, 0}, v[4] = {0, 0, p, p};
            emit(u[c], v[c]);
        }
        return out;
    }
    // Interior cells at the level's step, split along the rising diagonal.
    for (int v = s; v + 2 * s <= p; v += s)
        for (int u = s; u + 2 * s <= p; u += s) {
            emit(u, v), emit(u + s, v), emit(u + s, v + s);
            emit(u, v), emit(u + s, v + s), emit(u, v + s);
        }
    // Each side: a strip between the edge (samples every edge step) and the first inner row
    // (every step), zipped together; built for the south side and turned for the others.
    const int edges[4] = {south, east, north, west};
    for (int side = 0; side < 4; ++side) {
        const int e = 1 << edges[side];
        auto turn = [&](int u, int v) {
            for (int k = 0; k < side; ++k) {
                int nu = p - v, nv = u;
                u = nu, v = nv;
            }
            emit(u, v);
        };
        int outer = 0, inner = s; // positions along the side
        while (outer < p || inner < p - s) {
            bool takeOuter = inner >= p - s || (outer < p && outer + e <= inner + s);
            if (takeOuter) {
                turn(outer, 0), turn(outer + e, 0), turn(inner, s);
                outer += e;
            } else {
                turn(outer, 0), turn(inner + s, s), turn(inner, s);
                inner += s;
            }
        }
    }
    return out;
}

TGLTerrainRenderer::TBuildSettings TGLTerrainRenderer::BuildSettings() const {
    return {AbsoluteMatrix(), QualityDistance,     QualityTolerance, MaxCLODTriangles, CLODPrecision,
            QualityStyle,     FogRelaxesPrecision, OcclusionCulling, FHeightDataSource};
}

void TGLTerrainRenderer::PrepareFrame(const TTerrainView& view) {
    BuildFrame(view);
    FPreparedView = view;
    FPreparedSettings = BuildSettings();
    FPrepared = true;
}

const std::vector<TTerrainDrawTile>& TGLTerrainRenderer::BuildFrame(const TTerrainView& view) {
    if (std::exchange(FPrepared, false) && view == FPreparedView && BuildSettings() == FPreparedSettings)
        return FDraw;
    ++FFrame;
    FDraw.clear();
    FSelected.clear();
    FLastTriangleCount = 0;
    if (!FHeightDataSource) return FDraw;
    const TMatrix& m = AbsoluteMatrix();
    FScale = {VectorLength(m.v[0]), VectorLength(m.v[1]), VectorLength(m.v[2]), 0};
    FOrigin = m.v[3];
    if (FScale.x <= 0 || FScale.y <= 0 || FScale.z <= 0) return FDraw;
    const int t = FTileSize, n = t / FPatchSize, p = FPatchSize;
    const TVector eye = view.Eye;
    const double ex = (eye.x - FOrigin.x) / FScale.x, ey = (eye.y - FOrigin.y) / FScale.y;
    const double reachX = std::min<double>(view.Range / FScale.x, static_cast<double>(MaxTileReach) * t);
    const double reachY = std::min<double>(view.Range / FScale.y, static_cast<double>(MaxTileReach) * t);
    auto worldBox = [&](int x0, int y0, int size, float zlo, float zhi, TVector& lo, TVector& hi) {
        lo = {FOrigin.x + FScale.x * x0, FOrigin.y + FScale.y * y0, FOrigin.z + FScale.z * zlo, 1};
        hi = {FOrigin.x + FScale.x * (x0 + size), FOrigin.y + FScale.y * (y0 + size),
              FOrigin.z + FScale.z * zhi, 1};
    };
    bool holes = false;
    for (int ty = FloorDiv(ey - reachY, t); ty <= FloorDiv(ey + reachY, t); ++ty)
        for (int tx = FloorDiv(ex - reachX, t); tx <= FloorDiv(ex + reachX, t); ++tx) {
            const int x = tx * t, y = ty * t;
            TVector lo, hi;
            auto cached = FTiles.find(TileKey(x, y));
            bool known = cached != FTiles.end() && !cached->second->Empty;
            // Before a tile's heights are known, any height a 16-bit sample can give.
            worldBox(x, y, t, known ? cached->second->MinZ : -256.0f, known ? cached->second->MaxZ : 256.0f,
                     lo, hi);
            if (BoxDistance({eye.x, eye.y, 0, 1}, {lo.x, lo.y, 0, 1}, {hi.x, hi.y, 0, 1}) > view.Range)
                continue;
            if (BoxOutside(view.Planes, lo, hi)) continue;
            TTerrainTile* tile = FetchTile(x, y);
            tile->LastFrame = FFrame;
            // Levels of this frame only: neighbours read them for their edges.
            tile->Levels.assign(static_cast<size_t>(n) * n, -1);
            tile->PatchDistance.assign(static_cast<size_t>(n) * n, 0);
            tile->PatchFog.assign(static_cast<size_t>(n) * n, 1);
            if (tile->Empty) {
                // A hole in the ground: a ray may pass under the heights there without
                // crossing them, so nothing can be said hidden this frame.
                holes = true;
                continue;
            }
            worldBox(x, y, t, tile->MinZ, tile->MaxZ, lo, hi);
            if (BoxOutside(view.Planes, lo, hi)) continue;
            for (int patch = 0; patch < n * n; ++patch) {
                worldBox(x + patch % n * p, y + patch / n * p, p, tile->PatchMinZ[patch],
                         tile->PatchMaxZ[patch], lo, hi);
                if (BoxOutside(view.Planes, lo, hi)) continue;
                float d = BoxDistance(eye, lo, hi);
                if (d > view.Range) continue;
                tile->PatchDistance[patch] = d;
                tile->PatchFog[patch] = FogFactor(view, lo, hi);
                tile->Levels[patch] = 0;
                FSelected.push_back({tile, patch});
            }
        }

    // Levels: relax the precision (and shorten the quality distance) until the triangles fit.
    const long long cap = std::max(MaxCLODTriangles, 2);
    float tolerance = static_cast<float>(std::max(CLODPrecision, 1));
    float quality = QualityDistance;
    long long count = 0;
    for (int attempt = 0; attempt < 40; ++attempt) {
        for (TPatchRef& ref : FSelected)
            ref.Tile->Levels[ref.Index] = static_cast<int8_t>(
                ChooseLevel(*ref.Tile, ref.Index, tolerance, quality, view.PixelsPerUnit));
        count = CountTriangles();
        if (count <= cap) break;
        tolerance *= 1.35f;
        quality *= 0.7f;
    }
    // Still too many (patches right under the eye): coarsen everything, then leave out the
    // farthest patches.
    for (int floor = 1; count > cap && floor < FLevelCount; ++floor) {
        for (TPatchRef& ref : FSelected) {
            int8_t& level = ref.Tile->Levels[ref.Index];
            level = std::max<int8_t>(level, static_cast<int8_t>(floor));
        }
        count = CountTriangles();
    }
    if (count > cap) {
        std::sort(FSelected.begin(), FSelected.end(), [](const TPatchRef& a, const TPatchRef& b) {
            return a.Tile->PatchDistance[a.Index] < b.Tile->PatchDistance[b.Index];
        });
        while (count > cap && !FSelected.empty()) {
            size_t drop = std::max<size_t>(1, FSelected.size() / 16);
            for (size_t i = 0; i < drop; ++i) {
                FSelected.back().Tile->Levels[FSelected.back().Index] = -1;
                FSelected.pop_back();
            }
            count = CountTriangles();
        }
    }

    // Once the levels are known (the drawn surface near the eye with them): the patches that
    // nearer ground hides. They keep their levels for their neighbours' edges and draw nothing.
    if (OcclusionCulling && !holes) LeaveOutHiddenPatches(view);
    FSelected.erase(
        std::remove_if(FSelected.begin(), FSelected.end(), [](const TPatchRef& ref) { return ref.Hidden; }),
        FSelected.end());

    // Near to far, tile by tile and patch by patch within a tile: what a near dune hides
    // then fails the depth test before it is textured.
    for (const TPatchRef& ref : FSelected) ref.Tile->Distance = std::numeric_limits<float>::max();
    for (const TPatchRef& ref : FSelected)
        ref.Tile->Distance = std::min(ref.Tile->Distance, ref.Tile->PatchDistance[ref.Index]);
    std::sort(FSelected.begin(), FSelected.end(), [](const TPatchRef& a, const TPatchRef& b) {
        if (a.Tile != b.Tile)
            return a.Tile->Distance != b.Tile->Distance ? a.Tile->Distance < b.Tile->Distance
                                                        : a.Tile < b.Tile;
        const float da = a.Tile->PatchDistance[a.Index], db = b.Tile->PatchDistance[b.Index];
        return da != db ? da < db : a.Index < b.Index;
    });

    // Triangles, tile by tile.
    const int stride = t + 1;
    for (const TPatchRef& ref : FSelected) {
        TTerrainTile& tile = *ref.Tile;
        if (FDraw.empty() || FDraw.back().Tile != &tile) FDraw.push_back({&tile, {}});
        const int px = ref.Index % n, py = ref.Index / n;
        const int level = tile.Levels[ref.Index];
        const std::vector<int>& pattern =
            Pattern(level, EdgeLevel(tile, px, py, 0, 1), EdgeLevel(tile, px, py, 1, 0),
                    EdgeLevel(tile, px, py, 0, -1), EdgeLevel(tile, px, py, -1, 0));
        const int base = py * p * stride + px * p;
        std::vector<uint32_t>& indices = FDraw.back().Indices;
        for (int offset : pattern) indices.push_back(static_cast<uint32_t>(base + offset));
    }
    long long total = 0;
    for (const TTerrainDrawTile& d : FDraw) total += static_cast<long long>(d.Indices.size() / 3);
    FLastTriangleCount = static_cast<int>(total);
    return FDraw;
}

float TGLTerrainRenderer::DrawnTop(double x, double y) {
    const float none = std::numeric_limits<float>::max();
    const int t = FTileSize, p = FPatchSize, n = t / p;
    const int gx = static_cast<int>(std::floor(x)), gy = static_cast<int>(std::floor(y));
    auto it = FTiles.find(TileKey(FloorDiv(gx, t) * t, FloorDiv(gy, t) * t));
    if (it == FTiles.end() || it->second->Empty) return none;
    TTerrainTile& tile = *it->second;
    const int px = std::clamp((gx - tile.X) / p, 0, n - 1), py = std::clamp((gy - tile.Y) / p, 0, n - 1);
    // Not drawn this frame (behind the eye): whatever it would be, it stays below its top.
    if (tile.LastFrame != FFrame || tile.Levels[static_cast<size_t>(py) * n + px] < 0)
        return FOrigin.z + FScale.z * tile.PatchMaxZ[static_cast<size_t>(py) * n + px];
    // The triangles over the point join samples of its cell at the coarsest level its patch
    // or an edge of it takes, or of the cells beside it (the edges' strips).
    int level = EdgeLevel(tile, px, py, 0, 0);
    for (auto [dx, dy] : {std::pair{0, 1}, {1, 0}, {0, -1}, {-1, 0}})
        level = std::max(level, EdgeLevel(tile, px, py, dx, dy));
    const int c = 1 << level, u = (gx - tile.X) - px * p, v = (gy - tile.Y) - py * p;
    const int u0 = std::max(0, (u / c - 1) * c), u1 = std::min(p, (u / c + 2) * c);
    const int v0 = std::max(0, (v / c - 1) * c), v1 = std::min(p, (v / c + 2) * c);
    float top = std::numeric_limits<float>::lowest();
    for (int j = v0; j <= v1; ++j)
        for (int i = u0; i <= u1; ++i) top = std::max(top, tile.Data->Height(px * p + i, py * p + j));
    return FOrigin.z + FScale.z * top / 128;
}

void TGLTerrainRenderer::LeaveOutHiddenPatches(const TTerrainView& view) {
    // Seen from an eye above the ground, a point is hidden when the ray to it passes below
    // the ground somewhere nearer: the ray started above the drawn surface and must have
    // crossed it. The drawn surface of a patch, at any level, never sinks below the patch's
    // lowest sample, so every patch drawn is an occluder: the flat rectangle at its lowest
    // height over its ground. Around the eye, by direction (azimuth), the horizon keeps the
    // steepest slope (height over horizontal distance) below which a ray passes under such a
    // rectangle; a patch whose whole box lies below the horizon in every direction it covers,
    // and beyond every rectangle that made that horizon, is not drawn. Patches are taken by
    // horizontal distance, and a rectangle joins the horizon once the patches taken are all
    // beyond it. The picture does not change: only ground the depth test would hide goes.
    // The horizon is what rays from the eye meet; parallel rays meet another one.
    if (!view.Perspective) return;
    const TVector eye = view.Eye;
    // The eye must be above the drawn ground where the rays start (the near plane).
    float nearDistance = 0;
    if (view.Planes.size() >= 5) {
        const TVector& np = view.Planes[4];
        nearDistance = std::max(0.0f, -(np.x * eye.x + np.y * eye.y + np.z * eye.z + np.w));
    }
    const float margin = 4 * nearDistance + 1;
    const double lx = (eye.x - FOrigin.x) / FScale.x, ly = (eye.y - FOrigin.y) / FScale.y;
    const double dx = margin / FScale.x, dy = margin / FScale.y;
    for (double cx : {lx - dx, lx + dx})
        for (double cy : {ly - dy, ly + dy})
            if (!(eye.z > DrawnTop(cx, cy) + margin)) return;

    constexpr long long Bins = 2048;
    const int n = FTileSize / FPatchSize, p = FPatchSize;
    FOccludees.clear();
    for (size_t k = 0; k < FSelected.size(); ++k) {
        const TPatchRef& ref = FSelected[k];
        const TTerrainTile& tile = *ref.Tile;
        const double x0 = FOrigin.x + FScale.x * (tile.X + ref.Index % n * p) - eye.x;
        const double y0 = FOrigin.y + FScale.y * (tile.Y + ref.Index / n * p) - eye.y;
        const double x1 = x0 + FScale.x * p, y1 = y0 + FScale.y * p;
        if (x0 <= 0 && x1 >= 0 && y0 <= 0 && y1 >= 0) continue; // the eye is over it
        const double nx = std::max({x0, 0.0, -x1}), ny = std::max({y0, 0.0, -y1});
        const double fx = std::max(std::fabs(x0), std::fabs(x1)), fy = std::max(std::fabs(y0), std::fabs(y1));
        // The azimuths the ground rectangle covers: its corners' around the centre's.
        const double centre = Azimuth(0.5 * (x0 + x1), 0.5 * (y0 + y1));
        double lo = 0, hi = 0;
        for (double cx : {x0, x1})
            for (double cy : {y0, y1}) {
                double a = Azimuth(cx, cy) - centre;
                a = a > 2 ? a - 4 : a < -2 ? a + 4 : a;
                lo = std::min(lo, a), hi = std::max(hi, a);
            }
        TOccludee o;
        o.Ref = k;
        o.Near = static_cast<float>(std::sqrt(nx * nx + ny * ny));
        o.Far = static_cast<float>(std::sqrt(fx * fx + fy * fy));
        o.From = (centre + lo) / 4 * Bins;
        o.To = (centre + hi) / 4 * Bins;
        o.Bottom = FOrigin.z + FScale.z * tile.PatchMinZ[ref.Index] - eye.z;
        o.Top = FOrigin.z + FScale.z * tile.PatchMaxZ[ref.Index] - eye.z;
        if (!(o.Near > 0)) continue;
        FOccludees.push_back(o);
    }
    std::sort(FOccludees.begin(), FOccludees.end(),
              [](const TOccludee& a, const TOccludee& b) { return a.Near < b.Near; });
    FHorizon.assign(Bins, -std::numeric_limits<float>::infinity());
    FPendingOccluders.clear();
    auto later = [](const TOccludee* a, const TOccludee* b) { return a->Far > b->Far; };
    // Bins is a power of two: the mask wraps negative bins around too.
    auto bin = [](long long b) { return static_cast<size_t>(b & (Bins - 1)); };
    for (TOccludee& o : FOccludees) {
        while (!FPendingOccluders.empty() && FPendingOccluders.front()->Far <= o.Near) {
            const TOccludee& r = *FPendingOccluders.front();
            std::pop_heap(FPendingOccluders.begin(), FPendingOccluders.end(), later);
            FPendingOccluders.pop_back();
            // The least slope over the rectangle: below it a ray passes under every point.
            const float slope = r.Bottom / (r.Bottom <= 0 ? r.Near : r.Far);
            for (long long b = static_cast<long long>(std::ceil(r.From)),
                           end = static_cast<long long>(std::floor(r.To));
                 b < end; ++b) {
                float& h = FHorizon[bin(b)];
                h = std::max(h, slope);
            }
        }
        // The greatest slope over the box.
        const float slope = o.Top / (o.Top >= 0 ? o.Near : o.Far);
        bool hidden = true;
        for (long long b = static_cast<long long>(std::floor(o.From)),
                       end = static_cast<long long>(std::floor(o.To));
             hidden && b <= end; ++b)
            hidden = FHorizon[bin(b)] > slope;
        if (hidden) {
            FSelected[o.Ref].Hidden = true;
            continue;
        }
        FPendingOccluders.push_back(&o);
        std::push_heap(FPendingOccluders.begin(), FPendingOccluders.end(), later);
    }
}

void TGLTerrainRenderer::FrameDone() {
    ReleaseTiles(false);
    if (FHeightDataSource) FHeightDataSource->CleanUp();
}

void TGLTerrainRenderer::TileVertices(const TTerrainTile& tile, std::vector<float>& out) const {
    const int t = FTileSize;
    out.clear();
    out.reserve(static_cast<size_t>(t + 1) * (t + 1) * 5);
    // The texture repeats every period samples; keeping s and t small keeps them exact.
    const double period = std::max(1.0, static_cast<double>(t) * TilesPerTexture);
    const double wx = std::fmod(static_cast<double>(tile.X), period),
                 wy = std::fmod(static_cast<double>(tile.Y), period);
    for (int j = 0; j <= t; ++j)
        for (int i = 0; i <= t; ++i) {
            float h = tile.Data ? tile.Data->Height(i, j) : 0;
            out.push_back(static_cast<float>(tile.X + i));
            out.push_back(static_cast<float>(tile.Y + j));
            out.push_back(h / 128);
            out.push_back(static_cast<float>((wx + i) / period));
            // Pictures are drawn with their top row at grid y 0.
            out.push_back(static_cast<float>(-(wy + j) / period));
        }
}
