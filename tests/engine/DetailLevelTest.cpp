// Levels of detail of models: the level files beside a model, the choice by the size on
// screen with its hysteresis, and a free form that loads its coarser levels.
#include "engine/scene/File3DS.h"
#include "engine/scene/FreeForm.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(DetailLevels, LevelFilesSitBesideTheModel) {
    // The level goes in front of the last extension, whose case is kept, and level 0 is the
    // model's own name. In "a.b/model" the dot belongs to the folder, so the suffix goes at the
    // end.
    struct Case {
        const char* file;
        int level;
        const char* expected;
    } cases[] = {
        {"Models/Kestrel.3ds", 0, "Models/Kestrel.3ds"},
        {"Models/Kestrel.3ds", 1, "Models/Kestrel.lod1.3ds"},
        {"Models/Kestrel.3ds", 2, "Models/Kestrel.lod2.3ds"},
        {"a.b/model", 1, "a.b/model.lod1"},
        {"dir\\x.3DS", 2, "dir\\x.lod2.3DS"},
    };
    for (const Case& c : cases) EXPECT_EQ(DetailLevelFileName(c.file, c.level), c.expected) << c.file;
}

TEST(DetailLevels, TheLevelFollowsTheSizeOnScreenWithHysteresis) {
    ASSERT_GT(DetailLevelRadius(1), DetailLevelRadius(2));
    // The cases are built from the thresholds themselves, so they hold when those are tuned.
    // Factors 0.95 and 1.05 stay within the band around a threshold and keep the last level; 0.85
    // and 1.15 leave it and switch.
    const float r1 = DetailLevelRadius(1), r2 = DetailLevelRadius(2);
    struct Case {
        const char* name;
        float pixels;
        // last is the level shown before. levels counts the full model too, so with 1 the answer
        // has to be 0 whatever last says.
        int last, levels, expected;
    } cases[] = {
        {"large stays full", 500, 0, 3, 0},
        {"just under the threshold keeps full", r1 * 0.95f, 0, 3, 0},
        {"well under goes coarser", r1 * 0.85f, 0, 3, 1},
        {"just over keeps the coarser", r1 * 1.05f, 1, 3, 1},
        {"well over comes back", r1 * 1.15f, 1, 3, 0},
        {"tiny takes the coarsest at once", 2, 0, 3, 2},
        {"close up from the coarsest at once", 500, 2, 3, 0},
        {"between the two thresholds", (r1 + r2) / 2, 2, 3, 1},
        {"a model without levels", 2, 0, 1, 0},
        {"a stale level past the model's levels", 500, 2, 1, 0},
        {"one coarser level only", 2, 0, 2, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseDetailLevel(c.pixels, c.last, c.levels), c.expected) << c.name;
}

TEST(DetailLevels, AFreeFormLoadsTheLevelFilesItFinds) {
    const std::string models = std::string(DRAVEX_GAME_DIR) + "/Models/";
    TGLFreeForm kestrel;
    kestrel.LoadFromFile(models + "Kestrel.3ds");
    ASSERT_EQ(kestrel.CoarserLevels.size(), 2u);
    int finer = kestrel.MeshObjects.TriangleCount();
    for (const TMeshObjectList& level : kestrel.CoarserLevels) {
        // finer moves along with the loop, so each level must have fewer triangles than the one
        // before it and not just fewer than the full model.
        EXPECT_LT(level.TriangleCount(), finer);
        // The radius must stay nearly the same, or the airplane would change size when the level
        // switches.
        EXPECT_NEAR(level.BoundingRadius(), kestrel.BoundingRadius(), 0.05f);
        finer = level.TriangleCount();
    }
    // The gate has no level files; assigning meshes drops the levels.
    TGLFreeForm gate;
    gate.LoadFromFile(models + "gate.3ds");
    EXPECT_TRUE(gate.CoarserLevels.empty());
    kestrel.Assign(LoadModel3DS(models + "aim9.3ds").Meshes);
    EXPECT_TRUE(kestrel.CoarserLevels.empty());
}

} // namespace
