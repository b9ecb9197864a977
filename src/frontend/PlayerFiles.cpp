/*
 * Finds the player's folders from the environment and reads and writes the options file. Reading
 * tries the player's file first and falls back to the shipped one. The outcome is remembered,
 * because a file that was ignored must not be overwritten by a routine save; a forced write or a
 * new read lifts that block.
 */
#include "frontend/PlayerFiles.h"

#include "engine/base/Errors.h"
#include "engine/base/FileService.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

namespace {

// An unset and an empty HOME both give the current folder.
std::filesystem::path Home() {
    const char* home = std::getenv("HOME");
    return home && *home ? std::filesystem::path(home) : std::filesystem::path(".");
}

// Only an absolute path is accepted from the variable; a relative or empty one counts as unset.
std::filesystem::path XdgFolder(const char* variable, const char* fallback) {
    const char* value = std::getenv(variable);
    if (value && *value == '/') return value;
    return Home() / fallback;
}

// The lines of a file read straight from the disk; EFileError naming it when it cannot be read.
std::vector<std::string> ReadDiskLines(const std::string& fileName) {
    std::ifstream in(fileName, std::ios::binary);
    if (!in) throw EFileError("Cannot read \"" + fileName + "\"");
    const std::string text = ReadStreamText(in, fileName, MaxTextFileBytes);
    // A zero byte marks the file as binary, which ReadOptions then handles like a file that cannot
    // be read.
    if (text.find('\0') != std::string::npos) throw EFileError("\"" + fileName + "\" is not a text file");
    return SplitLines(text);
}

} // namespace

std::string ConfigFolder() {
    return (XdgFolder("XDG_CONFIG_HOME", ".config") / "dravex").string();
}

std::string PlayerDataFolder() {
    return (XdgFolder("XDG_DATA_HOME", ".local/share") / "dravex").string();
}

std::string ReplaysFolder() {
    return (std::filesystem::path(PlayerDataFolder()) / "replays").string();
}

std::string PicturesFolder() {
    const char* value = std::getenv("XDG_PICTURES_DIR");
    if (value && *value == '/') return value;
    // xdg-user-dirs keeps the folder in a shell-style line: XDG_PICTURES_DIR="$HOME/Bilder".
    std::ifstream dirs(XdgFolder("XDG_CONFIG_HOME", ".config") / "user-dirs.dirs");
    std::string line;
    while (std::getline(dirs, line)) {
        const std::string key = "XDG_PICTURES_DIR=\"";
        // The size test rules out a line that ends right after the opening quote, where that quote
        // would also pass as the closing one.
        if (line.rfind(key, 0) != 0 || line.size() < key.size() + 1 || line.back() != '"') continue;
        std::string path = line.substr(key.size(), line.size() - key.size() - 1);
        // Replaces the five characters of "$HOME": with HOME=/home/player, "$HOME/Bilder" becomes
        // "/home/player/Bilder". A result that is still relative is passed over and the search
        // goes on.
        if (path.rfind("$HOME", 0) == 0) path = Home().string() + path.substr(5);
        if (!path.empty() && path[0] == '/') return path;
    }
    return (Home() / "Pictures").string();
}

TPlayerFiles::TPlayerFiles(std::string config, std::string data, std::string optionsOverride)
    : FConfig(std::move(config)), FData(std::move(data)), FOptionsOverride(std::move(optionsOverride)) {}

std::string TPlayerFiles::OptionsFile() const {
    if (!FOptionsOverride.empty()) return FOptionsOverride;
    return (std::filesystem::path(FConfig) / "Dravex.options").string();
}

std::string TPlayerFiles::ShippedOptionsFile() const {
    return (std::filesystem::path(FData) / "Dravex.options").string();
}

// The check rejects a file by throwing. It also runs on the shipped options, and there its
// exception reaches the caller.
TStringList TPlayerFiles::ReadOptions(const std::function<void(const TStringList&)>& check) {
    FError.clear();
    FIgnored = false;
    const std::string own = OptionsFile();
    RemoveStaleTempFiles(FConfig);
    if (!FOptionsOverride.empty()) RemoveStaleTempFiles(std::filesystem::path(own).parent_path().string());
    std::error_code ec;
    // An override that does not exist is not created from the shipped file; reading it fails below
    // and is reported through Error().
    if (FOptionsOverride.empty() && !std::filesystem::exists(own, ec)) {
        // First start: the player's copy of the shipped options. A refused copy is no
        // failure; the shipped file is read and the player's is written on Apply.
        try {
            TStringList shipped(ReadDiskLines(ShippedOptionsFile()));
            WriteFileAtomically(own, shipped.Text());
        } catch (const std::exception&) {
        }
    }
    try {
        TStringList lines(ReadDiskLines(own));
        if (check) check(lines);
        return lines;
    } catch (const std::exception& e) {
        FError = "Ignored \"" + own + "\": " + e.what();
        // Stays set after the fallback succeeds, so WriteOptions leaves the rejected file for the
        // player to repair.
        FIgnored = true;
    }
    // The shipped options; when even they fail, the error propagates.
    TStringList shipped(ReadDiskLines(ShippedOptionsFile()));
    if (check) check(shipped);
    return shipped;
}

bool TPlayerFiles::WriteOptions(const TStringList& options, bool force) {
    if (FIgnored && !force) return false;
    WriteFileAtomically(OptionsFile(), options.Text());
    // Cleared after the write, so an exception from the write leaves the block in place.
    FIgnored = false;
    return true;
}
