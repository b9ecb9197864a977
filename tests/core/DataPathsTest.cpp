/*
 * Checks how data files are found: through a list of folders parted by semicolons, through the
 * hooks of the file service, and by the choice of the data root itself. The fixture builds a small
 * tree in a new temporary folder for each test, with Demo.mis in two folders so that the search
 * order shows. The hooks are shared by the whole process, so they are taken out again after each
 * test, before the tree is deleted.
 */
#include "core/DataPaths.h"

#include "engine/base/Errors.h"
#include "engine/base/FileService.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// A data root with a few files in its folders; the hooks are removed afterwards.
class DataPathsTest : public ::testing::Test {
protected:
    std::string Root;
    void SetUp() override {
        // mkdtemp replaces the six X in place, so it needs a writable string, and pattern holds
        // the real folder name afterwards.
        std::string pattern = (fs::temp_directory_path() / "dravex-datapaths-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        Root = pattern;
        Write("Missions/Demo.mis", "countdown:60\n");
        Write("Sounds/Demo.mis", "the later folder loses\n");
        Write("Models/Sub/jet.type", "Mass=10\n");
        Write("top.txt", "at the root\n");
    }
    void TearDown() override {
        SetFileStreamHook(nullptr);
        SetFileStreamExistsHook(nullptr);
        // With an error code remove_all reports a failure here instead of throwing out of the
        // clean-up.
        std::error_code ec;
        fs::remove_all(Root, ec);
    }
    void Write(const std::string& name, const std::string& text) {
        fs::path path = fs::path(Root) / name;
        // An output stream does not create folders, so the parents have to exist first.
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
};

TEST_F(DataPathsTest, FindFileInPathsTriesTheNameThenEachFolderInOrder) {
    // The empty entry and the slash at the end of Sounds are deliberate: empty entries have to be
    // skipped.
    std::string folders = Root + "/Missions;;" + Root + "/Sounds/;" + Root + "/Models";
    struct TCase {
        std::string Name, Found;
    };
    const TCase cases[] = {
        {Root + "/top.txt", Root + "/top.txt"},           // exists as given
        {"Demo.mis", Root + "/Missions/Demo.mis"},        // first folder wins
        {"Sub\\jet.type", Root + "/Models/Sub/jet.type"}, // "\" read as "/"
        {"Sub/jet.type", Root + "/Models/Sub/jet.type"},
        {"missing.mis", ""},
        {"", ""},
        {"Sub", ""}, // a folder is not a file
    };
    for (const TCase& tc : cases) EXPECT_EQ(FindFileInPaths(tc.Name, folders), tc.Found) << tc.Name;
    // An empty folder entry does not turn into the root of the disk.
    EXPECT_EQ(FindFileInPaths("etc/passwd", ";"), "");
}

TEST_F(DataPathsTest, HooksServeDataFilesUnderTheRoot) {
    InstallDataFolderHooks(Root);
    EXPECT_TRUE(FileStreamExists("Demo.mis"));
    EXPECT_TRUE(FileStreamExists("Missions\\Demo.mis")); // relative to the root itself
    EXPECT_TRUE(FileStreamExists("Sub\\jet.type"));
    EXPECT_FALSE(FileStreamExists("nothere.mis"));
    // Comes from Missions, not from the Sounds file of the same name, and the final newline adds
    // no empty line.
    EXPECT_EQ(LoadLinesFromFile("Demo.mis"), (std::vector<std::string>{"countdown:60"}));
    EXPECT_EQ(LoadLinesFromFile("Sub\\jet.type"), (std::vector<std::string>{"Mass=10"}));
    try {
        LoadLinesFromFile("Missions\\nothere.mis");
        FAIL();
    } catch (const EFileError& e) {
        // The message gives the name as the caller wrote it, backslash included, not the path that
        // was tried.
        EXPECT_STREQ(e.what(), "File not found: \"Missions\\nothere.mis\"");
    }
    // Creating is left to the file service: the file appears where it was named.
    std::string created = Root + "/new.txt";
    CreateFileStream(created, TFileMode::fmCreate);
    EXPECT_TRUE(fs::exists(created));
}

TEST(GameDataRoot, BesideTheProgramOrInItsInstalledShare) {
    const fs::path root = TestFolder("data-root");
    fs::create_directories(root / "build" / "Missions");
    fs::create_directories(root / "prefix" / "bin");
    fs::create_directories(root / "prefix" / "share" / "dravex" / "Missions");
    fs::create_directories(root / "bare");
    // A Missions folder marks a data root. The given folder is taken if it has one, then
    // share/dravex beside it; with neither, as in bare, the given folder comes back unchanged.
    EXPECT_EQ(GameDataRoot((root / "build").string()), (root / "build").string());
    EXPECT_EQ(GameDataRoot((root / "prefix" / "bin").string()),
              (root / "prefix" / "share" / "dravex").string());
    EXPECT_EQ(GameDataRoot((root / "bare").string()), (root / "bare").string());
    fs::remove_all(root);
}

} // namespace
