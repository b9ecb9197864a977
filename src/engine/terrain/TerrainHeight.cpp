/*
 * Turns world points into grid coordinates for a height source, and its answers back into world
 * heights.
 */
#include "engine/terrain/TerrainHeight.h"

#include "engine/terrain/HeightDataSource.h"

float TTerrainHeight::InterpolatedHeight(const TVector& worldPoint) const {
    if (FHeightDataSource == nullptr) return FPosition.z;
    float x = (worldPoint.x - FPosition.x) / FScale.x;
    float y = (worldPoint.y - FPosition.y) / FScale.y;
    // With Scale.z 50, a source height of 256 lies 256 * 50 / 128 = 100 units above Position.z.
    return FHeightDataSource->InterpolatedHeight(x, y, FTileSize) * FScale.z * (1.0f / 128.0f) + FPosition.z;
}

void PlaceAsDesert(TTerrainHeight& terrain, THeightDataSource* source) {
    terrain.SetPosition(DesertPosition);
    terrain.SetScale(DesertScale);
    terrain.SetTileSize(DesertTileSize);
    terrain.SetHeightDataSource(source);
}
