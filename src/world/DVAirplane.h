#pragma once
// The airplane of a match: the flight model plus its equipment, target, weapon groups,
// hull, visual and wing leader orders. Missiles derive from it too.

#include "flight/Airplane.h"

#include <memory>
#include <string>
#include <vector>

class TDravexEngine;
class TDVEquipment;
struct TDVRenderInfo;
class TGLDummyCube;
class TGLProxyObject;
class TGLSourcePFXEffect;
class TGLPerlinPFXManager;
class TGLPolygonPFXManager;
class TGLBSoundEmitter;
class TGLCanvas;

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
    // While the visual is built: one smoke source per engine (effects of the visual), the
    // airplane's smoke trail and exhaust flame managers, and the engine, fire and air-brake
    // wind sounds (behaviours of the visual).
    const std::vector<TGLSourcePFXEffect*>& SmokeSources() const { return FSmokeSources; }
    TGLPerlinPFXManager* SmokeTrailManager() const { return FSmokeTrailManager.get(); }
    TGLPolygonPFXManager* FlameManager() const { return FFlameManager.get(); }
    TGLBSoundEmitter* JetSound() const { return FJetSound; }
    TGLBSoundEmitter* FireSound() const { return FFireSound; }
    TGLBSoundEmitter* WindSound() const { return FWindSound; }
    // The fire and smoke source on the visual while burning, or none.
    TGLDummyCube* FireSource() const { return FFireSource; }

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

    // Flight model, fire, hull check, air-brake wind, equipment, then the visual's placement,
    // engine sound, smoke and flames.
    void Progress(double dt) override;
    // The wingman call, the kill score, the destroy actions; an exact TDVAirplane explodes and
    // leaves a falling wreck "<Name>-Agonizing". Then the airplane is freed.
    void Terminate() override;
    // A hit of damage points from attackerTeam at hitPoint (world): heavy hits (probability
    // 2 x damage / Hull) set the airplane on fire on the side that was hit. Destruction
    // follows in the next step once Hull is below 0.
    void TakeDamage(const TVector& hitPoint, int attackerTeam, float damage);
    // The world's explosion at Position.
    void Explode(int size, int debris);
    // The engine noise's volume (0..1), now and for the rest of the flight.
    void SetJetVolume(float volume);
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
    // Every equipment's Prepare (the world's PreparePanelPictures, after the steps).
    void PrepareImages();
    // Every equipment's HUD, in array order, disabled ones too; the viewer camera calls it for
    // the airplane the player looks from.
    void RenderHUD(const TDVRenderInfo& renderInfo);
    // The cockpit's weapon panel on canvas: the airplane's top view (ModelImage 256, made
    // beforehand by PrepareImages) as a square of side 2 x size centred on (x, y), and over it
    // every weapon at its station, group by group, red for the current group and white for the
    // others: a gun as a tick, a missile still on its pylon as its own top view. Without the
    // top view nothing is drawn but the end of the primitive.
    void RenderWeaponPanel(const TDVRenderInfo& renderInfo, TGLCanvas& canvas, float x, float y,
                           float size) const;
    // Every equipment's Replenish or Deplete (the mission actions "replenish" and "deplete").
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
    // A freshly launched missile's dense trail: the first life colour of the smoke trail turns
    // opaque and every smoke source bursts 10 particles dated 0.3 s back from a tenth of a
    // second of flight ahead. Nothing without smoke sources.
    void StartTrail();
    // Copies Position, Direction and Up to the cube.
    void SyncVisual(TGLDummyCube& cube) const;

    // "DenseSmoke", "Model", "Equipment0".. then the flight model's keys.
    void SaveToStrings(TStringList& list) const override;
    // The flight model's keys, "Model", "DenseSmoke", "Equipment0".., "HullResistance".
    void LoadFromStrings(const TStringList& list) override;

private:
    // Step 6 of Progress: placement, engine sound, smoke and flames of the built visual.
    void ProgressEffects();

    TDravexEngine* FWorld;
    TGLDummyCube* FVisual = nullptr;
    TGLProxyObject* FModelProxy = nullptr;
    bool FVisualBuilt = false;
    std::vector<TGLSourcePFXEffect*> FSmokeSources;
    std::unique_ptr<TGLPerlinPFXManager> FSmokeTrailManager;
    std::unique_ptr<TGLPolygonPFXManager> FFlameManager;
    TGLBSoundEmitter* FJetSound = nullptr;
    TGLBSoundEmitter* FFireSound = nullptr;
    TGLBSoundEmitter* FWindSound = nullptr;
    TGLDummyCube* FFireSource = nullptr;
};
