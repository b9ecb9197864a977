#pragma once
// The file service: every data file of the game and of the scene engine is
// opened through CreateFileStream, so that the front end can point the game at
// its data folders with two process-wide hooks.

#include <functional>
#include <istream> // callers use the std::iostream that CreateFileStream gives
#include <memory>
#include <string>
#include <vector>

enum class TFileMode {
    fmOpenRead,      // reading, shared with other readers (every game file)
    fmOpenReadWrite, // reading and writing an existing file
    fmCreate,        // creates the file, or truncates an existing one
};

// The stream hook: gives an open stream for the name, or nullptr to fall back to the disk.
using TFileStreamHook =
    std::function<std::unique_ptr<std::iostream>(const std::string& fileName, TFileMode mode)>;
// The existence hook: whether the name can be opened.
using TFileStreamExistsHook = std::function<bool(const std::string& fileName)>;

// Installs or (with an empty function) removes the hooks. Called by the front end at
// start-up and by tests; not thread-safe.
void SetFileStreamHook(TFileStreamHook hook);
void SetFileStreamExistsHook(TFileStreamExistsHook hook);

// Opens a stream: the hook's stream when the hook is set and gives one; otherwise the file
// on disk, when the mode is fmCreate or the file exists. Raises EFileError "File not found: "NAME""
// otherwise, and EFileError naming the file when the disk refuses to open it. The caller owns the stream.
std::unique_ptr<std::iostream> CreateFileStream(const std::string& fileName,
                                                TFileMode mode = TFileMode::fmOpenRead);

// The existence hook's answer when set; otherwise whether the file exists on disk.
bool FileStreamExists(const std::string& fileName);

// The largest file of each kind the game reads whole into memory: far above any real file of
// the kind, so that a file of gigabytes (a sparse file, a wrong file) is refused by its size
// with an error naming it instead of running the game out of memory.
constexpr size_t MaxTextFileBytes = size_t(64) << 20;       // missions, types, options, keys, voice indexes
constexpr size_t MaxRecordingFileBytes = size_t(512) << 20; // replays and input scripts
constexpr size_t MaxMediaFileBytes = size_t(256) << 20;     // models, pictures, fonts
constexpr size_t MaxDataFileBytes = size_t(1) << 30;        // sounds, music, voices and anything else

// Reads what is left in the stream; raises EFileError naming fileName on a read failure and
// when more than maxBytes are left (checked before reading when the stream can tell its size).
std::string ReadStreamText(std::istream& stream, const std::string& fileName,
                           size_t maxBytes = MaxDataFileBytes);

// Splits text into lines at each CR, LF or CR LF. A final line break ends the last line
// without adding an empty one. A UTF-8 byte-order mark at the start is dropped.
std::vector<std::string> SplitLines(const std::string& text);

// The offset of the first byte that no text file holds (a control character other than tab,
// LF, VT, FF, CR and the end-of-file mark 0x1A, or DEL), or npos.
size_t FindNonTextByte(const std::string& text);

// Opens the file through CreateFileStream and returns its lines (SplitLines). A file that is not
// text (FindNonTextByte) raises EFileError naming it and the byte; one larger than maxBytes
// raises EFileError naming it and its size.
std::vector<std::string> LoadLinesFromFile(const std::string& fileName, size_t maxBytes = MaxTextFileBytes);

// Writes text to a temporary file beside fileName, flushes it to the disk, then renames it over
// fileName, so that a crash or a kill never leaves a half-written file: the old file stays
// whole until the rename. The temporary file has a fresh name (TempFileName) and is created
// exclusively, never through a symbolic link: a link or file planted under any name beside the
// target is neither followed nor reused. Creates the folder. Raises EFileError naming the file
// on failure.
void WriteFileAtomically(const std::string& fileName, const std::string& text);
// Writes text as a new file in folder, never over an existing one: "STEM.EXT" when that name is
// free, else "STEM (2).EXT", "STEM (3).EXT" ... (ext with its dot). Atomic as WriteFileAtomically.
// Returns the file written; EFileError naming it on failure.
std::string WriteNewFile(const std::string& folder, const std::string& stem, const std::string& ext,
                         const std::string& text);
// Creates and opens a new file for writing, never over an existing one and never through a
// link, named as WriteNewFile names. Returns the descriptor and sets fileName; EFileError on
// failure. The caller closes it.
int CreateNewFile(const std::string& folder, const std::string& stem, const std::string& ext,
                  std::string& fileName);
// Writes all the bytes to the descriptor; false when the disk refuses.
bool WriteAll(int fd, const char* data, size_t size);
// The temporary files of WriteFileAtomically are ".NAME.PID-N.tmp" beside NAME. Removes those in
// folder whose process is gone (left by a crash or a kill); those of running processes stay.
// Returns how many went.
int RemoveStaleTempFiles(const std::string& folder);
// For tests: called with the temporary file's name between the write and the rename; an
// exception it raises stands for a crash there (the temporary file is left behind, as a
// crash would). Empty: none.
void SetBeforeRenameHook(std::function<void(const std::string& tempFileName)> hook);
