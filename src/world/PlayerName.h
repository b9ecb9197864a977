#pragma once
// The name that makes an airplane the player's: the camera follows it, its hits, orders, alerts
// and empty-weapon clicks are heard, and the team of that name is the player's team.

#include <string>

// The player's airplane and team are named so, letter case included.
inline const std::string PlayerName = "Player";

// Whether an airplane's or a team's name (or a wingman's "Leader") is the player's.
inline bool IsPlayerName(const std::string& name) {
    return name == PlayerName;
}
