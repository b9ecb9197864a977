/*
 * Reads files through streams that a hook may supply, and writes files straight to disk so that a
 * half-written one does not appear under its final name. Loading runs one way: CreateFileStream
 * opens, ReadStreamText reads up to a limit, FindNonTextByte refuses binary data and SplitLines
 * cuts the lines. WriteFileAtomically and WriteNewFile both fill and flush a temporary file beside
 * the target, then rename it over the old file or link it to a free name. CreateNewFile instead
 * hands out an open descriptor. RemoveStaleTempFiles clears temporaries whose process has ended.
 * The hooks are process-wide and the writers do not consult the stream hooks.
 */
#include "engine/base/FileService.h"

#include "engine/base/Errors.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace {
// A static inside the function is built on first use, so a hook can be set even while other
// globals are still being constructed.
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
    // With an error code nothing is thrown for a failed lookup: it counts as no file, as does a
    // folder.
    return std::filesystem::is_regular_file(fileName, ec);
}
} // namespace

void SetFileStreamHook(TFileStreamHook hook) {
    StreamHook() = std::move(hook);
}
void SetFileStreamExistsHook(TFileStreamExistsHook hook) {
    ExistsHook() = std::move(hook);
}

// The stream hook is asked first, and a null stream from it means the disk is tried.
std::unique_ptr<std::iostream> CreateFileStream(const std::string& fileName, TFileMode mode) {
    if (StreamHook()) {
        if (auto stream = StreamHook()(fileName, mode)) return stream;
    }
    // Checked before opening so that a missing file gets its own message; fmCreate is exempt
    // because it makes the file.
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
        // Without trunc, opening for both reading and writing would fail on a file that does not
        // exist yet.
        how |= std::ios::in | std::ios::out | std::ios::trunc;
        break;
    }
    auto stream = std::make_unique<std::fstream>(fileName, how);
    if (!stream->is_open()) throw EFileError("Cannot open file \"" + fileName + "\"");
    return stream;
}

bool FileStreamExists(const std::string& fileName) {
    // An installed hook decides alone: its false is final, and the disk is not asked.
    if (ExistsHook()) return ExistsHook()(fileName);
    return FileExistsOnDisk(fileName);
}

namespace {

// The size comes as text because one caller knows the exact number and the other only that the
// limit was passed.
[[noreturn]] void TooLarge(const std::string& fileName, const std::string& size, size_t maxBytes) {
    throw EFileError("\"" + fileName + "\" is too large (" + size + " bytes; at most " +
                     std::to_string(maxBytes) + " for a file of its kind)");
}

} // namespace

// Reads from the stream's current position to its end, so the limit counts only what is left to
// read.
std::string ReadStreamText(std::istream& stream, const std::string& fileName, size_t maxBytes) {
    // The size first, where the stream can tell it: a file of gigabytes is refused unread.
    const std::istream::pos_type start = stream.tellg();
    if (start != std::istream::pos_type(-1) && stream.seekg(0, std::ios::end)) {
        const std::istream::pos_type end = stream.tellg();
        stream.seekg(start);
        if (end != std::istream::pos_type(-1) && end >= start &&
            static_cast<unsigned long long>(end - start) > maxBytes)
            TooLarge(fileName, std::to_string(static_cast<long long>(end - start)), maxBytes);
    }
    // A failed tellg or seekg leaves the fail bit set, and the loop below would then read nothing
    // and return an empty text.
    stream.clear();
    // Read in pieces, so that a stream that could not tell its size stops at the limit too.
    std::string text;
    char buffer[1 << 16];
    while (stream) {
        stream.read(buffer, sizeof buffer);
        const auto got = static_cast<size_t>(stream.gcount());
        // The text never exceeds maxBytes, so this subtraction cannot wrap. With a limit of
        // 100000, a first piece of 65536 leaves 34464, and a second of 34465 bytes is refused.
        if (got > maxBytes - text.size())
            TooLarge(fileName, "more than " + std::to_string(maxBytes), maxBytes);
        // The last read usually falls short and sets the fail bit, but its bytes still count and
        // are added before the loop ends.
        text.append(buffer, got);
    }
    if (stream.bad()) throw EFileError("Cannot read file \"" + fileName + "\"");
    return text;
}

