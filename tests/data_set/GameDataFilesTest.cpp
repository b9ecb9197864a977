// The models, the terrain and the fonts in the game folder, read through the game's own
// readers: the .3ds reader for every model the type files and the game name, the height tile
// data source for the desert, the bitmap font for the fonts the build copies.

#include "data_set/MediaFiles.h"

#include "core/DataPaths.h"
#include "core/PropertyText.h"
#include "engine/base/FileService.h"
#include "engine/canvas/BitmapFont.h"
#include "engine/scene/File3DS.h"
#include "engine/terrain/HeightDataSource.h"
#include "engine/terrain/HeightTileFile.h"
#include "engine/terrain/HeightTileFileHDS.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace dataset;

namespace {

// The model file a type file names with its "Model" key.
std::string ModelOfType(const std::string& typeFile) {
    UseGameData();
    return TStringList(LoadLinesFromFile(typeFile)).Value("Model");
}

} // namespace

// The models' shapes are checked where the models are made (ShippedModels); here, that the
// names the game uses find them in the data folders and that they read whole.
TEST(ModelFiles, EveryModelTheGameNamesLoadsByItsName) {
    std::vector<std::string> files;
    for (const char* type : {"Kestrel.type", "Vulture.type"}) files.push_back(ModelOfType(type));
    EXPECT_FALSE(SameText(files[0], files[1])) << "the two sides fly different fighters";
    // The wreck's fallback models and the hoop's gate.
    for (const char* file : {"aaram.3ds", "aim9.3ds", "gate.3ds"}) files.push_back(file);
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        ASSERT_FALSE(file.empty()) << "a type file without a Model key";
        const T3DSModel model = LoadModel3DS(file);
        EXPECT_GT(model.Meshes.BoundingRadius(), 0.5f);
        // Every face group's material is one the model defines, so no part draws with the
        // default material.
        for (const auto& mesh : model.Meshes.Items)
            for (const TFaceGroup& group : mesh->FaceGroups)
                EXPECT_NE(model.FindMaterial(group.MaterialName), nullptr)
                    << mesh->Name << ": \"" << group.MaterialName << "\"";
    }
}

TEST(TerrainFiles, TheDesertLoadsThroughTheHeightTileDataSource) {
    UseGameData();
    // As the game points its terrain at the file: found in the data folders.
    const std::string file = FindFileInPaths("desert.htf", DataFolderList(DRAVEX_GAME_DIR));
    ASSERT_FALSE(file.empty());
    TGLHeightTileFileHDS source;
    source.SetHTFFileName(file);
    THeightTileFile htf(file);
    ASSERT_GT(htf.TileSize(), 0);
    ASSERT_FALSE(htf.TileIndex().empty());
    // Every tile the data source prepares is ready, and holds the heights of its file tile
    // inside the index's range.
    int16_t lowest = INT16_MAX, highest = INT16_MIN;
    for (const THeightTileInfo& info : htf.TileIndex()) {
        SCOPED_TRACE("tile " + std::to_string(info.left) + "," + std::to_string(info.top));
        THeightData* data = source.GetData(info.left, info.top, htf.TileSize(), THeightDataType::hdtSmallInt);
        ASSERT_EQ(data->DataState(), THeightDataState::hdsReady);
        const THeightTile* tile = htf.GetTile(info.left, info.top);
        ASSERT_NE(tile, nullptr);
        for (int y = 0; y < info.height; y += 7)
            for (int x = 0; x < info.width; x += 7) {
                const int16_t h = tile->data[static_cast<size_t>(y) * info.width + x];
                EXPECT_GE(h, info.min);
                EXPECT_LE(h, info.max);
                EXPECT_EQ(data->Height(x, y), h);
            }
        lowest = std::min(lowest, info.min);
        highest = std::max(highest, info.max);
        source.CleanUp();
    }
    EXPECT_GT(highest - lowest, 100) << "a desert with relief";
}

TEST(PictureFiles, TheDesertTextureIsSandColoured) {
    UseGameData();
    const TImage desert = LoadImageFromFile("Desert.jpg");
    ASSERT_FALSE(desert.Empty());
    EXPECT_EQ(desert.Width, desert.Height);
    double sum[3] = {0, 0, 0};
    for (int y = 0; y < desert.Height; y += 4)
        for (int x = 0; x < desert.Width; x += 4)
            for (int c = 0; c < 3; ++c) sum[c] += desert.Pixel(x, y)[c];
    // Warm: more red than green, more green than blue.
    EXPECT_GT(sum[0], sum[1]);
    EXPECT_GT(sum[1], sum[2]);
}

TEST(FontFiles, TheGameFontsRasteriseFromTheFontsFolder) {
    UseGameData();
    const struct {
        const char* name;
        bool bold;
        const char* file;
    } cases[] = {
        {"Arial", false, "Fonts/LiberationSans-Regular.ttf"},
        {"Arial", true, "Fonts/LiberationSans-Bold.ttf"},
        {"Courier New", false, "Fonts/LiberationMono-Regular.ttf"},
        {"Courier New", true, "Fonts/LiberationMono-Bold.ttf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_TRUE(FileStreamExists(c.file));
        TGLWindowsBitmapFont font;
        font.SetFontName(c.name);
        font.SetBold(c.bold);
        font.SetHeight(30); // the menu font's cell
        EXPECT_EQ(font.FontFileName(), c.file);
        EXPECT_FALSE(font.Atlas().Empty());
        EXPECT_NEAR(font.CharHeight(), 30, 1);
        EXPECT_GT(font.TextWidth("Instant Action"), font.TextWidth("Back"));
    }
}
