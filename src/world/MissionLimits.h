#pragma once
// The bounds of the numbers a mission or type file may give, where they enter the world. A
// number outside its bounds aborts the load with an error naming the key; inside them the
// arithmetic that uses it cannot overflow or turn into infinities. The mission authors'
// reference (docs/missions.md, "Limits of values") lists them.

#include "core/GameEngineObject.h"

#include <algorithm>
#include <cstdint>
#include <limits>

// Team numbers of mobiles: the world creates teams up to the highest number that scores.
constexpr int32_t MaxTeam = 255;
// A countdown of at most a day, in seconds (0: none).
constexpr int32_t MaxCountdown = 86400;
// A team's "Score" at the start and an airplane's "KillScore", either sign.
constexpr int32_t MaxScore = 1000000;
// "HullResistance" of a type file: three times this (the easiest difficulty) still fits.
constexpr int32_t MaxHullResistance = 100000000;
// The start speed of an airplane ("Velocity"), units per second: the flight model stays finite
// far beyond it, and no airplane flies a tenth as fast.
constexpr float MaxStartSpeed = 10000;
// "Throttle": 0 to 1, 3 for the afterburner.
constexpr float MaxThrottle = 3;
// Spawn points: airplanes of one entry alive at once, the entry's total, and its delays (s).
constexpr int32_t MaxSimultaneousSpawns = 256;
constexpr int32_t MaxSpawnAmount = 1000000;
constexpr float MaxSpawnDelay = 86400;

// A 64-bit sum held at the ends of the 32-bit range rather than wrapped round (scores, counters,
// the scaled hull).
inline int32_t SaturatedInt32(int64_t value) {
    return static_cast<int32_t>(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}
// Equipment of one airplane type ("Equipment0" on): the shipped types carry eight at most.
constexpr int32_t MaxEquipments = 64;
// Airplanes in the world at once: a mission's sections, its spawn points and the files its
// "load" actions read together (every airplane meets every other one in each step, so a spawn
// point of thousands would stop the game). A section beyond it is an error; a spawn point
// waits for room.
constexpr int MaxAirplanes = 1000;
// Objects in the world once a section has made one (airplanes, bonuses, hoops, fires, and what
// flies): a section that makes the world hold more is an error (the world's bookkeeping of its
// objects grows with the square of their number: twenty thousand hoops took ten seconds to load).
constexpr int MaxWorldObjects = 5000;
// What mission actions may do: "delaycountdown" moves the countdown by at most a day either way
// (and the countdown stays at most MaxCountdown); a camera's "Tension" lies within 0 to
// MaxCameraTension; a bonus waits at most MaxSpawnDelay and is placed at most MaxCoordinate
// from its centre; a hoop is at most MaxCoordinate wide.
constexpr float MaxCameraTension = 1;
// The "load" action: at most MaxLoadsPerStep files in one world step, and none once the world
// holds MaxScriptEvents events or MaxAirplanes airplanes (an event that loads its own mission
// every step would otherwise double the world each step).
constexpr int MaxLoadsPerStep = 8;
constexpr int MaxScriptEvents = 10000;
