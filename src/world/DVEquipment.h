#pragma once
// Equipment: what an airplane carries, placed in the airplane's frame (x to the left, y up,
// z forward). TDVEquipment is the base and the registry of equipment classes by name;
// TDVEqptWeapon adds ammunition, cool-downs and the firing rule shared by all weapons.

#include "core/GameEngineObject.h"

#include <functional>
#include <memory>
#include <string>
#include <typeinfo>

class TDVAirplane;
class TGLProxyObject;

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
    // Every notification the owner receives.
    virtual void Notify(TMobile* other, unsigned char operation);
    // At the end of every world step.
    virtual void Prepare() {}
    // Rebuilds a missing model instance.
    virtual void Replenish();
    virtual void Deplete() {}
    // The owner's DropDecoy and FireControl commands; decoy launchers drop, damage control
    // is used, other equipment ignores them.
    virtual void DropDecoy() {}
    virtual void UseDamageControl() {}
    // Whether the owner's current weapon group is this equipment's Group.
    bool IsSelected() const;

    // "Model" and "Group" after the 3D object keys.
    void SaveToStrings(TStringList& list) const override;
    void LoadFromStrings(const TStringList& list) override;
};

class TDVEqptWeapon : public TDVEquipment {
public:
    std::string AmmoType;
    int32_t AmmoMaxCapacity = 1;
    int32_t Ammo = 0;
    int32_t PrimaryConsumption = 1;
    int32_t AlternateConsumption = 1;
    float PrimaryCoolDown = 0;   // seconds
    float AlternateCoolDown = 0; // seconds
    float ReloadCoolDown = 0;
    float MaxRange = 0;
    float OptimalRange = 0;
    TVector InitialVelocity; // airplane frame, w = 0
    float CoolDownLeft = 0;  // seconds; runs below 0 without limit
    std::string VoiceNotification;

    // CoolDownLeft -= dt.
    void Progress(double dt) override;
    void FirePrimary() override;
    void FireAlternate() override;
    void Replenish() override;
    void Deplete() override;
    // Creates the projectile; the gun and the launchers implement it.
    virtual void Launch(bool primary) { (void)primary; }
    virtual bool CanFirePrimary() const;
    virtual bool CanFireAlternate() const;

    void SaveToStrings(TStringList& list) const override;
    // "MaxRange" and "OptimalRange" are strict (EConvertError); Ammo := AmmoMaxCapacity.
    void LoadFromStrings(const TStringList& list) override;

private:
    void Fire(bool primary);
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
