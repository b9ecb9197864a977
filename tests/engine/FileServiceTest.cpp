#include "engine/base/FileService.h"

#include "engine/base/Errors.h"

#include <gtest/gtest.h>

#include <map>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string ReadDisk(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteDisk(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// A fresh folder per test; the process-wide hooks are removed afterwards.
class FileServiceTest : public ::testing::Test {
protected:
    fs::path Dir;
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "dravex-fileservice-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        Dir = pattern;
    }
    void TearDown() override {
        SetFileStreamHook(nullptr);
        SetFileStreamExistsHook(nullptr);
        std::error_code ec;
        fs::remove_all(Dir, ec);
    }
    std::string Path(const std::string& name) const { return (Dir / name).string(); }
};

TEST_F(FileServiceTest, MissingFileWithoutHooks) {
    std::string name = Path("missing.mis");
    for (TFileMode mode : {TFileMode::fmOpenRead, TFileMode::fmOpenReadWrite}) {
        try {
            CreateFileStream(name, mode);
            FAIL() << "opened a missing file";
        } catch (const EFileError& e) {
            EXPECT_EQ(std::string(e.what()), "File not found: \"" + name + "\"");
        }
    }
    EXPECT_FALSE(fs::exists(name)) << "reading never creates";
    EXPECT_FALSE(FileStreamExists(name));
    // A folder is not a file.
    EXPECT_FALSE(FileStreamExists(Dir.string()));
    EXPECT_THROW(CreateFileStream(Dir.string()), EFileError);
}

TEST_F(FileServiceTest, OpenModesOnDisk) {
    std::string name = Path("a.txt");
    {
        auto s = CreateFileStream(name, TFileMode::fmCreate);
        *s << "first";
    }
    EXPECT_EQ(ReadDisk(name), "first");
    EXPECT_TRUE(FileStreamExists(name));
    {
        auto s = CreateFileStream(name, TFileMode::fmOpenReadWrite);
        EXPECT_EQ(ReadStreamText(*s, name), "first");
        s->clear();
        s->seekp(0);
        *s << "F";
    }
    EXPECT_EQ(ReadDisk(name), "First") << "read-write keeps the rest of the file";
    {
        auto s = CreateFileStream(name, TFileMode::fmCreate);
        *s << "2";
    }
    EXPECT_EQ(ReadDisk(name), "2") << "create truncates";
    auto s = CreateFileStream(name);
    EXPECT_EQ(ReadStreamText(*s, name), "2");
}

TEST_F(FileServiceTest, StreamHookComesFirstAndMayDecline) {
    WriteDisk(Path("disk.txt"), "from disk");
    std::vector<std::string> asked;
    SetFileStreamHook([&](const std::string& name, TFileMode) -> std::unique_ptr<std::iostream> {
        asked.push_back(name);
        if (name == "memory.txt") return std::make_unique<std::stringstream>("from memory");
        return nullptr;
    });
    auto m = CreateFileStream("memory.txt");
    EXPECT_EQ(ReadStreamText(*m, "memory.txt"), "from memory");
    auto d = CreateFileStream(Path("disk.txt"));
    EXPECT_EQ(ReadStreamText(*d, "disk.txt"), "from disk") << "a declined name falls back to the disk";
    EXPECT_THROW(CreateFileStream("nowhere.txt"), EFileError);
    EXPECT_EQ(asked.size(), 3u);

    // Existence asks only the existence hook once it is set.
    EXPECT_FALSE(FileStreamExists("memory.txt"));
    SetFileStreamExistsHook([](const std::string& name) { return name == "memory.txt"; });
    EXPECT_TRUE(FileStreamExists("memory.txt"));
    EXPECT_FALSE(FileStreamExists(Path("disk.txt")));
}

TEST_F(FileServiceTest, SplitLinesAtEveryKindOfBreak) {
    struct TCase {
        const char* Text;
        std::vector<std::string> Lines;
    };
    const TCase cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\nb", {"a", "b"}},
        {"a\rb", {"a", "b"}},
        {"a\r\nb", {"a", "b"}},
        {"a\n", {"a"}},
        {"a\r\n", {"a"}},
        {"a\r", {"a"}},
        {"\n", {""}},
        {"a\n\nb", {"a", "", "b"}},
        {"a\n\rb", {"a", "", "b"}}, // LF CR is two breaks
        {"a\r\r\nb", {"a", "", "b"}},
        {"a\r\n\r\n", {"a", ""}},
        {"x\r\ny\rz\nw", {"x", "y", "z", "w"}},
        {" a \t\n", {" a \t"}}, // nothing is trimmed here
    };
    for (const TCase& tc : cases)
        EXPECT_EQ(SplitLines(tc.Text), tc.Lines) << "text: " << ::testing::PrintToString(tc.Text);
    std::string withNul("a\0b\nc", 5);
    EXPECT_EQ(SplitLines(withNul), (std::vector<std::string>{std::string("a\0b", 3), "c"}));
}

