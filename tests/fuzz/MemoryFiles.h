#pragma once
// Fuzz inputs that stand for several files: the input is split at lines "=====" into the
// files of the names given, in turn, and the file service serves them from memory. Nothing on
// the disk is ever read: a name not served is "not found".

#include "engine/base/Errors.h"
#include "engine/base/FileService.h"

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

inline bool InstallMemoryFileHooks() {
    SetFileStreamHook([](const std::string& name, TFileMode) -> std::unique_ptr<std::iostream> {
        auto it = MemoryFiles().find(name);
        if (it == MemoryFiles().end()) throw EFileError("File not found: \"" + name + "\"");
        return std::make_unique<std::stringstream>(it->second);
    });
    SetFileStreamExistsHook([](const std::string& name) { return MemoryFiles().count(name) > 0; });
    return true;
}
