#pragma once
// Spawn points bring airplanes into a running match: each entry builds airplanes from an
// airplane section of its own, up to a total amount, at most so many at once, with a delay
// between them.

#include "core/GameEngineObject.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TDravexEngine;
class TDVSpawnPoint;

class TDVSpawnEntity : public TGameEngineObject {
public:
    explicit TDVSpawnEntity(TDVSpawnPoint* spawnPoint) : SpawnPoint(spawnPoint) {}

    TDVSpawnPoint* SpawnPoint; // the owner
    std::string EntityType;    // "Type": only "airplane" (any letter case) creates anything
    std::string Data;          // "Data": comma text of an airplane section's keys
    int32_t SpawnCount = 0;    // spawns since the keys were read
    int32_t Amount = 1;        // "Amount": total to spawn
    int32_t Remaining = 1;     // still to spawn
    int32_t MaxSimultaneous = 1;
    float SpawnDelay = 1; // seconds after each spawn
    float SpawnTimer = 1; // seconds until the next spawn ("InitialSpawnDelay" at first)
    // Its airplanes still in the world (not owned; removal notifications keep it current).
    std::vector<TMobile*> Spawned;

    // Counts the timer down while there is room and something left, and spawns at 0.
    void Progress(double dt) override;
    // Forgets a mobile that leaves the world (operation 1).
    void Notify(TMobile* object, unsigned char operation);
    // Creates the next airplane now; errors of its Data propagate.
    void Spawn();

    void SaveToStrings(TStringList& list) const override;
    void LoadFromStrings(const TStringList& list) override;
};

class TDVSpawnPoint : public TGameEngine3DObject {
public:
    explicit TDVSpawnPoint(TDravexEngine* world) : GameEngine(world) {}

    TDravexEngine* GameEngine; // not owned
    std::vector<std::unique_ptr<TDVSpawnEntity>> Entities;

    // A new entry owned by the spawn point, appended.
    TDVSpawnEntity* AddEntity();
    int EntityCount() const { return static_cast<int>(Entities.size()); }
    // Steps the enabled entries while the world runs.
    void Progress(double dt) override;
    // Passed to every entry.
    void Notify(TMobile* object, unsigned char operation);
    // Every entry's Remaining := Amount.
    void Replenish();
    // Nothing left to spawn and, per entry, not exactly MaxSimultaneous airplanes alive.
    bool IsExhausted() const;

    // The 3D object keys, then "SpawnEntity0", "SpawnEntity1", ... (comma text of each entry).
    void SaveToStrings(TStringList& list) const override;
    void LoadFromStrings(const TStringList& list) override;
};
