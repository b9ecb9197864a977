#pragma once
// Temporary folders and files for tests that write fixtures to disk.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

// The folder of this test process's files, removed when the process ends. Its name carries the
// process id: several builds' tests may run at once on one machine.
inline const std::filesystem::path& ProcessTestFolder() {
    struct TFolder {
        std::filesystem::path Path =
            std::filesystem::temp_directory_path() / ("dravex-test-" + std::to_string(::getpid()));
        ~TFolder() {
            std::error_code ignored;
            std::filesystem::remove_all(Path, ignored);
        }
    };
    static const TFolder folder;
    return folder.Path;
}

// A fresh, empty temporary folder for one test's files. Its name carries the running test's
// name too: CTest runs the tests of one program in parallel processes.
inline std::filesystem::path TestFolder(const std::string& name) {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string owner = test ? std::string(test->test_suite_name()) + "." + test->name() : "none";
    auto folder = ProcessTestFolder() / (owner + "-" + name);
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

// A file's bytes ("" when it cannot be read).
inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Writes the bytes, replacing the file.
inline void WriteFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}
