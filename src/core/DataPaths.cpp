/*
 * Resolves data file names against a list of folders and plugs that search into the file service.
 * The root chosen by GameDataRoot is meant to be expanded into a ";" list, which the two hooks
 * then walk for each name they are asked about. Both hooks use the same search, so an existence
 * check and an opening agree on which file is found.
 */
#include "core/DataPaths.h"

#include "engine/base/Errors.h"
#include "engine/base/FileService.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace {

bool IsFile(const std::string& path) {
    // With an error code, a path that cannot be examined counts as no file instead of throwing.
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

std::ios::openmode OpenMode(TFileMode mode) {
    switch (mode) {
    case TFileMode::fmOpenRead:
        return std::ios::binary | std::ios::in;
    case TFileMode::fmOpenReadWrite:
        return std::ios::binary | std::ios::in | std::ios::out;
    case TFileMode::fmCreate:
        break;
    }
    return std::ios::binary | std::ios::in | std::ios::out | std::ios::trunc;
}

} // namespace

std::string FindFileInPaths(const std::string& fileName, const std::string& folders) {
    std::string name = fileName;
    std::replace(name.begin(), name.end(), '\\', '/');
    if (name.empty()) return "";
    if (IsFile(name)) return name;
    size_t start = 0;
    // The bound is inclusive because start ends one past the size: for "a;b" it goes 0, 2, 4, and
    // 4 > 3 stops the loop.
    while (start <= folders.size()) {
        size_t end = folders.find(';', start);
        if (end == std::string::npos) end = folders.size();
        std::string folder = folders.substr(start, end - start);
        start = end + 1;
        // An empty entry would otherwise become "/name", a file at the root of the disk.
        if (folder.empty()) continue;
        if (folder.back() != '/') folder += '/';
        std::string path = folder + name;
        if (IsFile(path)) return path;
    }
    return "";
}

std::string DataFolderList(const std::string& dataRoot) {
    std::string root = dataRoot.empty() ? "." : dataRoot;
    if (root.back() != '/') root += '/';
    std::string list = root;
    size_t start = 0;
    while (start <= DataFolders.size()) {
        size_t end = DataFolders.find(';', start);
        if (end == std::string::npos) end = DataFolders.size();
        // The root already ends in "/", so "data" gives "data/;data/Terrains;data/Models" and so
        // on.
        list += ";" + root + DataFolders.substr(start, end - start);
        start = end + 1;
    }
    return list;
}

void InstallDataFolderHooks(const std::string& dataRoot) {
    std::string folders = DataFolderList(dataRoot);
    // The lambdas hold their own copies of the list, since they outlive this call.
    SetFileStreamHook(
        [folders](const std::string& fileName, TFileMode mode) -> std::unique_ptr<std::iostream> {
            if (mode == TFileMode::fmCreate) return nullptr;
            std::string path = FindFileInPaths(fileName, folders);
            if (path.empty()) return nullptr;
            auto stream = std::make_unique<std::fstream>(path, OpenMode(mode));
            // A file that was found but does not open raises an error, unlike a name found
            // nowhere, which returns null.
            if (!stream->is_open()) throw EFileError("Cannot open file \"" + path + "\"");
            return stream;
        });
    SetFileStreamExistsHook(
        [folders](const std::string& fileName) { return !FindFileInPaths(fileName, folders).empty(); });
}

std::string GameDataRoot(const std::string& programFolder) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (fs::is_directory(fs::path(programFolder) / "Missions", ec)) return programFolder;
    // For "/usr/bin" the parent is "/usr", giving "/usr/share/dravex".
    const fs::path installed = fs::path(programFolder).parent_path() / "share" / "dravex";
    if (fs::is_directory(installed / "Missions", ec)) return installed.lexically_normal().string();
    return programFolder;
}
