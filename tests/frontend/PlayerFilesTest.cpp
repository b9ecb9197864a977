// The player's files: atomic writes that survive a crash between write and rename, the first
// copy of the shipped options, and a bad options file ignored without being overwritten.
#include "frontend/PlayerFiles.h"

#include "engine/base/Errors.h"
#include "engine/base/FileService.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// Checks on a real disk how the player's options are written, read and replaced. The file tests
// work in a temporary folder, and a hook interrupts a write halfway to show that the old text
// survives. TPlayerFiles then goes through first start, rejected file and forced overwrite in that
// order, each stage using the file the previous one left. Files are read back as raw bytes, so
// comparisons are exact.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The process id keeps test programs running at the same time apart. Leftovers under the same name
// are cleared first, and the destructor cleans up even when a test ends early.
struct TTempFolder {
    fs::path Path;
    TTempFolder() {
        Path = fs::temp_directory_path() / ("dravex-player-files-" + std::to_string(::getpid()));
        fs::remove_all(Path);
        fs::create_directories(Path);
    }
    ~TTempFolder() { fs::remove_all(Path); }
};

TEST(WriteFileAtomically, ACrashBetweenWriteAndRenameLeavesTheOldFileWhole) {
    TTempFolder temp;
    const fs::path file = temp.Path / "sub" / "Dravex.options";
    WriteFileAtomically(file.string(), "Speed=2\n");
    EXPECT_EQ(ReadAll(file), "Speed=2\n");

    // Throwing from the hook stands in for the process dying after the temporary file is written
    // and before it takes the real name.
    SetBeforeRenameHook([](const std::string& tempFile) {
        // The new text is complete on the disk, the old file untouched.
        EXPECT_EQ(ReadAll(tempFile), "Speed=4\nDifficulty=1\n");
        throw std::runtime_error("killed");
    });
    EXPECT_THROW(WriteFileAtomically(file.string(), "Speed=4\nDifficulty=1\n"), std::runtime_error);
    // The hook stays set after the call, so without this reset the next write would throw too.
    SetBeforeRenameHook(nullptr);
    EXPECT_EQ(ReadAll(file), "Speed=2\n");
    // The next write goes through over the leftover temporary file.
    WriteFileAtomically(file.string(), "Speed=3\n");
    EXPECT_EQ(ReadAll(file), "Speed=3\n");
}

TEST(WriteFileAtomically, AFolderThatCannotBeWrittenNamesTheFile) {
    TTempFolder temp;
    // The parent path is a regular file, so the folder cannot be created whatever rights the user
    // has.
    const fs::path file = temp.Path / "blocker" / "Dravex.options";
    std::ofstream(temp.Path / "blocker") << "a file where the folder should be";
    try {
        WriteFileAtomically(file.string(), "x");
        FAIL() << "no error";
    } catch (const EFileError& e) {
        EXPECT_NE(std::string(e.what()).find("Dravex.options"), std::string::npos) << e.what();
    }
}

TEST(PlayerFiles, TheShippedOptionsAreCopiedOnceAndBadOnesAreIgnoredWithoutOverwriting) {
    TTempFolder temp;
    const fs::path data = temp.Path / "data", config = temp.Path / "config" / "dravex";
    fs::create_directories(data);
    std::ofstream(data / "Dravex.options") << "Speed=2\nKeyboardLayout=Default\n";
    TPlayerFiles files(config.string(), data.string());

    // The config folder does not exist yet; this first read creates it and copies the shipped
    // file.
    TStringList options = files.ReadOptions();
    EXPECT_EQ(options.Value("Speed"), "2");
    EXPECT_TRUE(files.Error().empty());
    EXPECT_EQ(ReadAll(config / "Dravex.options"), "Speed=2\nKeyboardLayout=Default\n");

    // A file the check rejects: the shipped options, the reason, and the file kept.
    std::ofstream(config / "Dravex.options", std::ios::trunc) << "Speed=fast\nTutorialPassed=Y\n";
    // A check rejects by throwing: StrToInt fails on "fast", and ReadOptions answers with the
    // shipped lines and a text in Error().
    const auto check = [](const TStringList& lines) { StrToInt(lines.Value("Speed")); };
    options = files.ReadOptions(check);
    EXPECT_EQ(options.Value("Speed"), "2");
    EXPECT_NE(files.Error().find("Dravex.options"), std::string::npos) << files.Error();
    // With false a rejected file is not replaced, so the player's TutorialPassed line survives;
    // true overrides that.
    EXPECT_FALSE(files.WriteOptions(options, false));
    EXPECT_EQ(ReadAll(config / "Dravex.options"), "Speed=fast\nTutorialPassed=Y\n");
    // Applying new settings replaces it.
    EXPECT_TRUE(files.WriteOptions(options, true));
    EXPECT_EQ(ReadAll(config / "Dravex.options"), "Speed=2\nKeyboardLayout=Default\n");

    // Not text at all.
    std::ofstream(config / "Dravex.options", std::ios::trunc) << std::string("Speed=1\0\x01", 9);
    // No check is passed, so ReadOptions itself must notice the two bytes after Speed=1. The
    // explicit length 9 is what gets them past the zero into the file.
    options = files.ReadOptions();
    EXPECT_EQ(options.Value("Speed"), "2");
    EXPECT_NE(files.Error().find("not a text file"), std::string::npos) << files.Error();
}

TEST(PlayerFiles, FoldersFollowTheXdgVariables) {
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    // Copied because the setenv calls below may invalidate the pointer from getenv.
    const std::string keep = saved ? saved : "";
    setenv("XDG_CONFIG_HOME", "/tmp/xdg-config", 1);
    EXPECT_EQ(ConfigFolder(), "/tmp/xdg-config/dravex");
    setenv("XDG_CONFIG_HOME", "relative/is/ignored", 1);
    EXPECT_NE(ConfigFolder().find("/.config/dravex"), std::string::npos);
    // A variable that was unset is removed again, not left empty, so later tests find the
    // environment unchanged.
    if (saved)
        setenv("XDG_CONFIG_HOME", keep.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
}

} // namespace
