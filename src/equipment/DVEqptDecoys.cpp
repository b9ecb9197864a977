/*
 * Gives an airplane equipment that works from a limited stock of charges with a pause between
 * uses: flares that lure missiles away, and an extinguisher. Drop and Use both go through
 * SpendCharge first and do nothing when it refuses. Notify gathers the missiles that target the
 * owner, and Drop then rolls for each one still chasing it whether it turns to the new flare.
 * Launcher and flare point at each other, so whichever goes first has to clear the other's
 * pointer.
 */
#include "equipment/DVEqptDecoys.h"

#include "core/Controler.h"
#include "core/Random.h"
#include "engine/scene/SceneObject.h"
#include "equipment/DVEqptWeapon.h"
#include "equipment/DVMissile.h"
#include "world/DVAirplane.h"
#include "world/DravexEngine.h"
#include "world/PlayerName.h"

#include <algorithm>
#include <typeinfo>
#include <vector>

// --- TDVEqptCharges ------------------------------------------------------------------------

void TDVEqptCharges::Progress(double dt) {
    // Runs on below zero; SpendCharge only tests for a positive rest and sets the value afresh.
    CoolDownLeft -= static_cast<float>(dt);
}

void TDVEqptCharges::Replenish() {
    Charges = MaxCapacity;
    TDVEquipment::Replenish();
}

bool TDVEqptCharges::SpendCharge() {
    // Tested before the stock, so a press during the pause makes no dry click even when the last
    // charge is gone.
    if (CoolDownLeft > 0) return false;
    if (Charges <= 0) {
        // Every further press clicks again: no cool-down starts.
        if (Owner && IsPlayerName(Owner->Name())) PlaySoundAtOwner(*this, "Gun_Dry");
        return false;
    }
    --Charges;
    CoolDownLeft = CoolDown;
    return true;
}

void TDVEqptCharges::SaveToStrings(TStringList& list) const {
    TDVEquipment::SaveToStrings(list);
    list.SetValue("MaxCapacity", IntToStr(MaxCapacity));
    list.SetValue("Efficiency", SingleToStr(Efficiency));
    list.SetValue("CoolDown", SingleToStr(CoolDown));
}

void TDVEqptCharges::LoadFromStrings(const TStringList& list) {
    TDVEquipment::LoadFromStrings(list);
    MaxCapacity = ReadIntKey(list, "MaxCapacity", 1, 0, 1000000);
    Efficiency = ReadRealKey(list, "Efficiency", 0.1, 0, 1000000);
    CoolDown = ReadRealKey(list, "CoolDown", 0.5, 0, 3600);
    // The charges left are not saved, so loaded equipment starts full; this has to follow the
    // reading of MaxCapacity.
    Charges = MaxCapacity;
    CoolDownLeft = 0;
}

// --- TDVEqptDecoyLauncher ------------------------------------------------------------------

TDVEqptDecoyLauncher::~TDVEqptDecoyLauncher() {
    // The engine owns the flares and they may outlive the launcher; without this their destructor
    // would call DecoyGone on a dead object.
    for (TDVDecoy*& decoy : FDecoys)
        if (decoy) decoy->Launcher = nullptr;
}

