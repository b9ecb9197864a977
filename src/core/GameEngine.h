#pragma once
// The simulation core: owns the mobiles and timed events, advances them in fixed 10 ms
// steps, finds collisions between collision spheres, runs the countdown and keeps the
// radio and game messages. The world (TDravexEngine) is its only subclass.

#include "core/GameEngineObject.h"
#include "core/GameEvent.h"
#include "core/Mobile.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

// A radio or game message.
struct TGameMessage {
    int32_t Tick = 0;             // the engine tick when it was posted
    TMobile* Sender = nullptr;    // the airplane that sent it, or none for the mission itself
    TMobile* Recipient = nullptr; // the airplane it is addressed to, or none for everyone
    std::string Text;
};

// A message picked by CollectMessages: its text and the record it came from.
struct TCollectedMessage {
    std::string Text;
    const TGameMessage* Message = nullptr; // valid until the next AddMessage or Clear
};

enum class TGameState { Idle, Running, Paused, Over, Destroying };

// The messages kept (the oldest go first; the screen shows only the latest) and the longest text
// of one, in bytes (a longer one is cut, ending in "...").
constexpr size_t MaxMessages = 1000;
constexpr size_t MaxMessageLength = 1000;

// What the mission script's actions have added in the current step, so that a script cannot
// make the world grow without end (the "load" action's bounds); kept by the engine.
struct TScriptStepCount {
    int32_t Tick = -1; // the step counted
    int Loads = 0;     // files loaded by actions in that step
};

// A type file as the engine keeps it for a mission: its lines, read and preprocessed once, and
// whether the reader that uses it has checked them.
struct TTypeFile {
    TStringList Lines;
    bool Checked = false;
};

class TGameEngine : public TGameEngineObject {
public:
    TGameEngine();
    // State := Destroying, then clears (mobiles, events, messages).
    ~TGameEngine() override;

    // Steps since the last Clear; one step is 10 ms of game time.
    int32_t Tick = 0;
    // Seconds left in the match; 0 means no countdown.
    double Countdown = 0;
    // The movement factor from the "Speed" option: scales every attached mobile's movement per
    // step and some instrument readings. 1 until the options say otherwise.
    float GameSpeed = 1;

    TGameState State() const { return FState; }

    // One step of dt seconds (0.01 in play; exactly 0 does nothing).
    void Progress(double dt) override;

    // State := Running, from any state.
    virtual void Start();
    // Requires Running (assertion), then Paused.
    virtual void Pause();
    // Requires Paused (assertion), then Running.
    virtual void Resume();
    // State := Over.
    virtual void GameOver();
    // Reports ground contact through the mobile's Notify (none, 2); nothing here.
    virtual void CheckGroundCollision(TMobile* mobile);
    // The event of that name, else the mobile of that name, else none.
    virtual TGameEngineObject* FindObject(const std::string& name);
    // Passes the notification to every mobile, in list order (insertions and removals only to
    // those that hear them, HearsMembership).
    virtual void Notify(TMobile* object, unsigned char operation);
    // Called with the whole seconds left when they change; nothing here.
    virtual void CountdownChanged(int seconds);
    // Frees every mobile, event and message; Tick and Countdown := 0. State is kept.
    virtual void Clear();
    // Calls Loaded of every mobile, in list order.
    void Loaded() override;

    // --- Mobiles (the mobile's constructor and destructor call these two) ---
    // Attaches: assertion when the mobile already has an engine.
    void AddMobile(TMobile* mobile);
    // Detaches: assertion when the mobile is not this engine's. The caller then owns it.
    void RemoveMobile(TMobile* mobile);
    // The mobile most recently named so (letter case ignored), or none.
    TMobile* FindMobile(const std::string& name) const;
    // The first event named exactly so, or none.
    TGameEvent* FindEvent(const std::string& name) const;
    int MobileCount() const { return static_cast<int>(Mobiles.size()); }
    TMobile* MobileByIndex(int i) const { return Mobiles[static_cast<size_t>(i)]; }
    // Position in the list, -1 when absent.
    int IndexOfMobile(const TMobile* mobile) const;
    // Appends every mobile whose class is exactly T (not a subclass), in list order.
    template <class T> void CollectMobiles(std::vector<T*>& list) const {
        for (TMobile* m : Mobiles)
            if (typeid(*m) == typeid(T)) list.push_back(static_cast<T*>(m));
    }