TEST_F(FileServiceTest, LoadLinesFromFileThroughTheHook) {
    SetFileStreamHook([](const std::string& name, TFileMode) -> std::unique_ptr<std::iostream> {
        if (name == "a.mis") return std::make_unique<std::stringstream>("one\r\ntwo\rthree\n");
        return nullptr;
    });
    EXPECT_EQ(LoadLinesFromFile("a.mis"), (std::vector<std::string>{"one", "two", "three"}));
    try {
        LoadLinesFromFile("b.mis");
        FAIL();
    } catch (const EFileError& e) {
        EXPECT_STREQ(e.what(), "File not found: \"b.mis\"");
    }
}

// A byte-order mark is no part of the first line; a file with bytes no text holds is refused
// with its name, so that a picture given as a mission is not read as an empty one.
TEST_F(FileServiceTest, TextFilesLoseTheirMarkAndBinaryFilesAreRefused) {
    static std::map<std::string, std::string> files;
    files = {{"bom.mis", "\xEF\xBB\xBFteam:Name=A\r\nteam:Name=B\r\n"},
             {"tabs.mis", "a\tb\f\vc\x1A\n"},
             {"nul.mis", std::string("team:Name=A\n\0\n", 14)},
             {"png.mis", "\x89PNG\r\n\x1A\n\x01\x02"},
             {"del.mis", "abc\x7F"}};
    SetFileStreamHook([](const std::string& name, TFileMode) -> std::unique_ptr<std::iostream> {
        return std::make_unique<std::stringstream>(files.at(name));
    });
    EXPECT_EQ(LoadLinesFromFile("bom.mis"), (std::vector<std::string>{"team:Name=A", "team:Name=B"}));
    EXPECT_EQ(SplitLines("\xEF\xBB\xBF"), std::vector<std::string>{});
    EXPECT_EQ(SplitLines("x\xEF\xBB\xBF"), std::vector<std::string>{"x\xEF\xBB\xBF"}); // only at the start
    EXPECT_EQ(LoadLinesFromFile("tabs.mis"), std::vector<std::string>{"a\tb\f\vc\x1A"});
    for (const auto& [name, expected] :
         {std::pair<std::string, std::string>{"nul.mis", "byte 0x00 at offset 12"},
          {"png.mis", "byte 0x01 at offset 8"},
          {"del.mis", "byte 0x7F at offset 3"}}) {
        try {
            LoadLinesFromFile(name);
            ADD_FAILURE() << name;
        } catch (const EFileError& e) {
            EXPECT_EQ(std::string(e.what()), "\"" + name + "\" is not a text file (" + expected + ")");
        }
    }
}

TEST_F(FileServiceTest, WriteFileAtomicallyReplacesWholeFiles) {
    std::string name = Path("config/dravex/Dravex.options");
    WriteFileAtomically(name, "Speed=1\n");
    EXPECT_EQ(ReadDisk(name), "Speed=1\n") << "the folder is created on demand";
    WriteFileAtomically(name, "Speed=2\n");
    EXPECT_EQ(ReadDisk(name), "Speed=2\n");
    for (const auto& entry : fs::directory_iterator(fs::path(name).parent_path()))
        EXPECT_EQ(entry.path().filename(), "Dravex.options") << "no temporary file is left behind";

    // A folder in the way: the error names the file and the folder is untouched.
    fs::create_directories(Path("blocked/x"));
    try {
        WriteFileAtomically(Path("blocked"), "text");
        FAIL();
    } catch (const EFileError& e) {
        EXPECT_NE(std::string(e.what()).find(Path("blocked")), std::string::npos) << e.what();
    }
    EXPECT_TRUE(fs::is_directory(Path("blocked/x")));
    for (const auto& entry : fs::directory_iterator(Dir))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

// Links and files planted beside the target, under the names a temporary file could take, are
// neither followed nor reused: the file they point to keeps its text, and the target is a plain
// file afterwards.
TEST_F(FileServiceTest, WriteFileAtomicallyNeverFollowsOrReusesAPlantedName) {
    const std::string victim = Path("victim");
    WriteDisk(victim, "precious\n");
    const std::string target = Path("Dravex.options");
    // The old fixed name, and every name this process would try first.
    fs::create_symlink(victim, target + ".tmp");
    for (int n = 0; n < 50; ++n)
        fs::create_symlink(
            victim, Path(".Dravex.options." + std::to_string(::getpid()) + "-" + std::to_string(n) + ".tmp"));
    for (int round = 0; round < 3; ++round) {
        WriteFileAtomically(target, "Speed=" + std::to_string(round) + "\n");
        EXPECT_EQ(ReadDisk(target), "Speed=" + std::to_string(round) + "\n");
    }
    EXPECT_EQ(ReadDisk(victim), "precious\n");
    EXPECT_FALSE(fs::is_symlink(target));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target)));
}

