// Key layout files: any text reads without failing; the bindings written back into the
// same lines read back as the same bindings, and other lines are kept.

#include "FuzzCheck.h"
#include "core/PropertyText.h"
#include "engine/base/FileService.h"
#include "pilots/KeyBindings.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TStringList lines(SplitLines(std::string(reinterpret_cast<const char*>(data), size)));
    TKeyBindings primary{}, secondary{};
    ReadKeyBindings(primary, secondary, lines);

    const int before = lines.Count();
    WriteKeyBindings(primary, secondary, lines);
    Check(lines.Count() >= before && lines.Count() <= before + ControlFunctionCount);
    TKeyBindings primaryAgain{}, secondaryAgain{};
    ReadKeyBindings(primaryAgain, secondaryAgain, lines);
    Check(primaryAgain == primary && secondaryAgain == secondary);
    return 0;
}
