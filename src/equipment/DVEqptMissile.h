#pragma once
// Missile launchers. A launcher shows one missile on its pylon (its Model) and, when fired,
// turns it into a flying TDVMissile read from the type file AmmoType, flown by a new controller
// of the class "Controler" with the keys "ControlerParams". The pylon stays empty until
// Replenish. The guided launcher adds the lock-on: it fires only once the owner's target has
// stayed in a cone ahead of the nose, within 1.5 x MaxRange, for LockDelay seconds.

#include "core/Controler.h"
#include "equipment/DVEqptWeapon.h"

class TDVMissile;
class TGLBSoundEmitter;

class TDVEqptMissile : public TDVEqptWeapon {
public:
    // "Controler": the registered controller class that flies each missile.
    std::string ControlerClass;
    // "ControlerParams": comma text of the keys given to each new controller.
    std::string ControlerParams;

    // The ammunition, and a missile on the pylon: an empty pylon (after a launch, until
    // Replenish) does not fire, so the airplane's Fire moves on to the next launcher, and a
    // launcher whose pylons are all empty clicks as an empty weapon does.
    bool HasShot(bool primary) const override;
    // The missile leaves the pylon and Ammo := 0.
    void Deplete() override;
    // The missile while it shows on the pylon (its model is there), nothing once launched.
    TDVPanelStation PanelStation() const override;
    void Launch(bool primary) override;
    // The launch: the team's missile counter, "Blast_Small", a missile read from AmmoType at
    // the pylon with the owner's attitude and velocity plus InitialVelocity, throttle 2, its
    // visual and trail, its controller; the pylon is emptied. Returns the missile (owned by the
    // engine), or none when the pylon is empty.
    virtual TDVMissile* LaunchMissile();

    void SaveToStrings(TStringList& list) const override;
    // The weapon's keys, "Controler" (EAssertionFailed "Unknown Controler NAME" when unknown or
    // missing) and "ControlerParams". The type file AmmoType is read and checked now, so that a
    // missing file or a bad missile type fails when the mission loads, naming the file.
    void LoadFromStrings(const TStringList& list) override;

protected:
    const TControlerFactory* FFactory = nullptr;
};

class TDVEqptGuidedMissile : public TDVEqptMissile {
public:
    float LockDelay = 3;     // "LockDelay": seconds the target must stay in the cone
    float LockAngle = 0.25f; // "LockAngle": half-angle of the cone, radians
    float LockTimer = 3;     // seconds still needed to lock
    // The target the timer runs for (not owned; cleared when it leaves the world).
    TMobile* LockTarget = nullptr;
    bool Locked = false;     // locked on: the launcher may fire
    bool InLockCone = false; // the target is in the cone and in range in this step
    // The locking tone "Buzz_Loop" on the player's airplane (a behaviour of its visual), or none.
    TGLBSoundEmitter* BuzzSound() const { return FBuzzSound; }

    // The cool-down, then the lock: searching without a selected launcher, a shot (HasShot) and
    // a target in the cone; locking while the timer runs (restarted when the target changes);
    // locked when it has run out ("Missile_Lock" once for the player).
    void Progress(double dt) override;
    // The pylon's model, and the locking tone when it is the player's airplane.
    void BuildVisual() override;
    void ReleaseVisual() override;
    // The lock circle, and the diamond around a target in the cone (red once locked).
    void RenderHUD(const TDVRenderInfo& renderInfo) override;
    // Straight at the target, which the missile will chase itself.
    TDVWeaponAim AimFor(const TMobile& target, int leadIterations) const override;
    TDVFiringRule FiringRule() const override { return TDVFiringRule::frGuided; }
    // A lock, and the launcher's rule.
    bool CanFirePrimary() const override;
    bool CanFireAlternate() const override;
    // The launch; the missile and its tracker get the owner's target, which is warned
    // (Notify with operation 3 and the missile).
    TDVMissile* LaunchMissile() override;
    // Forgets the lock target when it leaves the world.
    void Notify(TMobile* other, unsigned char operation) override;

    void SaveToStrings(TStringList& list) const override;
    // The launcher's keys, "LockDelay" (default 3) and "LockAngle" (default 0.25); LockTimer :=
    // LockDelay. The controller class must fly missiles as a TDVControlerMissileTracker.
    void LoadFromStrings(const TStringList& list) override;

private:
    TGLBSoundEmitter* FBuzzSound = nullptr;
};
