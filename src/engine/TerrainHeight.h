#pragma once
// The terrain renderer's ground height query, without GL: the height of the ground under
// a world point, from the terrain's placement and its height data source. The world, the
// pilots and the cameras ask it headless several times per step.

#include "engine/VectorGeometry.h"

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
