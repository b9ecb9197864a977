#pragma once
// The terrain's height data source over a height tile file: maps the renderer's tile
// requests onto the file's tiles, optionally repeating the file's area endlessly.

#include "engine/terrain/HeightDataSource.h"

#include <memory>
#include <string>

class THeightTileFile;

class TGLHeightTileFileHDS : public THeightDataSource {
public:
    TGLHeightTileFileHDS();
    ~TGLHeightTileFileHDS() override;

    // The file, opened through the file service when the first tile is prepared. Setting a
    // different name closes the file and marks every pooled tile DontUse; empty gives no data.
    const std::string& HTFFileName() const { return FHTFFileName; }
    void SetHTFFileName(const std::string& fileName);
    // Whether the file's area repeats in every direction (default true). A change marks
    // every pooled tile DontUse.
    bool InfiniteWrap() const { return FInfiniteWrap; }
    void SetInfiniteWrap(bool wrap);
    // Tiles whose highest height is at or below this are empty (default -32768). A change
    // marks every pooled tile DontUse.
    int MinElevation() const { return FMinElevation; }
    void SetMinElevation(int elevation);

    // The open file, or nullptr before the first tile is prepared. Owned by the source.
    const THeightTileFile* HeightTileFile() const { return FFile.get(); }

protected:
    // Raises EAssertionFailed "HTF TileSize and HeightData size don't match" when the file's
    // tile size is not the requested size; the file's errors propagate.
    void Prepare(THeightData& data) override;

private:
    std::string FHTFFileName;
    bool FInfiniteWrap = true;
    int FMinElevation = -32768;
    std::unique_ptr<THeightTileFile> FFile;
};
