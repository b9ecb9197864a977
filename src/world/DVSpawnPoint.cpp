/*
 * Feeds airplanes into the match at a point. The point steps its enabled entries; an entry with
 * something left and a free slot runs down its timer, asks the world for room, loads an airplane
 * from its Data and moves it to the point. Spawned holds the living ones, so removals must reach
 * Notify before a slot opens again.
 */
#include "world/DVSpawnPoint.h"

#include "world/DVAirplane.h"
#include "world/DravexEngine.h"
#include "world/MissionLimits.h"

#include <algorithm>

// --- TDVSpawnEntity -------------------------------------------------------------------

void TDVSpawnEntity::Progress(double dt) {
    // The timer stands still while either limit holds, so after a loss the rest of the delay still
    // has to pass.
    if (Remaining <= 0 || static_cast<int32_t>(Spawned.size()) >= MaxSimultaneous) return;
    // The timer runs down once; with the world full the entry waits at 0 and spawns when room is
    // made.
    if (SpawnTimer > 0) SpawnTimer -= static_cast<float>(dt);
    // Room is asked for last, only once a spawn is due.
    if (SpawnTimer <= 0 && SpawnPoint->GameEngine->TakeSpawnRoom()) Spawn();
}

void TDVSpawnEntity::Notify(TMobile* object, unsigned char operation) {
    if (operation != opRemoved) return;
    std::erase(Spawned, object);
}

void TDVSpawnEntity::Spawn() {
    // The count and timer are spent before Data is read, so a spawn that creates nothing or throws
    // still uses one up.
    --Remaining;
    SpawnTimer = SpawnDelay;
    TStringList section;
    section.SetCommaText(Data);
    ++SpawnCount;
    if (!SameText(EntityType, "airplane")) return;
    TDVAirplane* airplane = SpawnPoint->GameEngine->LoadAirplane(section);
    // The point's position replaces any that Data gave, and the visual is moved along with it.
    airplane->Position = SpawnPoint->Position;
    if (airplane->Visual()) airplane->SyncVisual(*airplane->Visual());
    // SpawnCount keeps rising across Replenish, so suffixes do not repeat: the third "Bandit"
    // becomes "Bandit-3".
    if (MaxSimultaneous > 1) airplane->SetName(airplane->Name() + "-" + IntToStr(SpawnCount));
    Spawned.push_back(airplane);
}

void TDVSpawnEntity::SaveToStrings(TStringList& list) const {
    TGameEngineObject::SaveToStrings(list);
    list.SetValue("Type", EntityType);
    list.SetValue("Data", Data);
    list.SetValue("Amount", IntToStr(Amount));
    list.SetValue("MaxSimultaneous", IntToStr(MaxSimultaneous));
    list.SetValue("SpawnDelay", SingleToStr(SpawnDelay));
}

void TDVSpawnEntity::LoadFromStrings(const TStringList& list) {
    TGameEngineObject::LoadFromStrings(list);
    EntityType = list.Value("Type");
    Data = list.Value("Data");
    Amount = ReadIntKey(list, "Amount", 1, 0, MaxSpawnAmount);
    Remaining = Amount;
    MaxSimultaneous = ReadIntKey(list, "MaxSimultaneous", 1, 0, MaxSimultaneousSpawns);
    SpawnDelay = ReadRealKey(list, "SpawnDelay", 1, 0, MaxSpawnDelay);
    // Falls back on SpawnDelay, which must therefore be read first.
    SpawnTimer = ReadRealKey(list, "InitialSpawnDelay", SpawnDelay, 0, MaxSpawnDelay);
    SpawnCount = 0;
}

// --- TDVSpawnPoint ----------------------------------------------------------------------

TDVSpawnEntity* TDVSpawnPoint::AddEntity() {
    Entities.push_back(std::make_unique<TDVSpawnEntity>(this));
    return Entities.back().get();
}

void TDVSpawnPoint::Progress(double dt) {
    if (GameEngine->State() != TGameState::Running) return;
    // A spawn may run a loaded-airplane hook that adds entries: walk by index.
    for (size_t i = 0; i < Entities.size(); ++i)
        if (!Entities[i]->Disabled()) Entities[i]->Progress(dt);
}

void TDVSpawnPoint::Notify(TMobile* object, unsigned char operation) {
    for (auto& entity : Entities) entity->Notify(object, operation);
}

void TDVSpawnPoint::Replenish() {
    // Timers are left alone: the delay set by the last spawn still runs before the next one.
    for (auto& entity : Entities) entity->Remaining = entity->Amount;
}

// With nothing remaining and MaxSimultaneous 2, two alive give false and one alive gives true. A
// point without entries counts as exhausted.
bool TDVSpawnPoint::IsExhausted() const {
    return std::all_of(Entities.begin(), Entities.end(), [](const auto& entity) {
        return entity->Remaining <= 0 &&
               static_cast<int32_t>(entity->Spawned.size()) != entity->MaxSimultaneous;
    });
}

void TDVSpawnPoint::SaveToStrings(TStringList& list) const {
    TGameEngine3DObject::SaveToStrings(list);
    for (size_t i = 0; i < Entities.size(); ++i)
        list.SetValue("SpawnEntity" + IntToStr(static_cast<int64_t>(i)), SaveToCommaText(*Entities[i]));
}

void TDVSpawnPoint::LoadFromStrings(const TStringList& list) {
    TGameEngine3DObject::LoadFromStrings(list);
    Entities.clear();
    const TKeyIndex keys(list);
    for (int n = 0;; ++n) {
        const std::string value = keys.Value("SpawnEntity" + IntToStr(n));
        // The numbering must have no gap: with entries 0, 1 and 3, the last is not loaded.
        if (value.empty()) break;
        LoadFromCommaText(*AddEntity(), value);
    }
}