    // --- Events ---
    // The engine owns the event from now on.
    void AddEvent(std::unique_ptr<TGameEvent> event);
    int EventCount() const { return static_cast<int>(Events.size()); }
    // nullptr while the events' loop runs for the slot of an event it has freed in this step.
    TGameEvent* EventByIndex(int i) const { return Events[static_cast<size_t>(i)].get(); }

    // --- Type files ---
    // The type file of that name, read through the file service and preprocessed the first
    // time it is asked for in a mission (Clear forgets them): the missiles of every launcher of
    // a mission come from one reading. A file that cannot be read raises EFileError naming it;
    // a script error in it raises the reader's error (the caller names the file). Nothing is
    // kept of a file that fails.
    TTypeFile& TypeFile(const std::string& fileName);

    // --- Messages ---
    // Appends a message stamped with the current Tick, its text cut to MaxMessageLength; beyond
    // MaxMessages the oldest message goes.
    void AddMessage(const std::string& text, TMobile* sender, TMobile* recipient);
    // From the newest message backwards, stopping at the first older than sinceTick: every
    // message for the recipient or for everyone, appended newest first.
    void CollectMessages(const TMobile* recipient, int32_t sinceTick,
                         std::vector<TCollectedMessage>& list) const;
    const std::vector<TGameMessage>& Messages() const { return FMessages; }

    // --- Collisions (public for tests and the world) ---
    void Collide(double dt);
    // Notifies both (a first) when the two spheres touch during the coming step: the closest
    // approach of their relative motion over the distance they move (velocity x dt x GameSpeed).
    void SweptTest(TMobile* a, TMobile* b, double dt);
    // The same for a moving a and a fixed s.
    void StaticTest(TMobile* a, TMobile* s, double dt);

    // Counted by the mission script; Clear resets it.
    TScriptStepCount ScriptStepCount;

    // The attached mobiles, oldest first. Owned: Clear and the destructor free them.
    std::vector<TMobile*> Mobiles;

private:
    friend class TMobile;
    struct TNameEntry {
        std::string Name;
        TMobile* Mobile;
    };
    void AddNameEntry(TMobile* mobile);
    // Removes the mobile's entry; with mustExist, a missing entry is an assertion error.
    void RemoveNameEntry(TMobile* mobile, bool mustExist);
    void ProgressEvents();
    void ProgressCountdown(double dt);
    void ForgetMessagesOf(const TMobile* mobile);

    TGameState FState = TGameState::Idle;
    std::vector<TNameEntry> FNameIndex; // sorted by name ignoring case; newest first among equals
    std::vector<std::unique_ptr<TGameEvent>> Events;
    std::array<std::vector<TMobile*>, 4> CollisionGroups;
    // The Ammo group's broad phase, rebuilt once per collision pass: a hash table of cells
    // (bucket heads, each ammo's cell key and the next ammo of its bucket), the largest ammo
    // radius and speed, and the candidates of one mover. Capacity is kept from step to step.
    void IndexAmmo();
    // SweptTest of the mover against every ammo it may touch in this step, in group order.
    void SweepAmmo(TMobile* a, double dt);
    std::vector<int32_t> FAmmoHeads, FAmmoNext;
    std::vector<uint64_t> FAmmoKeys;
    std::vector<uint32_t> FAmmoNear;
    float FAmmoMaxRadius = 0, FAmmoMaxSpeed = 0;
    size_t FAmmoIndexed = 0;
    bool FAmmoIndexValid = false;
    std::vector<TGameMessage> FMessages;
    std::map<std::string, TTypeFile> FTypeFiles;
};
