// The script reader over a main file and a few included files served from memory: no input
// may crash, hang or grow without bound; bad input ends in one of the game's errors.

#include "core/ScriptReader.h"

#include "engine/base/Errors.h"
#include "engine/base/FileService.h"

#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

namespace {

// The input is the main file "main.mis", then the files "a.inc", "b.inc", "c.inc" in turn,
// each started by a line "=====".
std::map<std::string, std::string>& Files() {
    static std::map<std::string, std::string> files;
    return files;
}

void SplitFiles(std::string_view text) {
    static const char* const names[] = {"main.mis", "a.inc", "b.inc", "c.inc"};
    const std::string_view separator = "\n=====\n";
    Files().clear();
    size_t index = 0;
    while (true) {
        size_t end = index + 1 < std::size(names) ? text.find(separator) : std::string_view::npos;
        Files()[names[index]] = std::string(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + separator.size());
        ++index;
    }
}

bool InstallHook() {
    SetFileStreamHook([](const std::string& name, TFileMode) -> std::unique_ptr<std::iostream> {
        auto it = Files().find(name);
        // Never fall back to the disk: the fuzzer must not read the machine's files.
        if (it == Files().end()) throw EFileError("File not found: \"" + name + "\"");
        return std::make_unique<std::stringstream>(it->second);
    });
    // Nothing on the disk may be read: a name served from nowhere is "not found".
    SetFileStreamExistsHook([](const std::string& name) { return Files().count(name) > 0; });
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool installed = InstallHook();
    (void)installed;
    SplitFiles(std::string_view(reinterpret_cast<const char*>(data), size));

    TStringList lines(SplitLines(Files()["main.mis"]));
    try {
        Preprocess(lines, "main.mis");
    } catch (const EDravexError&) {
        return 0;
    }
    for (const std::string& line : lines.Lines) {
        if (line.empty() || Trim(line) != line) std::abort();
    }
    return 0;
}
