#pragma once
// Timed events owned by the engine, and the terminator that frees objects when it fires.

#include "core/GameEngineObject.h"

#include <cstdint>
#include <memory>
#include <vector>

class TGameEngine;

class TGameEvent : public TGameEngineObject {
public:
    // The engine that owns the event; set by TGameEngine::AddEvent.
    TGameEngine* GameEngine = nullptr;
    // The engine tick (10 ms steps) at which the event fires; while disabled, the ticks left.
    int32_t Time = 0;
    // It has fired; the engine frees it in the same step.
    bool Done = false;

    // Re-bases Time when the flag really changes on an event not yet done: disabling
    // subtracts the engine's current tick, enabling adds it.
    void SetDisabled(bool value) override;
    // Whether the engine's tick has reached Time.
    virtual bool IsTriggered();
    // Fires the event; the base sets Done.
    virtual void Trigger();

    // Base keys, then "Time" in seconds (read with default 0, stored as hundredths).
    void SaveToStrings(TStringList& list) const override;
    void LoadFromStrings(const TStringList& list) override;
};

// Frees its victims when it fires (explosion debris, after a random delay).
class TGameEventTerminator : public TGameEvent {
public:
    // Hands an object over to the event, which frees it when it fires or is freed.
    template <class T> void AddVictim(T* object) {
        Victims.emplace_back(object, [](void* p) { delete static_cast<T*>(p); });
    }
    // The owned objects; freed in order.
    std::vector<std::unique_ptr<void, void (*)(void*)>> Victims;

    void Trigger() override;
};
