#pragma once
// The weapon base: ammunition, consumption per shot, cool-downs and ranges, and the firing
// rule every weapon shares. The gun and the missile launchers derive from it.

#include "world/DVEquipment.h"

#include <cstdint>
#include <string>

class TDVEqptWeapon : public TDVEquipment {
public:
    std::string AmmoType;           // "AmmoType": the missile launchers' missile type file
    int32_t AmmoMaxCapacity = 1;    // "AmmoMaxCapacity": full load
    int32_t Ammo = 0;               // rounds or missiles left
    int32_t PrimaryConsumption = 1; // "PrimaryConsumption": ammunition one primary shot uses
    // "AlternateConsumption": ammunition one alternate shot uses (the primary one by default).
    int32_t AlternateConsumption = 1;
    float PrimaryCoolDown = 0;   // "PrimaryCoolDown": seconds after a primary shot
    float AlternateCoolDown = 0; // "AlternateCoolDown": seconds after an alternate shot
    float ReloadCoolDown = 0;    // "ReloadCoolDown": read and written back only
    float MaxRange = 0;          // "MaxRange": longest useful range; guided missiles lock within 1.5 x
    float OptimalRange = 0;      // "OptimalRange": preferred firing distance
    TVector InitialVelocity;     // "InitialVelocity": launch velocity in the airplane's frame (w = 0)
    // Seconds until the weapon may fire again; 0 after loading, runs below 0 without limit.
    float CoolDownLeft = 0;
    // "VoiceNotification": what a computer pilot says when it fires this launcher; empty: nothing.
    std::string VoiceNotification;

    bool IsWeapon() const override { return true; }
    int32_t WeaponAmmo() const override { return Ammo; }
    // What a primary shot needs (HasShot).
    bool Armed() const override { return HasShot(true); }
    float WeaponMaxRange() const override { return MaxRange; }
    float WeaponOptimalRange() const override { return OptimalRange; }
    const std::string& LaunchCall() const override { return VoiceNotification; }

    // CoolDownLeft -= dt.
    void Progress(double dt) override;
    // If CanFirePrimary: Ammo -= PrimaryConsumption, CoolDownLeft := PrimaryCoolDown and
    // Launch (true). Otherwise, only when empty (no HasShot) and the cool-down has run below 0,
    // the player hears "Gun_Dry" and CoolDownLeft := 0.5 (a held trigger clicks every half
    // second at most).
    void FirePrimary() override;
    // The same with the alternate consumption and cool-down, and Launch (false).
    void FireAlternate() override;
    // Ammo := AmmoMaxCapacity, then the missing model is rebuilt. CoolDownLeft is kept.
    void Replenish() override;
    // Ammo := 0. CoolDownLeft is kept.
    void Deplete() override;
    // Creates the projectile of one shot; the gun and the launchers implement it.
    virtual void Launch(bool primary) { (void)primary; }
    // CoolDownLeft <= 0 and HasShot; subclasses add conditions.
    bool CanFirePrimary() const override;
    bool CanFireAlternate() const override;
    // Whether the weapon holds what a primary or alternate shot needs, cool-down aside: Ammo at
    // least the consumption (a launcher adds its missile on the pylon). A weapon without it is
    // empty: its trigger clicks.
    virtual bool HasShot(bool primary) const;

    void SaveToStrings(TStringList& list) const override;
    // Every key with its default; "MaxRange" and "OptimalRange" are strict (EConvertError);
    // numbers out of their sensible range raise EConvertError naming the key.
    // Ammo := AmmoMaxCapacity, CoolDownLeft := 0.
    void LoadFromStrings(const TStringList& list) override;

private:
    void Fire(bool primary);
};

// A vector of the airplane's frame (x to the left, y up, z forward) in world axes.
TVector ToWorldAxes(const TDVAirplane& airplane, const TVector& v);
// Plays the sound on the owner airplane (the world's PlaySoundAt with its name). An airplane
// that its name does not find (no name, or a newer airplane of the same name) hears it at its
// position instead, so that nobody else's airplane plays it and nothing fails in flight.
void PlaySoundAtOwner(const TDVEquipment& equipment, const std::string& sound);
