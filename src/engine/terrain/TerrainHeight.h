#pragma once
// The terrain renderer's ground height query, without GL: the height of the ground under
// a world point, from the terrain's placement and its height data source. The world, the
// pilots and the cameras ask it headless several times per step.

#include "engine/base/VectorGeometry.h"

#include <cstdint>

class THeightDataSource;

class TTerrainHeight {
public:
    // The terrain's position (world units), scale (world units per grid step in x and y;
    // Scale.z / 128 world units per height unit) and tile size in samples. The terrain is
    // never rotated. Set these before asking heights; changing them is cheap.
    const TVector& Position() const { return FPosition; }
    void SetPosition(const TVector& position) { FPosition = position; }
    const TVector& Scale() const { return FScale; }
    void SetScale(const TVector& scale) { FScale = scale; }
    int TileSize() const { return FTileSize; }
    void SetTileSize(int tileSize) { FTileSize = tileSize; }
    // The source of heights; not owned, may be nullptr (a flat ground at Position.z).
    THeightDataSource* HeightDataSource() const { return FHeightDataSource; }
    void SetHeightDataSource(THeightDataSource* source) { FHeightDataSource = source; }

    // The ground's world height under the world point's x and y: the source's interpolated
    // height (its default height where it has no data) times Scale.z / 128, plus Position.z.
    // The source's errors propagate (a missing or malformed terrain file).
    float InterpolatedHeight(const TVector& worldPoint) const;

private:
    TVector FPosition{0, 0, 0, 1};
    TVector FScale{1, 1, 1, 0};
    int FTileSize = 16;
    THeightDataSource* FHeightDataSource = nullptr;
};

// The game's desert: its corner at (-51200, -51200, 0), 100 world units per grid step and
// 50/128 per height unit, tiles of 64 samples, a tile pool of 16 MiB. The GL terrain, the
// headless world and the benchmarks all place it so.
inline const TVector DesertPosition{-51200, -51200, 0, 1};
inline const TVector DesertScale{100, 100, 50, 0};
constexpr int DesertTileSize = 64;
constexpr int64_t DesertTilePoolBytes = 16777216;

// Places terrain as the game's desert, with its heights from source (not owned).
void PlaceAsDesert(TTerrainHeight& terrain, THeightDataSource* source);
