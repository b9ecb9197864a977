#pragma once
// The airplane of a match: the flight model plus its equipment, target, weapon groups,
// hull, visual and wing leader orders. Missiles derive from it too.

#include "flight/Airplane.h"

#include <memory>
#include <string>
#include <vector>

class TDravexEngine;
class TDVEquipment;
class TGLDummyCube;
class TGLProxyObject;

using TDVEquipments = std::vector<std::unique_ptr<TDVEquipment>>;

class TDVAirplane : public TAirplane {
public:
    // A new airplane in the world; EAssertionFailed when engine is not a TDravexEngine.
    explicit TDVAirplane(TGameEngine* engine);
    // Releases the visual, frees the equipment and the visual cube.
    ~TDVAirplane() override;

    TDravexEngine* World() const { return FWorld; }
    // The scene node of the airplane (owned through the scene tree), or none.
    TGLDummyCube* Visual() const { return FVisual; }
    // The body model instance under the visual, or none.
    TGLProxyObject* ModelProxy() const { return FModelProxy; }

    bool DenseSmoke = false;
    int32_t HullResistance = 1; // full hull points
    float Hull = 1;             // hull points left; destroyed below 0
    float FireIntensity = 0;    // hull points lost per second while burning
    std::string Model;          // body model file
    TDVEquipments Equipments;
    std::vector<std::string> WeaponGroups; // sorted ignoring case, no duplicates
    std::string CurrentWeaponGroup;
    std::string Leader;        // the name of the airplane this one is a wingman of
    TMobile* Target = nullptr; // not owned; cleared when the target leaves the world
    int32_t KillScore = 0;     // points at stake when destroyed
    int32_t LastHitTeam = -1;  // team of the last hit, -1 before the first
    bool AirBrakeActive = false;
    TStringList DestroyActions;

    // Flight model, hull check, equipment, then the visual's placement.
    void Progress(double dt) override;
    // Scores the kill and frees the airplane.
    void Terminate() override;
    // Equipment hears everything; the target is forgotten when it leaves; the ground kills.
    void Notify(TMobile* other, unsigned char operation) override;

    // --- Commands of the pilots ---
    virtual void Fire(bool primary);
    virtual void CycleTargets(bool next);
    virtual void TargetNearestEnemy();
    virtual void TargetAimed();
    virtual void CycleWeapons(bool next);
    virtual void DropDecoy();
    virtual void FireControl();
    virtual void AirBrake();
    // 0 form up, 1 attack, 2 protect: said and posted for the player, handed to wingmen.
    virtual void WingLeaderOrder(int order);

    // --- Equipment ---
    // Creates an equipment of the registered class and appends it; EAssertionFailed
    // "Unknown equipment class NAME".
    TDVEquipment* AddEquipment(const std::string& className);
    int EquipmentCount() const { return static_cast<int>(Equipments.size()); }
    // Rebuilds WeaponGroups from the weapons and selects the first group.
    void UpdateWeaponGroups();
    // The ammunition of the weapons of a group (case-sensitive).
    int GroupAmmo(const std::string& group) const;
    void PrepareImages();
    void Replenish();
    void Deplete();
    // Hull := HullResistance, FireIntensity := 0.
    void Repair();

    // --- Visual ---
    // Releases the current visual, then takes the cube (owned through its scene parent;
    // none: no visual) and builds the body model on it.
    void SetVisual(TGLDummyCube* cube);
    void BuildVisual();
    void ReleaseVisual();
    // Copies Position, Direction and Up to the cube.
    void SyncVisual(TGLDummyCube& cube) const;

    // "DenseSmoke", "Model", "Equipment0".. then the flight model's keys.
    void SaveToStrings(TStringList& list) const override;
    // The flight model's keys, "Model", "DenseSmoke", "Equipment0".., "HullResistance".
    void LoadFromStrings(const TStringList& list) override;

private:
    TDravexEngine* FWorld;
    TGLDummyCube* FVisual = nullptr;
    TGLProxyObject* FModelProxy = nullptr;
    bool FVisualBuilt = false;
};
