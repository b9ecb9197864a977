#pragma once
// The machine gun and its rounds. One trigger pull fires a salvo of rounds; every round is a
// small gravity-driven mobile that damages the first airplane (or missile) of another team it
// touches. A gun draws its live rounds as one points object and, for the player, an aiming
// reticle at the point where its rounds meet the owner's target.

#include "core/Mobile.h"
#include "equipment/DVEqptWeapon.h"

#include <vector>

class TDVMobileAmmo;
class TGLPoints;

class TDVEqptGun : public TDVEqptWeapon {
public:
    // Unlinks the rounds still flying.
    ~TDVEqptGun() override;

    float TimeToLive = 5;       // "TimeToLive": seconds a round lives
    int32_t RoundsInFlight = 0; // rounds of this gun that still exist
    // Round slots in launch order (dead rounds leave a null slot); emptied when no round is
    // alive, and compacted when more than half of more than 64 slots are dead. The rounds
    // belong to the engine.
    std::vector<TDVMobileAmmo*> RoundList;
    float SalvoTimer = 0;       // seconds until the next round of the salvo
    int32_t SalvoShotsLeft = 0; // rounds of the salvo still to come
    float SalvoInterval = 0;    // interval of the current salvo, seconds
    // "TargetingAssist": the reticle is drawn when it is 0 or more (-1 by default: none).
    int32_t TargetingAssist = -1;
    int32_t PrimaryDamage = 5;           // "PrimaryDamage": hull points of a primary round
    int32_t PrimarySalvoCount = 1;       // "PrimarySalvoCount": rounds per primary shot
    float PrimarySalvoInterval = 0.1f;   // "PrimarySalvoInterval": seconds between them
    int32_t AlternateDamage = 5;         // "AlternateDamage" (the primary one by default)
    int32_t AlternateSalvoCount = 1;     // "AlternateSalvoCount" (the primary one by default)
    float AlternateSalvoInterval = 0.1f; // "AlternateSalvoInterval" (the primary one by default)

    // The points object drawing the rounds (a child of the world's RootCube, which owns it),
    // while the visual is built; none otherwise.
    TGLPoints* RoundPoints() const { return FRoundPoints; }

    // The cool-down; one round of the running salvo when its interval has passed (at most one
    // per step, always as an alternate round); the round points follow their rounds.
    void Progress(double dt) override;
    // The model, then the round points under the world's RootCube and an empty slot list.
    void BuildVisual() override;
    // The model and the round points go; flying rounds lose their link to the gun.
    void ReleaseVisual() override;
    // A ready gun plays "MGun_Short", starts a salvo of PrimarySalvoCount rounds and adds the
    // consumption to the team's rounds; then the weapon rule (which launches the first round).
    void FirePrimary() override;
    // The same with "MGun_Long" and the alternate settings.
    void FireAlternate() override;
    TDVPanelStation PanelStation() const override { return TDVPanelStation::psGun; }
    // The reticle, when the gun is selected and TargetingAssist >= 0.
    void RenderHUD(const TDVRenderInfo& renderInfo) override;
    // One round from the gun's place with the owner's velocity plus InitialVelocity, carrying
    // PrimaryDamage (primary) or AlternateDamage. Needs the owner's visual and the gun's.
    void Launch(bool primary) override;

    // Where to aim (point, world) so that a round meets the owner's target: its position
    // after the intercept time (iterations 1 or 2), raised by the round's drop under gravity.
    // Returns the intercept time as a fraction of TimeToLive. Without a target: the point
    // TimeToLive x InitialVelocity.z ahead of the owner, and 0.
    float AimPoint(TVector& point, int iterations) const;
    // The lead point for the target (as AimPoint), moving with nothing: it leads already.
    TDVWeaponAim AimFor(const TMobile& target, int leadIterations) const override;
    TDVFiringRule FiringRule() const override { return TDVFiringRule::frRounds; }

    // The round of a slot died: its slot empties and its point turns invisible.
    void RoundDied(const TDVMobileAmmo& round);

    void SaveToStrings(TStringList& list) const override;
    void LoadFromStrings(const TStringList& list) override;

private:
    // The lead computation: the target's position after the rounds' flight time (iterations
    // refinements), raised by their drop; returns that time.
    float LeadPoint(const TMobile& target, int iterations, TVector& point) const;
    void StartSalvo(int32_t count, float interval, int32_t consumption, const char* sound);
    void UpdateRoundPoints();
    void CompactRounds();
    void UnlinkRounds();

    TGLPoints* FRoundPoints = nullptr;
    bool FVisualBuilt = false;
};

// One gun round: falls at 10 units per second squared (its controller), collides as "Ammo"
// (size 3, 3, 3), expires after the gun's TimeToLive.
class TDVMobileAmmo : public TMobile {
public:
    explicit TDVMobileAmmo(TGameEngine* engine);
    // Tells its gun, if still linked.
    ~TDVMobileAmmo() override;

    float TimeLeft = 0;        // seconds before it expires
    int32_t Slot = 0;          // index in the gun's RoundList and points
    TDVEqptGun* Gun = nullptr; // not owned; none once the gun released its visual
    int32_t Damage = 0;        // hull points it takes from the airplane it hits

    // Moves; frees itself at once when its time has run out (below 0).
    void Progress(double dt) override;
    // Ground: dust, and the round ends. An airplane or missile of another team: its
    // TakeDamage and the hit's smoke and fire, and the round ends. Anything else: nothing.
    // A round that has ended hits nothing more.
    void Notify(TMobile* other, unsigned char operation) override;
};

// Whether the mobile is a round of a gun that the airplane carries.
bool IsRoundOf(const TMobile* mobile, const TDVAirplane* airplane);