void TDVEqptDecoyLauncher::Drop() {
    if (!Owner || !SpendCharge()) return;
    TDVAirplane& owner = *Owner;
    TDravexEngine* world = owner.World();
    PlaySoundAtOwner(*this, "Decoy_Drop");
    world->Scoreboard().AddTeamStat(owner.Team, 1, 2);

    // The oldest flare burns out when the ring is full: the flares alive stay bounded.
    if (TDVDecoy* oldest = FDecoys[FNextSlot]) {
        oldest->TimeLeft = 0;
        oldest->Terminated = true;
        DecoyGone(*oldest);
        // The flare has just left FDecoys, so the launcher's destructor could no longer clear this
        // pointer.
        oldest->Launcher = nullptr;
    }
    auto* decoy = new TDVDecoy(world); // owned by the engine
    decoy->Team = owner.Team;
    decoy->Direction = owner.Direction;
    decoy->Up = owner.Up;
    // A little slower than the airplane, thrown downwards and to either side.
    const auto r1 = static_cast<float>(Random());
    const auto r2 = static_cast<float>(Random());
    // With r1 = 0.5 and r2 = 0.75 the flare gets 2.5 downwards and 40 * 0.25 = 10 along the right
    // vector; r2 below 0.5 throws it to the left.
    decoy->SetVelocity(owner.Velocity() * 0.9f - owner.Up * (5 * r1) +
                       owner.RightVector() * (40 * (r2 - 0.5f)));
    const float radius = owner.CollisionVolume() ? owner.CollisionVolume()->Radius() : 0;
    decoy->Position = owner.Position - owner.Direction * radius;
    decoy->Position.w = 1;
    decoy->Flare = world->Effects().CreateFireSource(world->Scene().RootCube, false, 1);
    decoy->Flare->Position.DirectVector() = decoy->Position;
    decoy->TimeLeft = DecoyLifeTime;
    (new TControlerGravity())->SetControlled(decoy); // owned by the decoy
    decoy->Launcher = this;
    decoy->Slot = FNextSlot;
    FDecoys[FNextSlot] = decoy;
    // Slots are filled in turn, so the next one holds the oldest flare, or null if that has
    // already gone.
    FNextSlot = (FNextSlot + 1) % MaxDecoysAlive;
    ++FAlive;

    // The missiles chasing the owner may follow the decoy from their next step.
    for (TMobile* mobile : FIncoming) {
        // The cast holds because Notify admits only objects whose exact type is TDVMissile.
        auto* missile = static_cast<TDVMissile*>(mobile);
        if (missile->Target != &owner) continue;
        // A larger DecoyResistance makes the missile easier to lure: Efficiency 0.1 with 0.5 needs
        // a roll of at most 0.05, with 1 a roll of at most 0.1. Each drop rolls again.
        if (Random() <= Efficiency * missile->DecoyResistance) missile->Target = decoy;
    }
}

void TDVEqptDecoyLauncher::Notify(TMobile* other, unsigned char operation) {
    TDVEqptCharges::Notify(other, operation);
    if (!other) return;
    // A missile is listed once however often it reports, so it gets one roll per flare. It stays
    // listed after turning to a flare and leaves on opRemoved, before its pointer can go stale.
    if (operation == opTargeted && typeid(*other) == typeid(TDVMissile) &&
        std::find(FIncoming.begin(), FIncoming.end(), other) == FIncoming.end())
        FIncoming.push_back(other);
    else if (operation == opRemoved)
        std::erase(FIncoming, other);
}

void TDVEqptDecoyLauncher::DecoyGone(const TDVDecoy& decoy) {
    // Ignores a flare whose slot is already empty or reused, so FAlive drops once per flare.
    if (decoy.Slot >= MaxDecoysAlive || FDecoys[decoy.Slot] != &decoy) return;
    FDecoys[decoy.Slot] = nullptr;
    --FAlive;
}

void TDVEqptDecoyLauncher::SaveToStrings(TStringList& list) const {
    TDVEqptCharges::SaveToStrings(list);
    list.SetValue("DecoyLifeTime", SingleToStr(DecoyLifeTime));
}

void TDVEqptDecoyLauncher::LoadFromStrings(const TStringList& list) {
    TDVEqptCharges::LoadFromStrings(list);
    DecoyLifeTime = ReadRealKey(list, "DecoyLifeTime", 7, 0, 3600);
}

// --- TDVEqptDamageControl ------------------------------------------------------------------

void TDVEqptDamageControl::Use() {
    if (!Owner || !SpendCharge()) return;
    // Stops at zero: intensity 0.3 with Efficiency 0.5 gives 0. The charge is spent even when
    // nothing burns.
    Owner->FireIntensity = std::max(0.0f, Owner->FireIntensity - Efficiency);
    PlaySoundAtOwner(*this, "Extinguisher");
}

// --- TDVDecoy ------------------------------------------------------------------------------

TDVDecoy::TDVDecoy(TGameEngine* engine) : TMobile(engine) {
    // A flare keeps no reference to any other mobile: it need not hear who comes and goes.
    HearsMembership = false;
}

TDVDecoy::~TDVDecoy() {
    if (Launcher) Launcher->DecoyGone(*this);
    if (Flare) TGLBaseSceneObject::Free(Flare);
    Flare = nullptr;
}

void TDVDecoy::Progress(double dt) {
    TMobile::Progress(dt);
    if (Flare) {
        // Follows the base class's step, so the fire is drawn where the flare is now.
        Flare->Position.DirectVector() = TVector(Position.x, Position.y, Position.z, 1);
        Flare->TransformationChanged();
    }
    TimeLeft -= static_cast<float>(dt);
    if (TimeLeft <= 0) Terminated = true;
}

void TDVDecoy::Notify(TMobile* other, unsigned char operation) {
    TMobile::Notify(other, operation);
    if (operation == opCollision) Terminated = true;
}
