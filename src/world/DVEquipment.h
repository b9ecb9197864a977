#pragma once
// Equipment: what an airplane carries, placed in the airplane's frame (x to the left, y up,
// z forward). TDVEquipment is the base the airplane holds and the registry of equipment
// classes by name; the concrete classes (weapons, decoys, damage control, instruments) live
// above the world and answer the airplane through the virtual operations declared here.

#include "core/GameEngineObject.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>

class TDVAirplane;
class TGLCamera;
class TGLCanvas;
class TGLProxyObject;

// What a HUD is drawn over: the render buffer's size in pixels and the camera of the view.
struct TDVRenderInfo {
    int BufferWidth = 0;
    int BufferHeight = 0;
    const TGLCamera* Camera = nullptr; // not owned; none: nothing can be projected
    // A world point in buffer pixels, x to the right and y upwards from the bottom (the centre
    // of the buffer without a camera).
    TVector Project(const TVector& point) const;
};

// What the airplane's weapon panel draws at an equipment's station: a gun's tick, the missile
// still on its pylon, or nothing.
enum class TDVPanelStation { psNone, psGun, psMissile };

// How a computer pilot fires a weapon once it points at the weapon's aim point.
enum class TDVFiringRule : uint8_t {
    frNever,  // never fired by a pilot (an unguided launcher: it only sets the range and the aim)
    frRounds, // rounds: pull the trigger while the nose is in the target's disc
    frGuided, // a guided missile: launch when well aligned, after the pilot's pause between missiles
};

// Where a computer pilot points its nose for a weapon: the point and the velocity at which it
// moves (the tracker leads a moving point by its velocity; a lead point already leads).
struct TDVWeaponAim {
    TVector Point{0, 0, 0, 1};
    TVector Velocity{0, 0, 0, 0};
};
// The target itself, moving with its velocity.
TDVWeaponAim AimAtTarget(const TMobile& target);

class TDVEquipment : public TGameEngine3DObject {
public:
    TDVEquipment();
    ~TDVEquipment() override;

    TDVAirplane* Owner = nullptr; // the carrier, set by AddEquipment
    // The model instance, a child of the owner's visual (which owns it), or none.
    TGLProxyObject* ModelProxy = nullptr;
    std::string Model; // "Model": model file, empty when not shown
    std::string Group; // "Group": the weapon group

    // Creates the model instance under the owner's visual (assertion errors without owner or
    // visual, or with an instance already there).
    virtual void BuildVisual();
    // Frees the model instance.
    virtual void ReleaseVisual();
    virtual void FirePrimary() {}
    virtual void FireAlternate() {}
    // Weapons (the gun and the missile launchers) answer true: only they make weapon groups
    // and are fired by the airplane's Fire.
    virtual bool IsWeapon() const { return false; }
    // Whether a primary or alternate shot would fire now (weapons only; false here).
    virtual bool CanFirePrimary() const { return false; }
    virtual bool CanFireAlternate() const { return false; }
    // Rounds or missiles left (weapons only; 0 here). The airplane's GroupAmmo adds them up.
    virtual int32_t WeaponAmmo() const { return 0; }
    // How the weapon panel shows this equipment (nothing here).
    virtual TDVPanelStation PanelStation() const { return TDVPanelStation::psNone; }

    // What a computer pilot asks of a weapon (weapons only; nothing to fire here).
    // Whether it holds what a primary shot needs, so that it fires once its cool-down (and a
    // launcher's lock) allow.
    virtual bool Armed() const { return false; }
    // "MaxRange", the longest useful range, and "OptimalRange", the preferred distance.
    virtual float WeaponMaxRange() const { return 0; }
    virtual float WeaponOptimalRange() const { return 0; }
    // Where to point at the target, with leadIterations refinements of a lead point: here the
    // target itself, moving with its velocity.
    virtual TDVWeaponAim AimFor(const TMobile& target, int leadIterations) const;
    virtual TDVFiringRule FiringRule() const { return TDVFiringRule::frNever; }
    // What the pilot says on the radio when it fires this weapon; empty for nothing.
    virtual const std::string& LaunchCall() const;
    // Every notification the owner receives.
    virtual void Notify(TMobile* other, unsigned char operation);
    // After the world's steps, before a render (the pictures the HUD shows); never in a step.
    virtual void Prepare() {}
    // Every frame for the airplane the player looks from, disabled equipment too.
    virtual void RenderHUD(const TDVRenderInfo& renderInfo) { (void)renderInfo; }
    // Refills (the mission action "replenish"): weapons their ammunition, decoy launchers and
    // damage control their charges, and every equipment its missing model (a launched missile's
    // pylon). Public for mission scripting.
    virtual void Replenish();
    // Empties (the mission action "deplete"): weapons lose their ammunition and missiles leave
    // their pylons; decoys and damage control keep their charges.
    virtual void Deplete() {}
    // The owner's DropDecoy and FireControl commands; decoy launchers drop, damage control
    // is used, other equipment ignores them.
    virtual void DropDecoy() {}
    virtual void UseDamageControl() {}
    // Whether the owner's current weapon group is this equipment's Group.
    bool IsSelected() const;
    // A new 2D canvas whose logical size is the render buffer's size in pixels; the caller
    // owns it.
    static std::unique_ptr<TGLCanvas> CreateCanvas(const TDVRenderInfo& renderInfo);

    // "Model" and "Group" after the 3D object keys.
    void SaveToStrings(TStringList& list) const override;
    void LoadFromStrings(const TStringList& list) override;
};

// A factory of one equipment class.
using TDVEquipmentFactory = std::function<std::unique_ptr<TDVEquipment>()>;
// Registers an equipment class under its class name (looked up ignoring letter case);
// type is the class's typeid, which gives an instance its name back.
void RegisterEquipmentClass(const std::string& className, const std::type_info& type,
                            TDVEquipmentFactory factory);
template <class T> void RegisterEquipmentClass(const std::string& className) {
    RegisterEquipmentClass(className, typeid(T), [] { return std::unique_ptr<TDVEquipment>(new T()); });
}
// The factory of the named class, or none.
const TDVEquipmentFactory* FindEquipmentClass(const std::string& className);
// The registered name of the equipment's class ("TDVEquipment" for the base), for reports
// and for writing "Type".
std::string EquipmentClassName(const TDVEquipment& equipment);