// A temporary file left by a crash (a process that is gone) is removed at the next start; one of
// a running process, and files that only look alike, stay.
TEST_F(FileServiceTest, StaleTemporaryFilesOfDeadProcessesAreRemoved) {
    // A process id that is surely gone: a child that has exited and been reaped.
    const pid_t child = fork();
    if (child == 0) _exit(0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    const std::string dead = ".Dravex.options." + std::to_string(child) + "-1.tmp";
    const std::string alive = ".Dravex.options." + std::to_string(::getpid()) + "-7.tmp";
    for (const std::string& name : {dead, alive, std::string("notes.tmp"), std::string(".x.y.tmp")})
        WriteDisk(Path(name), "half");
    EXPECT_EQ(RemoveStaleTempFiles(Dir.string()), 1);
    EXPECT_FALSE(fs::exists(Path(dead)));
    for (const char* kept : {"notes.tmp", ".x.y.tmp"}) EXPECT_TRUE(fs::exists(Path(kept))) << kept;
    EXPECT_TRUE(fs::exists(Path(alive)));
}

// New files never replace one another: three in a row under one name get three names.
TEST_F(FileServiceTest, NewFilesTakeTheNextFreeName) {
    std::vector<std::string> names;
    for (int i = 0; i < 3; ++i)
        names.push_back(WriteNewFile(Path("pictures"), "Dravex 12-00-00", ".png", std::to_string(i)));
    std::string fd3;
    const int fd = CreateNewFile(Path("pictures"), "Dravex 12-00-00", ".png", fd3);
    ASSERT_GE(fd, 0);
    ::close(fd);
    names.push_back(fd3);
    const std::vector<std::string> expected = {"Dravex 12-00-00.png", "Dravex 12-00-00 (2).png",
                                               "Dravex 12-00-00 (3).png", "Dravex 12-00-00 (4).png"};
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(names[i], Path("pictures/" + expected[i]));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(ReadDisk(names[static_cast<size_t>(i)]), std::to_string(i));
    // A link planted under the next name is not written through.
    WriteDisk(Path("victim"), "precious");
    fs::create_symlink(Path("victim"), Path("pictures/Dravex 12-00-00 (5).png"));
    EXPECT_EQ(WriteNewFile(Path("pictures"), "Dravex 12-00-00", ".png", "x"),
              Path("pictures/Dravex 12-00-00 (6).png"));
    EXPECT_EQ(ReadDisk(Path("victim")), "precious");
}

// Files larger than their kind's limit are refused by their size, before reading, with an error
// naming them: a sparse file of gigabytes on the disk, and a stream served by the hook.
TEST_F(FileServiceTest, FilesBeyondTheirLimitAreRefusedByTheirSize) {
    const std::string sparse = Path("huge.replay");
    {
        std::ofstream out(sparse, std::ios::binary);
        out.seekp((std::streamoff(3) << 30) - 1);
        out.put('\n');
    }
    const struct {
        std::string name;
        size_t limit;
    } cases[] = {{sparse, MaxRecordingFileBytes}, {sparse, MaxTextFileBytes}, {sparse, MaxDataFileBytes}};
    for (const auto& c : cases) {
        try {
            LoadLinesFromFile(c.name, c.limit);
            ADD_FAILURE() << "read a file of 3 GB";
        } catch (const EFileError& e) {
            EXPECT_EQ(std::string(e.what()), "\"" + c.name + "\" is too large (3221225472 bytes; at most " +
                                                 std::to_string(c.limit) + " for a file of its kind)");
        }
    }
    // Through the hook, and at the limit exactly.
    SetFileStreamHook([](const std::string& name, TFileMode) -> std::unique_ptr<std::iostream> {
        return std::make_unique<std::stringstream>(std::string(name == "big" ? 101 : 100, 'x'));
    });
    EXPECT_EQ(LoadLinesFromFile("fits", 100), std::vector<std::string>{std::string(100, 'x')});
    EXPECT_THROW(LoadLinesFromFile("big", 100), EFileError);
    auto stream = CreateFileStream("big");
    stream->get(); // what is left counts
    EXPECT_EQ(ReadStreamText(*stream, "big", 100), std::string(100, 'x'));
}

} // namespace
