/*
 * Turns a text script of key and wheel events into a tick-ordered list and replays it as live
 * keyboard state. Parsing checks every line, sorts the events and rewinds the replay; ApplyUntil
 * then moves a cursor forward through the list, updating the held keys and a latch and handing
 * wheel movements to the keyboard unit. KeyDown combines held keys with latched ones, so
 * ApplyUntil must run before a step reads keys and StepDone after it.
 */
#include "pilots/InputScript.h"

#include "core/PropertyText.h"
#include "engine/base/Errors.h"
#include "engine/base/FileService.h"
#include "pilots/KeyBoard.h"

#include <algorithm>

void TInputScript::LoadFromFile(const std::string& fileName) {
    Parse(LoadLinesFromFile(fileName, MaxRecordingFileBytes), fileName);
}

void TInputScript::Parse(const std::vector<std::string>& lines, const std::string& fileName) {
    std::vector<TEvent> events;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string line = Trim(lines[i]);
        if (line.empty() || line[0] == '#') continue;
        // Throws, so parsing stops at the first bad line; line numbers in messages count from 1.
        auto fail = [&](const std::string& problem) {
            throw EConvertError(fileName + ":" + IntToStr(static_cast<int64_t>(i + 1)) + ": " + problem +
                                " in \"" + line + "\"");
        };
        // TICK, a blank, the kind, a blank, the rest (a key name may hold blanks).
        const size_t blank1 = line.find_first_of(" \t");
        const size_t kindStart = blank1 == std::string::npos ? blank1 : line.find_first_not_of(" \t", blank1);
        const size_t blank2 =
            kindStart == std::string::npos ? kindStart : line.find_first_of(" \t", kindStart);
        // A missing separator passes npos along the three searches, so this one test catches a
        // line with one or two words.
        if (blank2 == std::string::npos) fail("expected TICK down|up KEY or TICK wheel DELTA");
        const std::string tickText = line.substr(0, blank1);
        const std::string kind = LowerCase(line.substr(kindStart, blank2 - kindStart));
        const std::string argument = Trim(line.substr(blank2));

        TEvent event;
        int32_t tick = 0;
        if (!TryStrToInt(tickText, tick) || tick < 0) fail("the tick must be a whole number of 0 or more");
        event.Tick = tick;
        if (kind == "down" || kind == "up") {
            event.Kind = kind == "down" ? TEvent::Down : TEvent::Up;
            event.Value = KeyCodeFromName(argument);
            // Also refuses code 0; accepted codes are 1 to 255, which lets ApplyUntil index FDown
            // unchecked.
            if (event.Value <= 0) fail("unknown key \"" + argument + "\"");
        } else if (kind == "wheel") {
            event.Kind = TEvent::Wheel;
            if (!TryStrToInt(argument, event.Value)) fail("the wheel delta must be a whole number");
        } else {
            fail("unknown input \"" + kind + "\" (down, up or wheel)");
        }
        events.push_back(event);
    }
    // Must be stable: a down and an up of one key at the same tick would otherwise swap and leave
    // the key held.
    std::stable_sort(events.begin(), events.end(),
                     [](const TEvent& a, const TEvent& b) { return a.Tick < b.Tick; });
    // The members change only after every line has parsed, so a throw leaves the previous script
    // and its progress intact.
    FEvents = std::move(events);
    FNext = 0;
    FDown.fill(false);
    FLatch.Clear();
}

void TInputScript::ApplyUntil(int64_t tick) {
    // With ticks 3, 5, 5, 9, a first call with 5 applies three events and leaves FNext at 3;
    // repeating it applies nothing.
    for (; FNext < FEvents.size() && FEvents[FNext].Tick <= tick; ++FNext) {
        const TEvent& event = FEvents[FNext];
        switch (event.Kind) {
        case TEvent::Down:
            FDown[static_cast<size_t>(event.Value)] = true;
            FLatch.Press(event.Value);
            if (OnKeyDown) OnKeyDown(event.Value);
            break;
        case TEvent::Up:
            FDown[static_cast<size_t>(event.Value)] = false;
            break;
        case TEvent::Wheel:
            ReportWheelDelta(event.Value);
            break;
        }
    }
}

bool TInputScript::KeyDown(int code) const {
    return (code > 0 && code < 256 && FDown[static_cast<size_t>(code)]) || FLatch.Latched(code);
}
