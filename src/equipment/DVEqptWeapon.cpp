/*
 * Keeps a weapon's ammunition and cool-down and decides whether a pull of the trigger fires,
 * clicks or does nothing. Both triggers go through Fire, which asks the virtual fire tests,
 * charges the shot and then calls Launch, where each kind of weapon does its own work. Progress
 * has to run every step, as nothing else lets the cool-down run out. Two helpers turn vectors from
 * airplane to world axes and play sounds at the owner.
 */
#include "equipment/DVEqptWeapon.h"

#include "engine/base/Errors.h"
#include "world/DVAirplane.h"
#include "world/DravexEngine.h"

// In the airplane's axes x is left, y up and z forward. The vector is only turned, so for a place
// the caller adds the airplane's position.
TVector ToWorldAxes(const TDVAirplane& airplane, const TVector& v) {
    return airplane.LeftVector() * v.x + airplane.Up * v.y + airplane.Direction * v.z;
}

void PlaySoundAtOwner(const TDVEquipment& equipment, const std::string& sound) {
    TDVAirplane* owner = equipment.Owner;
    if (!owner || !owner->World()) return;
    TDravexEngine* world = owner->World();
    // Playing by name is right only if the name leads back to this very airplane. If it is
    // unnamed, shares its name with the one found, or has no visual, the sound is played at its
    // present position.
    if (!owner->Name().empty() && world->FindMobile(owner->Name()) == owner && owner->Visual())
        world->Sound().PlaySoundAt(owner->Name(), sound);
    else
        world->Sound().PlaySoundAtPoint(sound, owner->Position);
}

void TDVEqptWeapon::Progress(double dt) {
    // Runs on below zero; ready means zero or less. From 0.1 with steps of 0.04 it is ready after
    // the third, at -0.02.
    CoolDownLeft -= static_cast<float>(dt);
}

bool TDVEqptWeapon::HasShot(bool primary) const {
    // A shot needs its whole consumption: one round left does not serve a consumption of 2. A
    // consumption of 0 never runs out.
    return Ammo >= (primary ? PrimaryConsumption : AlternateConsumption);
}

bool TDVEqptWeapon::CanFirePrimary() const {
    return CoolDownLeft <= 0 && HasShot(true);
}

bool TDVEqptWeapon::CanFireAlternate() const {
    return CoolDownLeft <= 0 && HasShot(false);
}

void TDVEqptWeapon::Fire(bool primary) {
    const int32_t consumption = primary ? PrimaryConsumption : AlternateConsumption;
    if (primary ? CanFirePrimary() : CanFireAlternate()) {
        // Charged before Launch, so a launch that empties the pylon cannot affect the test above.
        Ammo -= consumption;
        CoolDownLeft = primary ? PrimaryCoolDown : AlternateCoolDown;
        Launch(primary);
    } else if (!HasShot(primary) && CoolDownLeft < 0) {
        // An empty weapon (a launcher with an empty pylon too) clicks at most every half second
        // while the trigger is held; one that is only cooling down, or a launcher waiting for
        // its lock, stays silent.
        PlaySoundAtOwner(*this, "Gun_Dry");
        CoolDownLeft = 0.5f;
    }
}

void TDVEqptWeapon::FirePrimary() {
    Fire(true);
}

void TDVEqptWeapon::FireAlternate() {
    Fire(false);
}

void TDVEqptWeapon::Replenish() {
    // The cool-down is left as it is, so refilling does not make a weapon ready sooner.
    Ammo = AmmoMaxCapacity;
    TDVEquipment::Replenish();
}

void TDVEqptWeapon::Deplete() {
    Ammo = 0;
    TDVEquipment::Deplete();
}

void TDVEqptWeapon::SaveToStrings(TStringList& list) const {
    TDVEquipment::SaveToStrings(list);
    list.SetValue("AmmoType", AmmoType);
    list.SetValue("InitialVelocity", FormatVector(InitialVelocity));
    list.SetValue("AmmoMaxCapacity", IntToStr(AmmoMaxCapacity));
    list.SetValue("PrimaryConsumption", IntToStr(PrimaryConsumption));
    list.SetValue("AlternateConsumption", IntToStr(AlternateConsumption));
    list.SetValue("PrimaryCoolDown", SingleToStr(PrimaryCoolDown));
    list.SetValue("AlternateCoolDown", SingleToStr(AlternateCoolDown));
    list.SetValue("ReloadCoolDown", SingleToStr(ReloadCoolDown));
    list.SetValue("MaxRange", SingleToStr(MaxRange));
    list.SetValue("OptimalRange", SingleToStr(OptimalRange));
    list.SetValue("VoiceNotification", VoiceNotification);
}

void TDVEqptWeapon::LoadFromStrings(const TStringList& list) {
    TDVEquipment::LoadFromStrings(list);
    AmmoType = list.Value("AmmoType");
    // Sensible bounds: a load of a million rounds, an hour of cool-down, a thousand
    // kilometres of range or a launch at the speed of sound times thirty are typing errors.
    constexpr float MaxCount = 1000000, MaxSeconds = 3600, MaxDistance = 1000000, MaxSpeed = 10000;
    InitialVelocity = ReadVectorKey(list, "InitialVelocity", MaxSpeed);
    InitialVelocity.w = 0;
    // Limits the speed as a whole: (8000, 8000, 0) has a length of about 11314 and is refused.
    // Written as a negated "at most" so that NaN fails as well.
    if (!(VectorLength(InitialVelocity) <= MaxSpeed))
        throw EConvertError("\"InitialVelocity\": " + list.Value("InitialVelocity") +
                            " is out of range (a speed of at most " + FloatToStr(MaxSpeed) + ")");
    AmmoMaxCapacity = ReadIntKey(list, "AmmoMaxCapacity", 1, 0, MaxCount);
    PrimaryConsumption = ReadIntKey(list, "PrimaryConsumption", 1, 0, MaxCount);
    // The alternate values default to the primary ones, which must therefore be read first: a
    // PrimaryCoolDown of 0.1 alone gives 0.1 to both triggers.
    AlternateConsumption = ReadIntKey(list, "AlternateConsumption", PrimaryConsumption, 0, MaxCount);
    PrimaryCoolDown = ReadRealKey(list, "PrimaryCoolDown", 0, 0, MaxSeconds);
    AlternateCoolDown = ReadRealKey(list, "AlternateCoolDown", PrimaryCoolDown, 0, MaxSeconds);
    ReloadCoolDown = ReadRealKey(list, "ReloadCoolDown", 0, 0, MaxSeconds);
    MaxRange = ReadStrictRealKey(list, "MaxRange", 0, MaxDistance);
    OptimalRange = ReadStrictRealKey(list, "OptimalRange", 0, MaxDistance);
    VoiceNotification = list.Value("VoiceNotification");
    // The rounds left are not among the saved keys, so loading always gives a full, ready weapon.
    Ammo = AmmoMaxCapacity;
    CoolDownLeft = 0;
}
