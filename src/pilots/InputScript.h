#pragma once
// Scripted input for the headless runner: a keyboard whose keys go down and up at given world
// ticks, and wheel movements, read from an input file of lines
//   TICK down KEY      TICK up KEY      TICK wheel DELTA
// KEY is a decimal key code or a key name (KeyCodeName, letter case ignored; blanks inside a
// name such as "PAGE UP" are allowed); digits alone are always a code, so "1" is the left mouse
// button and the digit key 1 is "49". DELTA is a signed integer (positive up, 120 a notch).
// Blank lines and lines starting with "#" are ignored.

#include "engine/base/KeyboardState.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TInputScript : public TKeyboardState {
public:
    struct TEvent {
        int64_t Tick = 0;
        enum TKind { Down, Up, Wheel } Kind = Down;
        int Value = 0; // the key code, or the wheel delta
    };

    // Reads the file through the file service; EFileError when it cannot be opened,
    // EConvertError "FILE:LINE: problem" for a line it cannot read.
    void LoadFromFile(const std::string& fileName);
    // Reads the lines (fileName only names them in messages); replaces the events.
    void Parse(const std::vector<std::string>& lines, const std::string& fileName);

    // Applies, in file order, every event not applied yet whose tick is at most tick: keys go
    // down or up here, wheel movements go to ReportWheelDelta. The runner calls it with the
    // tick of the step about to run.
    void ApplyUntil(int64_t tick);

    // A key that went down is down until the next StepDone even when it went up again at the
    // same tick: a tap counts once.
    bool KeyDown(int code) const override;
    void StepDone() override { FLatch.Clear(); }
    const std::vector<TEvent>& Events() const { return FEvents; }
    // Called by ApplyUntil for each key going down, after the key state changed (the game
    // window's key handler sees scripted keys as typed ones). Empty: none.
    std::function<void(int code)> OnKeyDown;

private:
    std::vector<TEvent> FEvents; // sorted by tick, file order kept within a tick
    size_t FNext = 0;
    std::array<bool, 256> FDown{};
    TKeyLatch FLatch;
};
