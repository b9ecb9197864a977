#include "engine/base/FileService.h"

#include "engine/base/Errors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace {
TFileStreamHook& StreamHook() {
    static TFileStreamHook hook;
    return hook;
}
TFileStreamExistsHook& ExistsHook() {
    static TFileStreamExistsHook hook;
    return hook;
}
bool FileExistsOnDisk(const std::string& fileName) {
    std::error_code ec;
    return std::filesystem::is_regular_file(fileName, ec);
}
} // namespace

void SetFileStreamHook(TFileStreamHook hook) {
    StreamHook() = std::move(hook);
}
void SetFileStreamExistsHook(TFileStreamExistsHook hook) {
    ExistsHook() = std::move(hook);
}

std::unique_ptr<std::iostream> CreateFileStream(const std::string& fileName, TFileMode mode) {
    if (StreamHook()) {
        if (auto stream = StreamHook()(fileName, mode)) return stream;
    }
    if (mode != TFileMode::fmCreate && !FileExistsOnDisk(fileName))
        throw EFileError("File not found: \"" + fileName + "\"");
    std::ios::openmode how = std::ios::binary;
    switch (mode) {
    case TFileMode::fmOpenRead:
        how |= std::ios::in;
        break;
    case TFileMode::fmOpenReadWrite:
        how |= std::ios::in | std::ios::out;
        break;
    case TFileMode::fmCreate:
        how |= std::ios::in | std::ios::out | std::ios::trunc;
        break;
    }
    auto stream = std::make_unique<std::fstream>(fileName, how);
    if (!stream->is_open()) throw EFileError("Cannot open file \"" + fileName + "\"");
    return stream;
}

bool FileStreamExists(const std::string& fileName) {
    if (ExistsHook()) return ExistsHook()(fileName);
    return FileExistsOnDisk(fileName);
}

std::string ReadStreamText(std::istream& stream, const std::string& fileName) {
    std::ostringstream text;
    text << stream.rdbuf();
    if (stream.bad()) throw EFileError("Cannot read file \"" + fileName + "\"");
    return text.str();
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string::size_type start = 0, i = 0, n = text.size();
    // Editors may save UTF-8 with a byte-order mark: it belongs to no line.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) start = i = 3;
    while (i < n) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.emplace_back(text, start, i - start);
            if (c == '\r' && i + 1 < n && text[i + 1] == '\n') ++i;
            start = ++i;
        } else {
            ++i;
        }
    }
    if (start < n) lines.emplace_back(text, start, n - start);
    return lines;
}

size_t FindNonTextByte(const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // Tab, line feed, vertical tab, form feed, carriage return and the old end-of-file mark
        // are what text editors leave; any other control character is binary data.
        if ((c < 0x20 && c != '\t' && c != '\n' && c != '\v' && c != '\f' && c != '\r' && c != 0x1A) ||
            c == 0x7F)
            return i;
    }
    return std::string::npos;
}

std::vector<std::string> LoadLinesFromFile(const std::string& fileName) {
    auto stream = CreateFileStream(fileName, TFileMode::fmOpenRead);
    const std::string text = ReadStreamText(*stream, fileName);
    const size_t bad = FindNonTextByte(text);
    if (bad != std::string::npos) {
        char code[8];
        std::snprintf(code, sizeof code, "0x%02X", static_cast<unsigned char>(text[bad]));
        throw EFileError("\"" + fileName + "\" is not a text file (byte " + code + " at offset " +
                         std::to_string(bad) + ")");
    }
    return SplitLines(text);
}

namespace {

std::function<void(const std::string&)>& BeforeRenameHook() {
    static std::function<void(const std::string&)> hook;
    return hook;
}

} // namespace

void SetBeforeRenameHook(std::function<void(const std::string& tempFileName)> hook) {
    BeforeRenameHook() = std::move(hook);
}

void WriteFileAtomically(const std::string& fileName, const std::string& text) {
    namespace fs = std::filesystem;
    fs::path target(fileName);
    std::error_code ec;
    if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
    fs::path temp = target;
    temp += ".tmp";
    {
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) throw EFileError("Cannot write file \"" + fileName + "\"");
        size_t written = 0;
        bool ok = true;
        while (ok && written < text.size()) {
            const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
            if (n < 0 && errno == EINTR) continue;
            ok = n > 0;
            if (ok) written += static_cast<size_t>(n);
        }
        // On the disk before the rename: a power cut cannot leave an empty file behind.
        ok = ok && ::fsync(fd) == 0;
        ok = ::close(fd) == 0 && ok;
        if (!ok) {
            fs::remove(temp, ec);
            throw EFileError("Cannot write file \"" + fileName + "\"");
        }
    }
    if (BeforeRenameHook()) BeforeRenameHook()(temp.string());
    fs::rename(temp, target, ec);
    if (ec) {
        fs::remove(temp, ec);
        throw EFileError("Cannot write file \"" + fileName + "\"");
    }
}
