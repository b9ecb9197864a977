#pragma once
// What the world asks of whoever flies an airplane, the player's keys or a computer pilot. The
// pilots' controller classes implement it beside their controller base; the world finds it on
// an airplane's controller and never includes the pilots' headers.

class TControler;
class TDVSettings;

class TDVPilot {
public:
    virtual ~TDVPilot() = default;

    // Switches the player's input on or off (computer pilots ignore it).
    virtual void EnableInput(bool enabled) = 0;
    // Takes the player's settings (key layout, joystick, dead zone); file errors propagate.
    // Computer pilots ignore it.
    virtual void ApplyOptions(const TDVSettings& settings) = 0;
    // Whether this pilot takes its wing leader's orders.
    virtual bool TakesOrders() const = 0;
    // A wing leader's order (0 form up, 1 attack, 2 protect), carried out after delay seconds.
    virtual void ReceiveOrder(int order, float delay) = 0;
};

// The pilot behind a controller, or none when the controller is no pilot (gravity, a test's).
TDVPilot* PilotOf(TControler* controler);
