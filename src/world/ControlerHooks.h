#pragma once
// What the world and the airplane ask of the pilots' controller classes without depending on
// them: the pilots' library fills these hooks when it registers its classes. An empty hook
// means that kind of controller does not exist in this program.

#include "core/PropertyText.h"

#include <functional>

class TControler;
class TDVAirplane;

struct TDVControlerHooks {
    // Gives the airplane the player's controller ("UI"), with its settings from the options
    // and the enabled flag.
    std::function<void(TDVAirplane& airplane, const TStringList& options, bool enabled)> CreateUI;
    // Switches a player's controller on or off; false when the controller is not the player's.
    std::function<bool(TControler& controler, bool enabled)> SetUIEnabled;
    // Reloads a player's controller's settings; false when it is not the player's.
    std::function<bool(TControler& controler, const TStringList& options)> ReloadUISettings;
    // Whether the controller is a computer pilot that takes a wing leader's orders.
    std::function<bool(TControler& controler)> TakesOrders;
    // Hands it an order (0 form up, 1 attack, 2 protect) with a reaction delay in seconds.
    std::function<void(TControler& controler, int order, float delay)> ReceiveOrder;
};

// The process-wide hooks.
TDVControlerHooks& DVControlerHooks();
