// The headless runner's input files: any text is read or refused with a conversion error
// that names the file; what is read applies without failing and keeps codes in 1..255.

#include "FuzzCheck.h"
#include "engine/base/Errors.h"
#include "engine/base/FileService.h"
#include "pilots/InputScript.h"
#include "pilots/KeyBoard.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TInputScript script;
    try {
        script.Parse(SplitLines(std::string(reinterpret_cast<const char*>(data), size)), "fuzz.input");
    } catch (const EConvertError& e) {
        Check(std::string(e.what()).rfind("fuzz.input:", 0) == 0);
        return 0;
    }
    int64_t last = -1;
    for (const TInputScript::TEvent& event : script.Events()) {
        Check(event.Tick >= last);
        last = event.Tick;
        if (event.Kind != TInputScript::TEvent::Wheel) Check(event.Value >= 1 && event.Value <= 255);
    }
    script.ApplyUntil(INT64_MAX);
    ReportWheelDelta(0);
    return 0;
}
