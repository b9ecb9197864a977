#pragma once
// The ground: a scene object that draws a height data source as a continuous level-of-detail
// terrain. This part needs no GL: it picks the tiles the camera sees, fetches them from the
// source's pool, chooses a detail level for every patch of 16 x 16 grid steps from its
// relief and its distance, and builds the triangles; engine/gl uploads and draws them.
//
// Local coordinates: one unit per grid sample in x and y, height units / 128 in z; the
// object's Scale and Position place that in the world (the game: (100, 100, 50) at
// (-51200, -51200, 0)). The terrain is never rotated.
//
// Detail: a patch is drawn with every sample, or with every 2nd, 4th, 8th or 16th sample
// (2, 8, 32, 128 or 512 triangles). The coarsest level is taken whose height error, seen
// from the eye, stays within CLODPrecision pixels; inside QualityDistance every patch gets
// full detail (hrsTesselated: unless coarser triangles stay within QualityTolerance pixels
// of it). Under fog the precision is relaxed by the fog: a patch whose colour shows only by a
// quarter through the fog may be four times as coarse on screen. The
// edges between patches of different levels use the coarser side's samples on both sides,
// so there are no cracks. When the triangles would pass MaxCLODTriangles, the precision is
// relaxed and the quality distance shortened until they fit; as a last resort the farthest
// patches are left out. Once the levels are chosen, the patches that nearer ground hides
// from the eye draw nothing (the horizon around the eye, see LeaveOutHiddenPatches); they
// keep their levels for their neighbours' edges, so the picture is exactly the same.

#include "engine/base/VectorGeometry.h"
#include "engine/scene/SceneObject.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class THeightDataSource;
class THeightData;
class TGLCamera;

enum TTerrainHighResStyle { hrsFullGeometry, hrsTesselated };

// What the terrain is drawn for, in world coordinates.
struct TTerrainView {
    TVector Eye{0, 0, 0, 1};
    // Inside is a x + b y + c z + d >= 0 for every plane (x, y, z, d).
    std::vector<TVector> Planes;
    // Pixels on screen of one unit seen at distance one across the view's height.
    float PixelsPerUnit = 500;
    // How far the terrain is drawn, world units.
    float Range = 1000;
    // Depth along the view axis is a x + b y + c z + d for this plane (x, y, z, d).
    TVector DepthPlane{0, 0, 0, 0};
    // Linear fog by depth along the view axis, world units; FogEnd <= FogStart: no fog.
    float FogStart = 0, FogEnd = 0;
    // Rays from the eye (a perspective view); false: parallel rays (an orthogonal one).
    bool Perspective = true;
    bool operator==(const TTerrainView&) const = default;
};

// The view of a camera over a buffer of width x height pixels.
TTerrainView TerrainViewFromCamera(const TGLCamera& camera, int width, int height);
// The view from a view matrix (world to eye) and an OpenGL projection matrix over a buffer
// of the height in pixels; it reaches the far plane (a far plane at infinity reaches far).
TTerrainView TerrainViewFromMatrices(const TMatrix& view, const TMatrix& projection, int height);

// One tile of the terrain as the renderer keeps it: the pooled heights (in use while kept),
// the bounds and height errors of its patches, and the GL side's data.
struct TTerrainTile {
    ~TTerrainTile();
    int X = 0, Y = 0;            // corner in grid samples (not wrapped)
    THeightData* Data = nullptr; // use registered while kept; nullptr: no data
    bool Empty = true;           // no heights there: nothing drawn
    float MinZ = 0, MaxZ = 0;    // local z range of the tile
    std::vector<float> PatchMinZ, PatchMaxZ;
    // Height error of each patch at each level (world units), patch-major.
    std::vector<float> PatchError;
    std::vector<int8_t> Levels;       // chosen level per patch this frame, -1 not drawn
    std::vector<float> PatchDistance; // world distance from the eye this frame
    std::vector<float> PatchFog;      // least fog over the patch this frame, 1: none
    float Distance = 0;               // nearest drawn patch's distance this frame
    unsigned LastFrame = 0;
    // Changes whenever the heights behind the tile change (the GL side uploads again).
    unsigned Version = 0;
    std::unique_ptr<TGLBaseSceneObject::TRenderCache> RenderCache;
};

// The frame's triangles: per drawn tile, nearest tile first, indices into its
// (TileSize + 1)^2 vertices (row after row, see TGLTerrainRenderer::TileVertices).
struct TTerrainDrawTile {
    TTerrainTile* Tile;
    std::vector<uint32_t> Indices;
};

class TGLTerrainRenderer : public TGLCustomSceneObject {
public:
    TGLTerrainRenderer();
    ~TGLTerrainRenderer() override;

    // The heights; not owned. It must outlive the renderer, or be unset first (which
    // releases every tile the renderer holds).
    THeightDataSource* HeightDataSource() const { return FHeightDataSource; }
    void SetHeightDataSource(THeightDataSource* source);

