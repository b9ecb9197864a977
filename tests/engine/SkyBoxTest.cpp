// The sky box's faces in the world with the game's box, and the styles' spans.
#include "engine/scene/SkyBox.h"

#include <gtest/gtest.h>

namespace {

TEST(SkyBoxTest, GameBoxShowsEachPictureWhereItsSkyIs) {
    // The main form's box: direction (0, -1, 0), up (0, 0, 1), turned by -90 degrees. The
    // pictures were made for: North looking along +y with east on its right, East along +x
    // with south on its right, South along -y, West along -x, Top looking up with north at
    // its top and east on its right.
    TGLSkyBox box;
    box.Direction.SetVector(0, -1, 0);
    box.Up.SetVector(0, 0, 1);
    box.SetTurnAngle(-90);
    struct Case {
        TSkyBoxFace face;
        TVector centre, right, up;
    } cases[] = {
        {TSkyBoxFace::sbfFront, {0, 1, 0}, {1, 0, 0}, {0, 0, 1}},  // "north"
        {TSkyBoxFace::sbfRight, {1, 0, 0}, {0, -1, 0}, {0, 0, 1}}, // "east"
        {TSkyBoxFace::sbfBack, {0, -1, 0}, {-1, 0, 0}, {0, 0, 1}}, // "south"
        {TSkyBoxFace::sbfLeft, {-1, 0, 0}, {0, 1, 0}, {0, 0, 1}},  // "west"
        {TSkyBoxFace::sbfTop, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}},    // "top"
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.face));
        TSkyBoxFaceFrame f = SkyBoxFaceFrame(c.face);
        auto world = [&](const TVector& v) { return box.LocalToAbsolute({v.x, v.y, v.z, 0}); };
        for (auto [local, expected] : {std::pair{f.Centre, c.centre}, {f.Right, c.right}, {f.Up, c.up}}) {
            TVector w = world(local);
            EXPECT_NEAR(w.x, expected.x, 1e-5);
            EXPECT_NEAR(w.y, expected.y, 1e-5);
            EXPECT_NEAR(w.z, expected.z, 1e-5);
        }
    }
}

TEST(SkyBoxTest, StylesChooseTheSpanOfTheSides) {
    TGLSkyBox box;
    box.MatNameFront = "north";
    EXPECT_EQ(box.MatName(TSkyBoxFace::sbfFront), "north");
    EXPECT_EQ(box.MatName(TSkyBoxFace::sbfTop), "");
    box.Style = sbsTopHalfClamped;
    TGLSkyBox::TSideSpan span = box.SideSpan();
    EXPECT_EQ(span.YLow, 0);
    EXPECT_EQ(span.YHigh, 1);
    EXPECT_TRUE(span.ClampedBelow);
    EXPECT_TRUE(box.DrawsTop());
    EXPECT_FALSE(box.DrawsBottom());
    box.Style = sbsFull;
    EXPECT_EQ(box.SideSpan().YLow, -1);
    EXPECT_FALSE(box.SideSpan().ClampedBelow);
    EXPECT_TRUE(box.DrawsBottom());
}

} // namespace
