/*
 * Sends height grids through PackHeightTileFile and reads them back, first tile by tile with
 * THeightTileFile and then sample by sample through TGLHeightTileFileHDS. Grids also pass through
 * the PGM writer and reader on the way in. The last tests run the command line tool as a separate
 * process on files in a temporary directory and compare its exit status and printed text, so they
 * depend on its exact wording and number format.
 */
#include "engine/terrain/HeightTileFile.h"

#include "HeightTileTestFiles.h"
#include "HeightTileWriter.h"
#include "engine/base/Errors.h"
#include "engine/terrain/HeightTileFileHDS.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sys/wait.h>

namespace {

// Grids that exercise every coding: smooth slopes (deltas), cliffs (escapes), plateaus
// (runs), stretches of the default height (leading and trailing runs) and noise (raw).
THeightGrid RandomGrid(int w, int h, unsigned seed) {
    // A fixed seed gives the same grid on each run, so a failing case can be repeated.
    std::mt19937 rng(seed);
    THeightGrid g(w, h);
    for (int y = 0; y < h; ++y) {
        // v carries over from sample to sample within a row, which is what makes slopes and
        // plateaus; each row starts afresh between -1000 and 999.
        int v = int(rng() % 2000) - 1000;
        for (int x = 0; x < w; ++x) {
            switch (rng() % 6) {
            case 0:
                v += int(rng() % 40) - 20;
                break;
            case 1:
                v = int(rng() % 65536) - 32768;
                break;
            case 2:
                break;
            case 3:
                v = 0;
                break; // the default height
            default:
                v += int(rng() % 300) - 150;
                break;
            }
            // Steps can leave the 16-bit range, for example 32700 + 149 = 32849, which becomes
            // 32767 here. Without the clamp the cast below would wrap to a negative height.
            v = std::clamp(v, -32768, 32767);
            g.At(x, y) = int16_t(v);
        }
    }
    // Whole rows and a whole tile of the default height, and a flat tile.
    if (h > 3)
        for (int x = 0; x < w; ++x) g.At(x, 3) = 0;
    // The block is 65 wide because a tile includes the first column and row of its neighbours. It
    // is written last, so it also replaces row 3 where they overlap, and a grid of at most 65 x 65
    // ends up entirely 77.
    for (int y = 0; y < std::min(h, 65); ++y)
        for (int x = 0; x < std::min(w, 65); ++x) g.At(x, y) = w > 100 ? 0 : 77;
    return g;
}

TEST(HeightTilePack, RandomGridsRoundTripThroughThePackerAndTheReader) {
    struct Case {
        int w, h;
        bool wrap;
    } cases[] = {{1, 1, false},     {2, 1, false},  {65, 65, false},  {100, 37, false},
                 {200, 130, false}, {64, 64, true}, {128, 192, true}, {256, 64, true}};
    TMemoryFiles files;
    unsigned seed = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h) + (c.wrap ? " wrap" : ""));
        // PGM samples are unsigned, so 32768 is added on writing and taken off on reading: -32768
        // travels as 0 and 32767 as 65535. Both calls need the same offset.
        THeightGrid grid = RandomGrid(c.w, c.h, seed++);
        // Through the PGM form too, with the offset that keeps negative heights.
        grid = ReadPGM(FormatPGM16(grid, 32768), "grid.pgm", 32768);
        files.Files["r.htf"] = PackHeightTileFile(grid, c.wrap, 0, "grid.pgm");

        THeightTileFile f("r.htf");
        ASSERT_EQ(f.SizeX(), c.w);
        ASSERT_EQ(f.TileSize(), 65);
        for (const THeightTileInfo& info : f.TileIndex()) {
            const THeightTile* t = f.GetTile(info.left, info.top);
            ASSERT_NE(t, nullptr);
            int lo = 32767, hi = -32768;
            for (int y = 0; y < info.height; ++y) {
                for (int x = 0; x < info.width; ++x) {
                    int16_t v = t->data[size_t(y) * size_t(info.width) + size_t(x)];
                    // The remainder matters for wrapped grids: in a grid 128 wide, column 64 of
                    // the tile at 64 is 128 % 128 = 0, the grid's first column.
                    ASSERT_EQ(v, grid.At((info.left + x) % c.w, (info.top + y) % c.h))
                        << "tile " << info.left << ", " << info.top << " sample " << x << ", " << y;
                    lo = std::min<int>(lo, v);
                    hi = std::max<int>(hi, v);
                }
            }
            // The index must hold the exact extremes, not just bounds. The data source decides
            // from them whether a tile counts as empty.
            EXPECT_EQ(info.min, lo);
            EXPECT_EQ(info.max, hi);
        }

        // Every grid sample through the data source, as the renderer reads it.
        TGLHeightTileFileHDS hds;
        hds.SetInfiniteWrap(c.wrap);
        // One below the lowest 16-bit height, so no tile can count as empty and each request below
        // must come back ready.
        hds.SetMinElevation(-32769);
        hds.SetHTFFileName("r.htf");
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                // Without wrap the last column or row of a 64k + 1 grid is the edge of the tile before.
                int cx = x / 64 * 64, cy = y / 64 * 64;
                // In a grid 65 wide, x = 64 first gives cx = 64, but no tile starts there; the
                // sample is column 64 of the tile at 0. The test for cx > 0 keeps a grid 1 wide
                // from moving to -64.
                if (!c.wrap && cx > 0 && cx + 1 >= c.w) cx -= 64;
                if (!c.wrap && cy > 0 && cy + 1 >= c.h) cy -= 64;
                THeightData* d = hds.GetData(cx, cy, 65, THeightDataType::hdtSmallInt);
                ASSERT_EQ(d->DataState(), THeightDataState::hdsReady) << x << ", " << y;
                ASSERT_EQ(d->Height(x - cx, y - cy), grid.At(x, y)) << x << ", " << y;
            }
    }
}

