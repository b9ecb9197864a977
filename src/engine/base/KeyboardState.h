#pragma once
// What the game reads of the keyboard and the mouse buttons. The player's controller and the
// key capture see only this interface; the SDL keyboard beside it implements it for the
// window, and the headless runner feeds its own from an input file. No SDL here: the game's
// logic includes this header.

// Keys by Windows virtual-key code (0..255, the codes the key layout files store); the mouse
// buttons as codes 1 (left), 2 (right) and 4 (middle). Code 0 is never down.
class TKeyboardState {
public:
    virtual ~TKeyboardState() = default;
    // Whether the key or mouse button of the code is held now; false for codes outside 1..255.
    virtual bool KeyDown(int code) const = 0;
};
