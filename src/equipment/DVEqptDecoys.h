#pragma once
// Defensive equipment: the decoy launcher, which drops burning flares that may lure away the
// missiles chasing its airplane, and damage control, a fire extinguisher with a few charges.
// Neither is a weapon: the airplane's DropDecoy and FireControl use every one it carries.

#include "core/Mobile.h"
#include "world/DVEquipment.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class TGLDummyCube;

// The charges, refill and cool-down the two share.
class TDVEqptCharges : public TDVEquipment {
public:
    int32_t Charges = 1;     // decoys or extinguisher charges left
    int32_t MaxCapacity = 1; // "MaxCapacity": full load
    // "Efficiency": the launcher's chance factor of luring a missile; damage control's fire
    // intensity removed per use.
    float Efficiency = 0.1f;
    float CoolDown = 0.5f;  // "CoolDown": seconds between uses
    float CoolDownLeft = 0; // seconds until the next use; runs below 0 without limit

    // CoolDownLeft -= dt.
    void Progress(double dt) override;
    // Charges := MaxCapacity, then the missing model. "deplete" leaves the charges alone.
    void Replenish() override;

    // "MaxCapacity", "Efficiency", "CoolDown" (never Charges).
    void SaveToStrings(TStringList& list) const override;
    // The keys with their defaults (1, 0.1, 0.5); Charges := MaxCapacity, CoolDownLeft := 0.
    // Values out of range raise EConvertError naming the key.
    void LoadFromStrings(const TStringList& list) override;

protected:
    // Whether a use may go ahead now: not cooling down, and a charge left (otherwise the
    // player hears "Gun_Dry", and no cool-down starts). Spends the charge and starts the
    // cool-down when it answers true.
    bool SpendCharge();
};

class TDVDecoy;

class TDVEqptDecoyLauncher : public TDVEqptCharges {
public:
    // Flares of one launcher burning at once: dropping one more burns out its oldest.
    static constexpr size_t MaxDecoysAlive = 64;

    TDVEqptDecoyLauncher() = default;
    TDVEqptDecoyLauncher(const TDVEqptDecoyLauncher&) = delete;
    TDVEqptDecoyLauncher& operator=(const TDVEqptDecoyLauncher&) = delete;
    // Its flares burn on, unlinked.
    ~TDVEqptDecoyLauncher() override;

    float DecoyLifeTime = 7; // "DecoyLifeTime": seconds a decoy burns

    // One decoy if allowed: "Decoy_Drop", the team's decoy counter, a falling flare just behind
    // the airplane, and for every missile whose target is the owner a draw: it follows the
    // decoy with probability Efficiency x its DecoyResistance. The missiles are those launched
    // at the owner (kept from the owner's notifications), so a drop costs nothing for the other
    // mobiles of the world.
    void Drop();
    void DropDecoy() override { Drop(); }
    // Keeps the missiles launched at the owner (operation 3) until they leave the world.
    void Notify(TMobile* other, unsigned char operation) override;
    // Called by a decoy of this launcher that is freed.
    void DecoyGone(const TDVDecoy& decoy);
    // The flares of this launcher burning now.
    size_t DecoysAlive() const { return FAlive; }

    void SaveToStrings(TStringList& list) const override;
    // Then "DecoyLifeTime" (default 7).
    void LoadFromStrings(const TStringList& list) override;

private:
    // The flares in flight, a ring in drop order; the slot a new one takes holds the oldest.
    TDVDecoy* FDecoys[MaxDecoysAlive] = {};
    size_t FNextSlot = 0, FAlive = 0;
    std::vector<TMobile*> FIncoming; // missiles launched at the owner, in launch order
};

class TDVEqptDamageControl : public TDVEqptCharges {
public:
    // One charge if allowed, burning or not: the owner's FireIntensity falls by Efficiency
    // (not below 0) and "Extinguisher" plays.
    void Use();
    void UseDamageControl() override { Use(); }
};

// A burning flare: falls at 10 units per second squared (its controller), has no collision
// volume, and ends when its time runs out.
class TDVDecoy : public TMobile {
public:
    explicit TDVDecoy(TGameEngine* engine);
    // Frees the flare (its particles die out on their own).
    ~TDVDecoy() override;

    float TimeLeft = 0; // seconds left to burn
    // The fire source following the decoy (a child of the world's RootCube), or none.
    TGLDummyCube* Flare = nullptr;
    // The launcher that dropped it while it keeps count of it (none once unlinked), and its slot.
    TDVEqptDecoyLauncher* Launcher = nullptr;
    size_t Slot = 0;

    // Moves, the flare follows, the time runs down; at 0 or below the decoy ends.
    void Progress(double dt) override;
    void Notify(TMobile* other, unsigned char operation) override;
};