    // Grid steps per tile: a power of two from 2 to 1024 (others are taken as the nearest
    // lower one). The source's tiles have TileSize + 1 samples.
    int TileSize() const { return FTileSize; }
    void SetTileSize(int size);
    // Tiles covered by one repetition of the material's texture.
    float TilesPerTexture = 1;
    // World units around the eye drawn at full detail.
    float QualityDistance = 0;
    TTerrainHighResStyle QualityStyle = hrsFullGeometry;
    // Most triangles drawn in a frame (at least 2).
    int MaxCLODTriangles = 65536;
    // Largest height error on screen, pixels (at least 1).
    int CLODPrecision = 100;
    // Inside QualityDistance with hrsTesselated: the largest height error on screen, pixels,
    // of a coarser level that stands for full detail (0: only exactly the same surface).
    float QualityTolerance = 0.5f;
    // Whether the fog relaxes the precision (see above).
    bool FogRelaxesPrecision = true;
    // Whether patches that nearer ground hides from the eye are left out (see above).
    bool OcclusionCulling = true;

    // The world height of the ground under the point's x and y (the source's default
    // height where it has no data; Position.z without a source).
    float InterpolatedHeight(const TVector& worldPoint) const;

    // Picks and triangulates the tiles seen in view; the source's errors propagate (with
    // nothing fetched half-way kept). The result lives until the next call.
    const std::vector<TTerrainDrawTile>& BuildFrame(const TTerrainView& view);
    // Builds the frame ahead (while the driver still finishes the last one); the next
    // BuildFrame for an equal view returns it without building again, any other builds anew.
    void PrepareFrame(const TTerrainView& view);
    // Frames built so far (prepared ones included), for statistics and tests.
    unsigned FramesBuilt() const { return FFrame; }
    // After drawing a frame: lets go of tiles unseen for a while and cleans the source's pool.
    void FrameDone();
    // Triangles of the last frame built.
    int LastTriangleCount() const { return FLastTriangleCount; }
    // Tiles kept (seen recently), for statistics and tests.
    size_t KeptTileCount() const { return FTiles.size(); }

    // Writes the tile's (TileSize + 1)^2 vertices, row after row: local x, y, z and the
    // texture's s, t (5 floats each).
    void TileVertices(const TTerrainTile& tile, std::vector<float>& out) const;

    // Grid steps per patch side and the number of detail levels (0 is full detail).
    int PatchSize() const { return FPatchSize; }
    int LevelCount() const { return FLevelCount; }

private:
    struct TPatchRef {
        TTerrainTile* Tile;
        int Index;
        // Hidden by nearer ground: given a level (its neighbours' edges follow it, so the
        // picture is the same with or without it) but no triangles.
        bool Hidden = false;
    };
    TTerrainTile* FetchTile(int x, int y);
    void MeasureTile(TTerrainTile& tile);
    int EdgeLevel(TTerrainTile& tile, int px, int py, int dx, int dy);
    int ChooseLevel(const TTerrainTile& tile, int patch, float tolerance, float quality,
                    float pixelsPerUnit) const;
    float FogFactor(const TTerrainView& view, const TVector& lo, const TVector& hi) const;
    long long CountTriangles();
    const std::vector<int>& Pattern(int level, int north, int east, int south, int west);
    void ReleaseTiles(bool all);
    void LeaveOutHiddenPatches(const TTerrainView& view);
    // Most world height the drawn ground can reach over the local grid point this frame, once
    // the levels are chosen (max float: nothing is drawn there).
    float DrawnTop(double x, double y);

    // A selected patch seen from the eye: horizontal distances to its ground rectangle, the
    // azimuths it covers (in horizon bins) and its heights over the eye.
    struct TOccludee {
        size_t Ref;
        float Near, Far;
        double From, To;
        float Bottom, Top;
    };
    std::vector<TOccludee> FOccludees;
    std::vector<TOccludee*> FPendingOccluders;
    std::vector<float> FHorizon;

    THeightDataSource* FHeightDataSource = nullptr;
    int FTileSize = 16;
    int FPatchSize = 16;
    int FLevelCount = 5;
    unsigned FFrame = 0;
    int FLastTriangleCount = 0;
    // What a frame is built from besides the view: a prepared frame is used only while equal.
    struct TBuildSettings {
        TMatrix Placement;
        float QualityDistance, QualityTolerance;
        int MaxCLODTriangles, CLODPrecision;
        TTerrainHighResStyle QualityStyle;
        bool FogRelaxesPrecision, OcclusionCulling;
        const THeightDataSource* Source;
        bool operator==(const TBuildSettings&) const = default;
    };
    TBuildSettings BuildSettings() const;
    bool FPrepared = false; // FDraw holds the frame prepared for FPreparedView
    TTerrainView FPreparedView;
    TBuildSettings FPreparedSettings{};
    std::unordered_map<uint64_t, std::unique_ptr<TTerrainTile>> FTiles;
    std::vector<TPatchRef> FSelected;
    std::vector<TTerrainDrawTile> FDraw;
    std::unordered_map<uint32_t, std::vector<int>> FPatterns; // offsets for a vertex row of TileSize + 1
    TVector FScale{1, 1, 1, 0}, FOrigin{0, 0, 0, 1};
};