// Accepts CR, LF and CR LF as line ends, even mixed: "a\r\n\nb" gives "a", "" and "b".
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string::size_type start = 0, i = 0, n = text.size();
    // Editors may save UTF-8 with a byte-order mark: it belongs to no line.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) start = i = 3;
    while (i < n) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.emplace_back(text, start, i - start);
            // Steps over the LF of a pair, which would otherwise add an empty line.
            if (c == '\r' && i + 1 < n && text[i + 1] == '\n') ++i;
            start = ++i;
        } else {
            ++i;
        }
    }
    // Keeps a last line that has no line end; a text that ends in one gets no extra empty line.
    if (start < n) lines.emplace_back(text, start, n - start);
    return lines;
}

// Returns the offset of the first such byte, or npos. Bytes from 0x80 up pass, so UTF-8 text is
// accepted.
size_t FindNonTextByte(const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        // Where char is signed, bytes from 0x80 up would be negative and fail the test below as
        // control characters.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // Tab, line feed, vertical tab, form feed, carriage return and the old end-of-file mark
        // are what text editors leave; any other control character is binary data.
        if ((c < 0x20 && c != '\t' && c != '\n' && c != '\v' && c != '\f' && c != '\r' && c != 0x1A) ||
            c == 0x7F)
            return i;
    }
    return std::string::npos;
}

std::vector<std::string> LoadLinesFromFile(const std::string& fileName, size_t maxBytes) {
    auto stream = CreateFileStream(fileName, TFileMode::fmOpenRead);
    const std::string text = ReadStreamText(*stream, fileName, maxBytes);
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

// One write may take fewer bytes than asked, so the rest is offered again; an interrupted call is
// simply repeated. A result of 0 counts as failure, which keeps the loop from spinning. The
// descriptor stays open for the caller.
bool WriteAll(int fd, const char* data, size_t size) {
    size_t written = 0;
    while (written < size) {
        const ssize_t n = ::write(fd, data + written, size - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        written += static_cast<size_t>(n);
    }
    return true;
}

namespace {

// O_EXCL makes open fail when the name exists, so nobody's file is overwritten; O_CLOEXEC keeps
// the descriptor out of programs started by exec.
constexpr int NewFileFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;

// Writes, flushes and closes; false when any of it fails (the descriptor is closed anyway).
bool WriteAndClose(int fd, const std::string& text) {
    bool ok = WriteAll(fd, text.data(), text.size());
    // On the disk before the rename: a power cut cannot leave an empty file behind.
    ok = ok && ::fsync(fd) == 0;
    // close comes first in the expression so that it runs even after a failed write, and its own
    // error counts too.
    return ::close(fd) == 0 && ok;
}

// Creates ".NAME.PID-N.tmp" beside the target, exclusively and without following a link; a
// name taken by anything (a planted file or link, another writer) moves on to the next N.
int CreateTempFile(const std::filesystem::path& target, std::string& tempName) {
    // Kept between calls, so later files of this process start from a fresh number.
    static unsigned counter = 0;
    const std::filesystem::path folder = target.parent_path();
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const std::string name = "." + target.filename().string() + "." + std::to_string(::getpid()) + "-" +
                                 std::to_string(++counter) + ".tmp";
        // Staying in the target's folder keeps both names on one file system, which rename and
        // link need. For "save/a.txt" and process 42 the first name is "save/.a.txt.42-1.tmp".
        tempName = (folder / name).string();
        const int fd = ::open(tempName.c_str(), NewFileFlags, 0644);
        if (fd >= 0) return fd;
        // Only a taken name is worth another try; an error such as a missing folder would repeat
        // every time.
        if (errno != EEXIST && errno != ELOOP) return -1;
    }
    return -1;
}

// The N of "STEM (N).EXT"; the first is "STEM.EXT".
std::string NumberedName(const std::string& stem, const std::string& ext, int n) {
    // ext brings its own dot: "shot", ".png" and 2 give "shot (2).png".
    return n == 1 ? stem + ext : stem + " (" + std::to_string(n) + ")" + ext;
}

} // namespace

void WriteFileAtomically(const std::string& fileName, const std::string& text) {
    namespace fs = std::filesystem;
    fs::path target(fileName);
    std::error_code ec;
    // The result is not checked here: if the folder is still missing, creating the temporary file
    // fails and raises the error.
    if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
    std::string temp;
    const int fd = CreateTempFile(target, temp);
    if (fd < 0) throw EFileError("Cannot write file \"" + fileName + "\"");
    if (!WriteAndClose(fd, text)) {
        fs::remove(temp, ec);
        throw EFileError("Cannot write file \"" + fileName + "\"");
    }
    // The temporary file is complete and closed here, while the target still has its old content.
    if (BeforeRenameHook()) BeforeRenameHook()(temp);
    // rename replaces the target in one step, so a reader finds either the old file or the new
    // one.
    fs::rename(temp, target, ec);
    if (ec) {
        fs::remove(temp, ec);
        throw EFileError("Cannot write file \"" + fileName + "\"");
    }
}

// Returns the path really used: with "shot.png" and "shot (2).png" present, it is "shot (3).png"
// in the folder.
std::string WriteNewFile(const std::string& folder, const std::string& stem, const std::string& ext,
                         const std::string& text) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(folder, ec);
    const fs::path first = fs::path(folder) / (stem + ext);
    std::string temp;
    const int fd = CreateTempFile(first, temp);
    if (fd < 0) throw EFileError("Cannot write file \"" + first.string() + "\"");
    if (!WriteAndClose(fd, text)) {
        fs::remove(temp, ec);
        throw EFileError("Cannot write file \"" + first.string() + "\"");
    }
    // A hard link never replaces what is there: the first free name wins, whole.
    for (int n = 1; n <= 10000; ++n) {
        const std::string name = (fs::path(folder) / NumberedName(stem, ext, n)).string();
        if (::link(temp.c_str(), name.c_str()) == 0) {
            // After the link both names lead to the same file, so removing the temporary one
            // leaves the content in place.
            fs::remove(temp, ec);
            return name;
        }
        if (errno != EEXIST) break;
    }
    fs::remove(temp, ec);
    throw EFileError("Cannot write file \"" + first.string() + "\"");
}