TEST(HeightTilePack, PackerRefusesWhatTheLayoutCannotHold) {
    // A wrapped grid needs sides that are multiples of 64, and 100 is not. The second call shows
    // that an empty grid is refused even without wrap.
    EXPECT_THROW(PackHeightTileFile(THeightGrid(100, 64), true, 0, "a.pgm"), EFileError);
    EXPECT_THROW(PackHeightTileFile(THeightGrid(0, 0), false, 0, "a.pgm"), EFileError);
    struct Case {
        std::string bytes;
        const char* message;
    } cases[] = {
        {"P2\n2 2\n255\n1 2 3 4", "not a binary PGM"},
        {"P5\n2 2\n65535\n\1\2", "cut off"},
        {"P5\n-2 2\n255\n", "bad PGM width"},
        {"P5\n2 2\n70000\n", "bad PGM maximum value"},
        {"P5 # comment\n2\n2 255\n\xff\xff\xff\xff", "sample 255 at (0, 0) is outside"},
    };
    for (const Case& c : cases) {
        try {
            // The case with a comment in its header reads with offset -32600, which turns the
            // sample 255 into 255 + 32600 = 32855, above 32767. The other cases fail before an
            // offset matters.
            ReadPGM(c.bytes, "g.pgm", c.bytes.find("comment") != std::string::npos ? -32600 : 0);
            ADD_FAILURE() << c.message;
        } catch (const EFileError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("g.pgm"), std::string::npos) << e.what();
        }
    }
}

struct TRun {
    int status;
    std::string out;
};

