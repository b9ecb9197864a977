// The script reader over a main file and a few included files served from memory: no input
// may crash, hang or grow without bound; bad input ends in one of the game's errors.

#include "MemoryFiles.h"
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

// The input is the main file "main.mis", then the files "a.inc", "b.inc", "c.inc" in turn,
// each started by a line "=====".

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool installed = InstallMemoryFileHooks();
    (void)installed;
    SplitMemoryFiles(std::string_view(reinterpret_cast<const char*>(data), size),
                     {"main.mis", "a.inc", "b.inc", "c.inc"});

    TStringList lines(SplitLines(MemoryFiles()["main.mis"]));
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
