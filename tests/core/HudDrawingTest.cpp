// The HUD's drawing helpers, recorded as the exact pen moves they make.
#include "core/HudDrawing.h"

#include "engine/scene/MaterialLibrary.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// One recorded command cut down to its kind and end point, which is all the bracket and diamond
// shapes are compared by.
struct TMove {
    bool Line; // false: a move
    float X, Y;
};

// The commands as pen moves relative to the start.
std::vector<TMove> Moves(const TRecordingCanvas& canvas, float x0, float y0) {
    std::vector<TMove> moves;
    // Starting at 1 skips the first command without looking at it, so a canvas passed here must
    // have had its MoveTo to x0, y0 before the drawing call.
    for (size_t i = 1; i < canvas.Commands.size(); ++i) { // the first is the caller's MoveTo
        const TCanvasCommand& c = canvas.Commands[i];
        moves.push_back({c.Op == TCanvasOp::coLine, c.X2 - x0, c.Y2 - y0});
    }
    return moves;
}

void ExpectMoves(const std::vector<TMove>& actual, const std::vector<TMove>& expected) {
    // A size mismatch leaves only this helper, so the loop never indexes past the shorter list,
    // while the calling test goes on with its next case.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(actual[i].Line, expected[i].Line);
        EXPECT_FLOAT_EQ(actual[i].X, expected[i].X);
        EXPECT_FLOAT_EQ(actual[i].Y, expected[i].Y);
    }
}

TEST(HudDrawingTest, CornerBracketsAreFourCornersOfTheSquare) {
    // a = 8: h = 4; odd a = 9 halves down to h = 4 too and leaves the arms off the corners.
    struct Case {
        int a;
        // For 9 the negative sides lie at -9 and the positive ones at 8, twice the halved 4, so
        // the figure is 17 across instead of 18.
        std::vector<TMove> moves;
    } cases[] = {
        {8,
         {{false, -8, 4},
          {true, -8, 8},
          {true, -4, 8},
          {false, 4, 8},
          {true, 8, 8},
          {true, 8, 4},
          {false, 8, -4},
          {true, 8, -8},
          {true, 4, -8},
          {false, -4, -8},
          {true, -8, -8},
          {true, -8, -4}}},
        {9,
         {{false, -9, 4},
          {true, -9, 8},
          {true, -5, 8},
          {false, 4, 8},
          {true, 8, 8},
          {true, 8, 4},
          {false, 8, -5},
          {true, 8, -9},
          {true, 4, -9},
          {false, -5, -9},
          {true, -9, -9},
          {true, -9, -5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a);
        TRecordingCanvas canvas(1024, 768, 1024, 768);
        canvas.MoveTo(300, 200);
        DrawCornerBrackets(canvas, c.a);
        ExpectMoves(Moves(canvas, 300, 200), c.moves);
    }
}

TEST(HudDrawingTest, DiamondGoesRoundThePen) {
    TRecordingCanvas canvas(1024, 768, 1024, 768);
    canvas.MoveTo(50, 60);
    DrawDiamond(canvas, 7);
    // Five entries for four sides: a move to the corner at 0,7, then four lines, the last one
    // returning to 0,7 to close the shape.
    ExpectMoves(Moves(canvas, 50, 60),
                {{false, 0, 7}, {true, 7, 0}, {true, 0, -7}, {true, -7, 0}, {true, 0, 7}});
    // The strokes are lines drawn with the pen from one corner to the next.
    EXPECT_FLOAT_EQ(canvas.Commands[2].X1 - 50, 0);
    // Command 0 is the test's MoveTo and 1 the move to the first corner, so 2 is the first stroke.
    // Its start point is checked here because Moves keeps end points only.
    EXPECT_FLOAT_EQ(canvas.Commands[2].Y1 - 60, 7);
}

TEST(HudDrawingTest, TexturedQuadPutsThePictureUprightAroundTheCentre) {
    TGLMaterialLibrary library;
    TGLLibMaterial& flame = library.Add("Flame");
    TRecordingCanvas canvas(1024, 768, 1024, 768);
    DrawTexturedQuad(canvas, flame, &library, 100, 200, 32, {1, 0, 0, 1});
    // The centre comes in as arguments, so no MoveTo precedes the quad and it must be the only
    // command. The assertion also guards the index 0 below.
    ASSERT_EQ(canvas.Commands.size(), 1u);
    const TCanvasCommand& c = canvas.Commands[0];
    EXPECT_EQ(c.Op, TCanvasOp::coTexturedQuad);
    // Addresses are compared: the command must refer to this very material in the library, and an
    // equal copy would not do.
    EXPECT_EQ(c.Material, &flame);
    EXPECT_EQ(c.Library, &library);
    EXPECT_EQ(c.Colour, (TVector{1, 0, 0, 1}));
    // The size 32 reaches 16 to each side of the centre: 100 - 16 = 84 and 200 + 16 = 216. T is 0
    // at the larger Y and 1 at the smaller.
    struct Corner {
        float x, y, s, t;
    } corners[] = {{84, 216, 0, 0}, {116, 216, 1, 0}, {116, 184, 1, 1}, {84, 184, 0, 1}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(c.Vertices[i].X, corners[i].x);
        EXPECT_FLOAT_EQ(c.Vertices[i].Y, corners[i].y);
        EXPECT_FLOAT_EQ(c.Vertices[i].S, corners[i].s);
        EXPECT_FLOAT_EQ(c.Vertices[i].T, corners[i].t);
    }
}

} // namespace
