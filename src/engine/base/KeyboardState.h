#pragma once
// What the game reads of the keyboard and the mouse buttons. The player's controller and the
// key capture see only this interface; the SDL keyboard beside it implements it for the
// window, and the headless runner feeds its own from an input file. No SDL here: the game's
// logic includes this header.

#include <array>
#include <cstddef>

// Keys by Windows virtual-key code (0..255, the codes the key layout files store); the mouse
// buttons as codes 1 (left), 2 (right) and 4 (middle). Code 0 is never down.
class TKeyboardState {
public:
    virtual ~TKeyboardState() = default;
    // Whether the key or mouse button of the code is held now; false for codes outside 1..255.
    virtual bool KeyDown(int code) const = 0;
    // Called after each world step: a keyboard that latches taps forgets them here.
    virtual void StepDone() {}
};

// Keys pressed since the last world step. A tap shorter than a step or a frame (pressed and
// released between two steps, at a low frame rate) would never be seen held; a keyboard that
// learns of presses from events latches them, answers "down" until the next step has run, and
// so the tap counts exactly once.
class TKeyLatch {
public:
    void Press(int code) {
        if (code > 0 && code < 256) FLatched[static_cast<size_t>(code)] = true;
    }
    bool Latched(int code) const { return code > 0 && code < 256 && FLatched[static_cast<size_t>(code)]; }
    void Clear() { FLatched.fill(false); }

private:
    std::array<bool, 256> FLatched{};
};

// A keyboard that holds back the keys down at one moment until each has been released: the key
// that starts a match (Enter on the menu, the button of a click) is not read by the flight
// controls as held or newly pressed until the player presses it again. Reads its keys from
// another keyboard (not owned; none: nothing is down).
class TKeyHoldBack : public TKeyboardState {
public:
    explicit TKeyHoldBack(TKeyboardState* source = nullptr) : FSource(source) {}
    // The keyboard the keys come from; nothing is held back after a change.
    void SetSource(TKeyboardState* source) {
        FSource = source;
        FHeld.fill(false);
    }
    TKeyboardState* Source() const { return FSource; }
    // Every key down now reads as up until it has been seen up after a step.
    void HoldBackKeysDown() {
        for (int code = 1; code < 256; ++code)
            FHeld[static_cast<size_t>(code)] = FSource && FSource->KeyDown(code);
    }
    bool KeyDown(int code) const override {
        if (!FSource || code <= 0 || code > 255 || FHeld[static_cast<size_t>(code)]) return false;
        return FSource->KeyDown(code);
    }
    // The source forgets its taps, then the held keys that are up are let go.
    void StepDone() override {
        if (!FSource) return;
        FSource->StepDone();
        for (int code = 1; code < 256; ++code)
            if (FHeld[static_cast<size_t>(code)] && !FSource->KeyDown(code))
                FHeld[static_cast<size_t>(code)] = false;
    }

private:
    TKeyboardState* FSource;
    std::array<bool, 256> FHeld{};
};
