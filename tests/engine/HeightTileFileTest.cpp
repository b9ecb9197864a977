/*
 * Checks the height tile reader from single packed rows up to whole files. Hand-packed bytes first
 * go straight into THeightTileFile::UnpackTile, both well-formed and malformed. The fixture tests
 * then assemble files with THTFBuilder, store them in TMemoryFiles under a name and open that
 * name: the constructor rejects a bad header or index, while a bad tile is reported later, by
 * GetTile. Error tests compare the text of EFileError, so rewording a message in the reader means
 * changing it here too.
 */
#include "engine/terrain/HeightTileFile.h"

#include "HeightTileTestFiles.h"
#include "engine/base/Errors.h"

#include <gtest/gtest.h>

#include <functional>
#include <numeric>

namespace {

// Neither cast checks its value: n must not be negative and v must fit 16 bits.
std::vector<int16_t> Repeat(int n, int v) {
    return std::vector<int16_t>(size_t(n), int16_t(v));
}
std::vector<int16_t> Join(std::initializer_list<std::vector<int16_t>> parts) {
    std::vector<int16_t> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// 0xC1 row: 3 DefaultZ, 59 delta samples (100, then +1 each, with one escape to 5000), 2 DefaultZ.
std::string LeadTrailDeltaRow() {
    // In 0xC1 the bit 0x80 announces a leading count, 0x40 a trailing count, and the low 1 picks
    // delta coding. Both counts come before the first sample, which is stored whole.
    TBytes b;
    b.B(0xC1).B(3).B(2).I16(100);
    // 57 one-byte steps after the stored 100 give 58 samples, 100 to 157. The byte 0x80 is no step
    // of -128: it announces a full 16-bit sample, here 5000. With it the row is 3 + 59 + 2 = 64
    // samples long.
    for (int i = 1; i < 58; ++i) b.B(1);
    b.B(0x80).I16(5000);
    return b.s;
}
// Has to stay in step with LeadTrailDeltaRow. The margins hold -7, so a test using these samples
// must also unpack with a default height of -7.
std::vector<int16_t> LeadTrailDeltaSamples() {
    std::vector<int16_t> mid(59);
    std::iota(mid.begin(), mid.begin() + 58, int16_t(100));
    mid[58] = 5000;
    return Join({Repeat(3, -7), mid, Repeat(2, -7)});
}

// A count byte n stands for n + 1 samples, and 255 carries on into the next byte: 255 then 1 give
// 256 + 2 = 258. When a single sample is left in the row, its value comes without a count; a
// decoder that still fetched one would eat the next row's header.
TEST(HeightTileUnpack, RowCodings) {
    struct Case {
        const char* name;
        int width, height;
        std::string packed;
        std::vector<int16_t> expected;
    } cases[] = {
        {"raw", 3, 1, TBytes().B(0).I16(1).I16(-2).I16(300).s, {1, -2, 300}},
        {"unknown method reads as raw", 2, 1, TBytes().B(0x3F).I16(9).I16(8).s, {9, 8}},
        {"lead 0xC1 trail delta on 64 samples", 64, 1, LeadTrailDeltaRow(), LeadTrailDeltaSamples()},
        {"delta with negative steps", 4, 1, TBytes().B(1).I16(0).B(0xFF).B(0x81).B(127).s, {0, -1, -128, -1}},
        {"runs 255 then 1 give 258", 258, 1, TBytes().B(2).I16(100).B(255).B(1).s, Repeat(258, 100)},
        {"runs, last single sample has no count", 4, 1, TBytes().B(2).I16(5).B(2).I16(6).s, {5, 5, 5, 6}},
        {"leading run only, whole row", 5, 1, TBytes().B(0x80).B(5).s, Repeat(5, -7)},
        {"trailing run with runs", 4, 1, TBytes().B(0x42).B(1).I16(3).B(2).s, {3, 3, 3, -7}},
        {"two rows", 2, 2, TBytes().B(0).I16(1).I16(2).B(2).I16(4).B(1).s, {1, 2, 4, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        THeightTileInfo info{0, 0, c.width, c.height, -32768, 32767, 0, 0};
        // 12345 occurs in no expected row, so a sample the decoder leaves unwritten shows up as a
        // mismatch.
        std::vector<int16_t> out(size_t(c.width) * size_t(c.height), 12345);
        THeightTileFile::UnpackTile(reinterpret_cast<const uint8_t*>(c.packed.data()), c.packed.size(), info,
                                    -7, out.data());
        EXPECT_EQ(out, c.expected);
    }
}

// The limits in numbers: a count of 4 means 5 samples in a row of 4; two counts of 255 mean 512 in
// a row of 300; lead 3 plus trail 2 exceeds 4; lead 1 plus trail 1 fills a row of 2 and leaves the
// delta coding no first sample; 32767 + 1 leaves the 16-bit range.
TEST(HeightTileUnpack, MalformedRowsFailWithoutTouchingOtherMemory) {
    struct Case {
        const char* name;
        int width;
        std::string packed;
        const char* message;
    } cases[] = {
        {"run past the row", 4, TBytes().B(2).I16(1).B(4).s, "run goes past the row"},
        {"continued run past the row", 300, TBytes().B(2).I16(1).B(255).B(255).s, "run goes past the row"},
        {"runs longer than the row", 4, TBytes().B(0xC0).B(3).B(2).s, "do not fit a row of 4"},
        {"delta without samples", 2, TBytes().B(0xC1).B(1).B(1).I16(5).s,
         "delta-packed part without samples"},
        {"delta overflow", 2, TBytes().B(1).I16(32767).B(1).s, "16-bit range"},
        {"raw cut off", 3, TBytes().B(0).I16(1).I16(2).s, "ends in row 0"},
        {"escape cut off", 3, TBytes().B(1).I16(1).B(0x80).B(1).s, "ends in row 0"},
        {"no row header", 3, "", "ends in row 0"},
        {"second row missing", 1, TBytes().B(0).I16(1).s, "ends in row 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Two rows are declared so that the last case, whose row 0 is good, fails in row 1 and has
        // to say so.
        THeightTileInfo info{0, 0, c.width, 2, 0, 1, 0, 0};
        // Exact-size buffers: ASan reports any write or read beyond them.
        std::vector<int16_t> out(size_t(c.width) * 2);
        // A std::string keeps a terminator behind its last byte, so reading c.packed directly
        // could hide an overrun by one. The vector has no such spare byte.
        std::vector<uint8_t> packed(c.packed.begin(), c.packed.end());
        try {
            THeightTileFile::UnpackTile(packed.data(), packed.size(), info, 0, out.data());
            ADD_FAILURE() << "no error";
        } catch (const EFileError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

class HeightTileFileTest : public ::testing::Test {
protected:
    // Holds the file contents by name. THeightTileFile is given just the name, so an entry must be
    // stored here before the file is opened.
    TMemoryFiles files;
};

TEST_F(HeightTileFileTest, ReadsHeaderIndexAndTiles) {
    THTFBuilder b;
    b.defaultZ = -7;
    // The arguments are left, top, width, height, lowest and highest height, then the packed rows.
    // The order of the Add calls becomes the tile number that FindTile returns.
    b.Add(0, 0, 64, 1, 100, 5000, LeadTrailDeltaRow());
    b.Add(64, 0, 2, 2, 9, 9); // flat: no packed data, its offset equals the next one
    b.Add(0, 64, 2, 1, 1, 2, TBytes().B(0).I16(1).I16(2).s);
    files.Files["t.htf"] = b.Build();

    THeightTileFile f("t.htf");
    EXPECT_EQ(f.SizeX(), 128);
    EXPECT_EQ(f.TileSize(), 65);
    EXPECT_EQ(f.DefaultZ(), -7);
    ASSERT_EQ(f.TileIndex().size(), 3u);
    EXPECT_EQ(f.FindTile(64, 0), 1);
    EXPECT_EQ(f.FindTile(0, 64), 2);
    // The grid spans 128 x 128, yet no tile starts at (64, 64). An index may leave a corner out,
    // and -1 reports that.
    EXPECT_EQ(f.FindTile(64, 64), -1);

    const THeightTile* flat = f.GetTile(64, 0);
    ASSERT_NE(flat, nullptr);
    EXPECT_EQ(flat->info.left, 64);
    // With min and max both 9 the samples follow from the index alone. The comparison stops after
    // the tile's 2 x 2 samples and so assumes nothing about the length of data.
    EXPECT_EQ(std::vector<int16_t>(flat->data.begin(), flat->data.begin() + 4), Repeat(4, 9));

    const THeightTile* first = f.GetTile(0, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(std::vector<int16_t>(first->data.begin(), first->data.begin() + 64), LeadTrailDeltaSamples());
    // Lookup goes by exact corner: (1, 0) lies inside the first tile and still finds nothing.
    EXPECT_EQ(f.GetTile(1, 0), nullptr);
}

TEST_F(HeightTileFileTest, HashFindsEveryTileOfALargeIndex) {
    THTFBuilder b;
    b.sizeX = b.sizeY = 64 * 48;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x) b.Add(x * 64, y * 64, 65, 65, x, x);
    files.Files["big.htf"] = b.Build();
    THeightTileFile f("big.htf");
    // Tiles were added row by row, so tile 100 is column 4, row 2, with its corner at (256, 128).
    for (int i = 0; i < 48 * 48; ++i) ASSERT_EQ(f.FindTile((i % 48) * 64, (i / 48) * 64), i);
    EXPECT_EQ(f.FindTile(32, 0), -1);
    EXPECT_EQ(f.FindTile(-64, 0), -1);
}

TEST_F(HeightTileFileTest, MalformedTileNamesFileAndTileAndFailsAgain) {
    THTFBuilder b;
    b.Add(0, 0, 2, 1, 0, 5, TBytes().B(0).I16(1).I16(2).s);
    // A count of 9 means 10 samples in a row of 4. Opening the file still succeeds, because rows
    // are not decoded until their tile is requested.
    b.Add(64, 0, 4, 1, 0, 5, TBytes().B(2).I16(1).B(9).s);
    files.Files["bad.htf"] = b.Build();
    THeightTileFile f("bad.htf");
    // The second attempt must fail like the first: a half-decoded tile may not stay behind and be
    // handed out as good.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            f.GetTile(64, 0);
            ADD_FAILURE() << "no error";
        } catch (const EFileError& e) {
            EXPECT_STREQ(
                e.what(),
                "Malformed height tile file \"bad.htf\": tile 1 (64, 0): row 0: run goes past the row");
        }
    }
    EXPECT_NE(f.GetTile(0, 0), nullptr); // the good tile still reads
}

// These faults must surface in the constructor, before any tile is requested.
TEST_F(HeightTileFileTest, MalformedHeadersAndIndexes) {
    struct Case {
        const char* name;
        std::function<std::string()> make;
        const char* message;
    } cases[] = {
        {"wrong signature", [] { return std::string("HTF200") + std::string(40, '\0'); },
         "Invalid file type: \"x.htf\""},
        {"empty file", [] { return std::string(); }, "Invalid file type: \"x.htf\""},
        {"cut-off header", [] { return std::string("HTF100\1\2"); }, "header is cut off"},
        {"zero grid",
         [] {
             THTFBuilder b;
             b.sizeX = 0;
             return b.Build();
         },
         "grid size 0 x 128"},
        {"huge tile size",
         [] {
             THTFBuilder b;
             b.tileSize = 1 << 30;
             return b.Build();
         },
         "tile size 1073741824"},
        {"index outside the file",
         [] {
             THTFBuilder b;
             b.indexOffsetOverride = 1 << 20;
             return b.Build();
         },
         "tile index offset 1048576 outside the file"},
        {"lying tile count",
         [] {
             THTFBuilder b;
             b.Add(0, 0, 2, 2, 1, 1);
             // One real tile against a claimed 100000000: the count has to be held against the
             // file's size before anything relies on it.
             b.countOverride = 100000000;
             return b.Build();
         },
         "tile count 100000000 does not fit the file"},
        {"negative tile count",
         [] {
             THTFBuilder b;
             // The reader takes the count as signed, so these bits come out as -1.
             b.countOverride = 0xFFFFFFFF;
             return b.Build();
         },
         "tile count -1"},
        {"tile wider than the tile size",
         [] {
             THTFBuilder b;
             b.Add(0, 0, 66, 2, 1, 1);
             return b.Build();
         },
         "tile 0 (0, 0): size 66 x 2 does not fit the tile size 65"},
        {"empty tile",
         [] {
             THTFBuilder b;
             b.Add(0, 0, 0, 2, 1, 1);
             return b.Build();
         },
         "size 0 x 2"},
        {"min above max",
         [] {
             THTFBuilder b;
             b.Add(0, 0, 2, 2, 3, 1);
             return b.Build();
         },
         "min 3 above max 1"},
        {"data offset in the header",
         [] {
             THTFBuilder b;
             b.Add(0, 0, 1, 1, 1, 2, TBytes().B(0).I16(1).s);
             b.tiles[0].offsetOverride = 3;
             return b.Build();
         },
         "data offset 3 outside the tile data"},
        {"data offset beyond the index",
         [] {
             THTFBuilder b;
             b.Add(0, 0, 1, 1, 1, 2, TBytes().B(0).I16(1).s);
             b.tiles[0].offsetOverride = 1000;
             return b.Build();
         },
         "data offset 1000 outside the tile data"},
        {"offsets out of order",
         [] {
             THTFBuilder b;
             b.Add(0, 0, 1, 1, 1, 2, TBytes().B(0).I16(1).s);
             b.Add(64, 0, 1, 1, 1, 2, TBytes().B(0).I16(1).s);
             // Each packed row is 3 bytes, so 28 and 31 both lie in the tile data. Just their
             // order is wrong, which is the one thing this case tests.
             b.tiles[1].offsetOverride = 28;
             b.tiles[0].offsetOverride = 31;
             return b.Build();
         },
         "tile 1 (64, 0): data offset 28 before the previous tile's"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        files.Files["x.htf"] = c.make();
        try {
            THeightTileFile f("x.htf");
            ADD_FAILURE() << "no error";
        } catch (const EFileError& e) {
            std::string message = e.what();
            EXPECT_NE(message.find(c.message), std::string::npos) << message;
            // Whatever the fault, the message has to name the file.
            EXPECT_NE(message.find("x.htf"), std::string::npos) << message;
        }
    }
}

TEST_F(HeightTileFileTest, MissingFileIsTheFileServiceError) {
    EXPECT_THROW(THeightTileFile("nowhere.htf"), EFileError);
}

} // namespace
