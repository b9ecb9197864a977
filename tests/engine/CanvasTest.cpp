// The canvas interface: commands in logical units with the pen they are drawn with, relative
// moves, the logical-to-buffer stretch, and the maker the renderer installs.
#include "engine/canvas/Canvas.h"

#include <gtest/gtest.h>

namespace {

TEST(CanvasTest, StretchesLogicalUnitsOverTheBuffer) {
    struct Case {
        int bw, bh;
        float lw, lh, x, y, px, py;
    } cases[] = {
        {1024, 768, 1024, 768, 512, 384, 512, 384},  // one to one
        {512, 384, 1024, 768, 1024, 768, 512, 384},  // half size
        {1920, 1080, 1024, 768, 512, 384, 960, 540}, // wider: x and y stretch differently
        {800, 600, 1024, 768, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        TRecordingCanvas canvas(c.bw, c.bh, c.lw, c.lh);
        EXPECT_FLOAT_EQ(canvas.ToBufferX(c.x), c.px);
        EXPECT_FLOAT_EQ(canvas.ToBufferY(c.y), c.py);
        EXPECT_EQ(canvas.CanvasSizeX(), c.bw);
        EXPECT_EQ(canvas.CanvasSizeY(), c.bh);
    }
    // Degenerate sizes do not divide by zero.
    TRecordingCanvas empty(0, 0, 0, 0);
    EXPECT_EQ(empty.CanvasSizeX(), 1);
    EXPECT_FLOAT_EQ(empty.ToBufferX(1), 1);
}

TEST(CanvasTest, RecordsCommandsWithThePenInLogicalUnits) {
    TRecordingCanvas canvas(640, 480, 1024, 768);
    canvas.SetPenColor(0x0000FF); // red in the low byte
    canvas.SetPenAlpha(0.5f);
    canvas.SetPenWidth(3);
    canvas.MoveTo(10, 20);
    canvas.LineToRel(5, -5);
    canvas.LineTo(2.5f, 3.5f);
    canvas.SetPenColor(0xFF0000); // blue
    canvas.SetPenWidth(0);        // at least one pixel
    canvas.Line(1, 2, 3, 4);
    canvas.FillRect(1.5f, 2.5f, 10.0f, 20.0f);
    canvas.Ellipse(100, 100, -5, 6); // radii are sizes
    canvas.PlotPixel(7, 8);
    canvas.StopPrimitive();

    const auto& c = canvas.Commands;
    ASSERT_EQ(c.size(), 9u);
    EXPECT_EQ(c[0].Op, TCanvasOp::coMoveTo);
    EXPECT_EQ(c[1].Op, TCanvasOp::coLine);
    EXPECT_FLOAT_EQ(c[1].X1, 10);
    EXPECT_FLOAT_EQ(c[1].Y1, 20);
    EXPECT_FLOAT_EQ(c[1].X2, 15);
    EXPECT_FLOAT_EQ(c[1].Y2, 15);
    EXPECT_EQ(c[1].PenColor, 0x0000FF);
    EXPECT_FLOAT_EQ(c[1].PenAlpha, 0.5f);
    EXPECT_EQ(c[1].PenWidth, 3);
    EXPECT_FLOAT_EQ(c[2].X1, 15);
    EXPECT_FLOAT_EQ(c[2].X2, 2.5f);
    EXPECT_FLOAT_EQ(c[2].Y2, 3.5f);
    // Line moves the pen to its start first and ends there.
    EXPECT_EQ(c[3].Op, TCanvasOp::coMoveTo);
    EXPECT_EQ(c[4].Op, TCanvasOp::coLine);
    EXPECT_EQ(c[4].PenColor, 0xFF0000);
    EXPECT_EQ(c[4].PenWidth, 1);
    EXPECT_FLOAT_EQ(canvas.PenPosX(), 3);
    EXPECT_FLOAT_EQ(canvas.PenPosY(), 4);
    EXPECT_EQ(c[5].Op, TCanvasOp::coFillRect);
    EXPECT_FLOAT_EQ(c[5].X1, 1.5f);
    EXPECT_EQ(c[6].Op, TCanvasOp::coEllipse);
    EXPECT_FLOAT_EQ(c[6].X2, 5);
    EXPECT_FLOAT_EQ(c[6].Y2, 6);
    EXPECT_EQ(c[7].Op, TCanvasOp::coPoint);
    EXPECT_EQ(c[8].Op, TCanvasOp::coStopPrimitive);
}

TEST(CanvasTest, WindowsColourValuesHoldBlueInTheHighByte) {
    TVector c = ColorFromWin(0x804020, 0.25f);
    EXPECT_FLOAT_EQ(c.x, 0x20 / 255.0f);
    EXPECT_FLOAT_EQ(c.y, 0x40 / 255.0f);
    EXPECT_FLOAT_EQ(c.z, 0x80 / 255.0f);
    EXPECT_FLOAT_EQ(c.w, 0.25f);
    TRecordingCanvas canvas(10, 10, 10, 10);
    canvas.SetPenColor(-1); // only the colour bytes are kept
    EXPECT_EQ(canvas.PenColor(), 0xFFFFFF);
    canvas.SetPenAlpha(3);
    EXPECT_FLOAT_EQ(canvas.PenAlpha(), 1);
}

TEST(CanvasTest, CreateCanvasUsesTheInstalledMakerOrRecords) {
    auto plain = CreateCanvas(100, 50, 1024, 768);
    ASSERT_NE(dynamic_cast<TRecordingCanvas*>(plain.get()), nullptr);
    int made = 0;
    SetCanvasMaker([&](int w, int h, float lw, float lh) -> std::unique_ptr<TGLCanvas> {
        ++made;
        return std::make_unique<TRecordingCanvas>(w * 2, h, lw, lh);
    });
    auto custom = CreateCanvas(100, 50, 1024, 768);
    SetCanvasMaker(nullptr);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(custom->CanvasSizeX(), 200);
}

} // namespace