// The caller owns the returned descriptor, open for writing only, and must close it. Unlike with
// WriteNewFile, the file is visible under its final name while still empty.
int CreateNewFile(const std::string& folder, const std::string& stem, const std::string& ext,
                  std::string& fileName) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    for (int n = 1; n <= 10000; ++n) {
        fileName = (std::filesystem::path(folder) / NumberedName(stem, ext, n)).string();
        const int fd = ::open(fileName.c_str(), NewFileFlags, 0644);
        if (fd >= 0) return fd;
        if (errno != EEXIST && errno != ELOOP) break;
    }
    throw EFileError("Cannot write file \"" + fileName + "\"");
}

// Returns how many files were removed; a folder that cannot be read ends the walk without an
// exception.
int RemoveStaleTempFiles(const std::string& folder) {
    namespace fs = std::filesystem;
    int removed = 0;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // ".NAME.PID-N.tmp": the process id sits between the last dot before it and the dash.
        if (name.size() < 8 || name[0] != '.' || name.compare(name.size() - 4, 4, ".tmp") != 0) continue;
        const std::string middle = name.substr(0, name.size() - 4);
        // For ".a.txt.42-3.tmp" the last dash precedes the 3 and the nearest dot before it
        // precedes the 42, so dots and dashes in NAME do no harm.
        const size_t dash = middle.rfind('-'), dot = middle.rfind('.', dash);
        if (dash == std::string::npos || dot == std::string::npos || dot + 1 >= dash) continue;
        const std::string pidText = middle.substr(dot + 1, dash - dot - 1);
        // Nine digits at most keep the number within pid_t and stop stol from throwing.
        if (pidText.find_first_not_of("0123456789") != std::string::npos || pidText.size() > 9) continue;
        // Signal 0 sends nothing and only asks whether the process exists. An id of 0 would mean
        // the caller's own process group, so it is skipped.
        const pid_t pid = static_cast<pid_t>(std::stol(pidText));
        // A process of that id that is alive (or not ours to ask) may still be writing it.
        if (pid <= 0 || ::kill(pid, 0) == 0 || errno != ESRCH) continue;
        // symlink_status looks at the entry itself, so a link with a matching name is left alone.
        std::error_code typeError;
        if (!fs::is_regular_file(fs::symlink_status(it->path(), typeError))) continue;
        // A separate code, because an error stored in ec would end the loop at the first file that
        // cannot be removed.
        std::error_code removeError;
        if (fs::remove(it->path(), removeError)) ++removed;
    }
    return removed;
}
