#pragma once
// Mobiles: objects that move in a TGameEngine, with their collision spheres.

#include "core/GameEngineObject.h"

#include <cstdint>

class TGameEngine;
class TControler;
class TMobile;

// The collision types of a volume, by their names in files.
enum TCollisionType : uint8_t { ctStatic = 0, ctMobile = 1, ctAmmo = 2, ctImmaterial = 3 };
// "Static", "Mobile", "Ammo", "Immaterial".
const char* CollisionTypeName(TCollisionType type);

// The collision sphere of a mobile. Creating one installs it as its owner's CollisionVolume
// (freeing the one the owner had); the owner frees it; freeing it clears the owner's link.
class TCollisionVolume : public TGameEngineObject {
public:
    explicit TCollisionVolume(TMobile* owner);
    ~TCollisionVolume() override;

    TMobile* Owner() const { return FOwner; }
    TCollisionType CollisionType = ctStatic;
    // Sets Size and Radius (the largest component; only Radius is used by the tests).
    void SetSize(const TVector& size);
    const TVector& Size() const { return FSize; }
    float Radius() const { return FRadius; }

    // Only "Size" and "Type": a volume has no name and no disabled flag.
    void SaveToStrings(TStringList& list) const override;
    void LoadFromStrings(const TStringList& list) override;

private:
    friend class TMobile;
    TMobile* FOwner;
    TVector FSize{1, 1, 1, 0};
    float FRadius = 1;
};

// A moving object known to an engine. The engine owns its attached mobiles (its Clear and
// destructor free them); freeing a mobile (delete, or Terminate) detaches it from its engine.
class TMobile : public TGameEngine3DObject {
public:
    // A new mobile, attached at once to the engine when one is given.
    explicit TMobile(TGameEngine* engine);
    // Frees the collision volume, then the controller, then detaches from the engine.
    ~TMobile() override;
    // Detaches the mobile from its engine while it is still whole (so that the removal
    // announcement sees its real class), then frees it. The way to free a mobile.
    static void Free(TMobile* mobile);

    TGameEngine* GameEngine() const { return FGameEngine; }
    // The owned controller, or none.
    TControler* Controler() const { return FControler; }
    // The owned collision volume, or none (a mobile without one never collides).
    TCollisionVolume* CollisionVolume() const { return FCollisionVolume; }

    const TVector& Velocity() const { return FVelocity; }
    float Speed() const { return FSpeed; }
    // Velocity := v with w = 0; Speed := |v|.
    void SetVelocity(const TVector& v);
    // Direction := Velocity normalised; Up := ((Velocity x Z) x Direction) normalised; straight up
    // or down, Velocity x (-1,0,0) stands for Velocity x Z, so Up is never zero.
    void AlignToVelocity();

    int32_t Team = 0;
    // The engine calls Terminate in its next terminations phase.
    bool Terminated = false;
    // False: the engine does not announce other mobiles' insertions and removals (operations
    // 0 and 1) to this one, nor to its controller. For short-lived mobiles that keep no
    // references (rounds): a burst of fire would otherwise announce every round to every round.
    bool HearsMembership = true;

    // Renames, keeping the engine's name index in step.
    void SetName(const std::string& name) override;
    // Position += Velocity * (dt * the engine's GameSpeed; 1 when detached).
    void Progress(double dt) override;
    // Frees the mobile. Overrides leave a wreck, an explosion or a score.
    virtual void Terminate();
    // Passes the notification to the controller, if any. Classes react to collisions (operation
    // 2, no other party for the ground), removals (1), insertions (0) and launched weapons (3).
    virtual void Notify(TMobile* other, unsigned char operation);

    void SaveToStrings(TStringList& list) const override;
    void LoadFromStrings(const TStringList& list) override;

protected:
    TVector FVelocity;
    float FSpeed = 0;

private:
    friend class TGameEngine;
    friend class TControler;
    friend class TCollisionVolume;
    TGameEngine* FGameEngine = nullptr;
    TControler* FControler = nullptr;
    TCollisionVolume* FCollisionVolume = nullptr;
};