// Runs the tool through the shell with error output merged into the captured text. The arguments
// are not quoted, so a path containing a space would be split.
TRun RunHtf(const std::string& arguments) {
    std::string command = std::string(DRAVEX_HTF_TOOL) + " " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    std::array<char, 256> buffer;
    while (size_t n = fread(buffer.data(), 1, buffer.size(), pipe)) out.append(buffer.data(), n);
    // The output is read to its end first; closing the pipe earlier could cut the tool off while
    // it is still writing.
    int status = pclose(pipe);
    // A tool killed by a signal gives -1, so a crash cannot pass for the expected status 2.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

class HtfToolTest : public ::testing::Test {
protected:
    std::filesystem::path dir;
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("htf-test-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
               std::to_string(reinterpret_cast<uintptr_t>(this)));
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string Write(const std::string& name, const std::string& bytes) {
        // The stream is a temporary that closes at the end of this statement, so the bytes are on
        // file before the path is handed to the tool.
        std::ofstream(dir / name, std::ios::binary) << bytes;
        return (dir / name).string();
    }
};

TEST_F(HtfToolTest, PacksReportsAndAnswersHeights) {
    THeightGrid grid(128, 128);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) grid.At(x, y) = int16_t(x * 10 + y - 500);
    // The lowest height is -500, so adding 1000 keeps the stored samples positive. The pack
    // command below must be given the same 1000.
    std::string pgm = Write("g.pgm", FormatPGM16(grid, 1000));
    std::string htf = (dir / "g.htf").string();

    TRun pack = RunHtf("pack " + pgm + " " + htf + " --wrap --offset 1000");
    ASSERT_EQ(pack.status, 0) << pack.out;
    TRun info = RunHtf("info " + htf);
    EXPECT_EQ(info.status, 0) << info.out;
    EXPECT_NE(info.out.find("Size: 128 x 128\nTileSize: 65\n"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("Tiles: 4\n"), std::string::npos) << info.out;
    // The extremes sit in opposite corners: -500 at (0, 0) and 1270 + 127 - 500 = 897 at (127,
    // 127).
    EXPECT_NE(info.out.find("Heights: -500 to 897\n"), std::string::npos) << info.out;

    TRun height = RunHtf("height " + htf + " 10.5 3.25");
    EXPECT_EQ(height.status, 0) << height.out;
    // 105 + 3.25 - 500 = -391.75. In the next check -117.5 + 128 = 10.5 gives the same point, and
    // without wrap it lies outside the grid.
    EXPECT_EQ(height.out, "-391.75\n");                                   // on the plane 10x + y - 500
    EXPECT_EQ(RunHtf("height " + htf + " -117.5 3.25").out, "-391.75\n"); // wrapped
    EXPECT_EQ(RunHtf("height " + htf + " -117.5 3.25 --no-wrap").out, "0\n");
}

TEST_F(HtfToolTest, MalformedInputExitsWithStatus2AndAMessage) {
    // The text starts with the right signature, so reading gets past that check and fails on the
    // header fields after it.
    std::string junk = Write("junk.htf", "HTF100 but nothing else of use in here");
    std::string bad = Write("bad.pgm", "P5\n4 4\n255\nxx");
    std::string odd = Write("odd.pgm", FormatPGM16(THeightGrid(70, 64)));
    struct Case {
        std::string args;
        const char* message;
    } cases[] = {
        {"", "no command"},
        {"frob", "unknown command frob"},
        {"info", "info needs one file"},
        {"info " + junk, "Malformed height tile file"},
        {"info " + (dir / "none.htf").string(), "File not found"},
        {"pack " + bad + " " + (dir / "o.htf").string(), "PGM data is cut off"},
        {"pack " + odd + " " + (dir / "o.htf").string() + " --wrap", "multiples of 64"},
        {"pack " + odd, "needs an input and an output"},
        {"height " + junk + " 1 2", "Malformed height tile file"},
        {"height " + junk + " 1 x", "bad Y"},
    };
    for (const Case& c : cases) {
        TRun r = RunHtf(c.args);
        // The last case names an unusable file and a bad number together and expects the complaint
        // about the number, so arguments have to be parsed before the file is opened.
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << c.args << ": " << r.out;
    }
    // Two of the failing pack commands name this output, and neither may leave a file behind.
    EXPECT_FALSE(std::filesystem::exists(dir / "o.htf"));
}

} // namespace
