#pragma once
// Fuzz inputs that stand for several files: the input is split at lines "=====" into the
// files of the names given, in turn, and the file service serves them from memory. Nothing on
// the disk is ever read: a name not served is "not found" (unless InstallMemoryFileHooks is
// given the game's data folder: then a name not served is read from there, never written).

#include "core/DataPaths.h"
#include "engine/base/Errors.h"
#include "engine/base/FileService.h"

#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

inline std::map<std::string, std::string>& MemoryFiles() {
    static std::map<std::string, std::string> files;
    return files;
}

inline void SplitMemoryFiles(std::string_view text, const std::vector<std::string>& names) {
    const std::string_view separator = "\n=====\n";
    MemoryFiles().clear();
    for (size_t index = 0; index < names.size(); ++index) {
        const size_t end = index + 1 < names.size() ? text.find(separator) : std::string_view::npos;
        MemoryFiles()[names[index]] = std::string(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + separator.size());
    }
}

// The game's own file of that name in gameData ("" for none), read-only.
inline std::string GameDataFile(const std::string& gameData, const std::string& name) {
    return gameData.empty() ? std::string() : FindFileInPaths(name, DataFolderList(gameData));
}

inline bool InstallMemoryFileHooks(const std::string& gameData = {}) {
    SetFileStreamHook([gameData](const std::string& name, TFileMode mode) -> std::unique_ptr<std::iostream> {
        auto it = MemoryFiles().find(name);
        if (it != MemoryFiles().end()) return std::make_unique<std::stringstream>(it->second);
        const std::string path = mode == TFileMode::fmOpenRead ? GameDataFile(gameData, name) : std::string();
        if (path.empty()) throw EFileError("File not found: \"" + name + "\"");
        auto file = std::make_unique<std::fstream>(path, std::ios::in | std::ios::binary);
        if (!file->is_open()) throw EFileError("Cannot open file \"" + name + "\"");
        return file;
    });
    SetFileStreamExistsHook([gameData](const std::string& name) {
        return MemoryFiles().count(name) > 0 || !GameDataFile(gameData, name).empty();
    });
    return true;
}
