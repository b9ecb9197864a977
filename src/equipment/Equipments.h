#pragma once
// The game's equipment classes, as the airplanes' type files name them.

// Registers every equipment class of the game (the gun, the missile launchers, the decoy
// launcher, damage control and the cockpit instruments) in the equipment class registry; may be called more
// than once.
void RegisterDravexEquipment();
