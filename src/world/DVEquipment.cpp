#include "world/DVEquipment.h"

#include "engine/base/Errors.h"
#include "engine/scene/Proxy.h"
#include "engine/scene/SceneObject.h"
#include "world/DVAirplane.h"
#include "world/DravexEngine.h"
#include "world/MissionLimits.h"

#include <typeindex>
#include <vector>

namespace {

struct TEquipmentClass {
    std::string Name;
    std::type_index Type;
    TDVEquipmentFactory Factory;
};

std::vector<TEquipmentClass>& Registry() {
    static std::vector<TEquipmentClass> registry{
        {"TDVEquipment", typeid(TDVEquipment), [] { return std::make_unique<TDVEquipment>(); }}};
    return registry;
}

} // namespace

void RegisterEquipmentClass(const std::string& className, const std::type_info& type,
                            TDVEquipmentFactory factory) {
    for (auto& entry : Registry())
        if (SameText(entry.Name, className)) {
            entry = TEquipmentClass{className, type, std::move(factory)};
            return;
        }
    Registry().push_back(TEquipmentClass{className, type, std::move(factory)});
}

const TDVEquipmentFactory* FindEquipmentClass(const std::string& className) {
    for (const auto& entry : Registry())
        if (SameText(entry.Name, className)) return &entry.Factory;
    return nullptr;
}

std::string EquipmentClassName(const TDVEquipment& equipment) {
    const std::type_index type(typeid(equipment));
    for (const auto& entry : Registry())
        if (entry.Type == type) return entry.Name;
    return "TDVEquipment";
}

// --- TDVEquipment --------------------------------------------------------------------

TDVEquipment::TDVEquipment() = default;

TDVEquipment::~TDVEquipment() {
    // The proxy belongs to the owner's visual, which may already be gone with its scene.
    ModelProxy = nullptr;
}

void TDVEquipment::BuildVisual() {
    Assert(ModelProxy == nullptr, "Equipment visual already built");
    Assert(Owner != nullptr, "Equipment without owner");
    Assert(Owner->Visual() != nullptr, "Equipment owner without visual");
    if (Model.empty()) return;
    TGLBaseSceneObject* visual = Owner->Visual();
    ModelProxy = visual->AddChild(Owner->World()->CreateModelProxy(Model));
    ModelProxy->Position.SetPoint(Position.x, Position.y, Position.z);
    ModelProxy->Direction.SetVector(0, 0, 1);
    ModelProxy->Up.SetVector(0, 1, 0);
}

void TDVEquipment::ReleaseVisual() {
    if (!ModelProxy) return;
    TGLBaseSceneObject::Free(ModelProxy);
    ModelProxy = nullptr;
}

void TDVEquipment::Notify(TMobile*, unsigned char) {}

void TDVEquipment::Replenish() {
    if (!ModelProxy && !Model.empty() && Owner && Owner->Visual()) BuildVisual();
}

bool TDVEquipment::IsSelected() const {
    return Owner && Owner->CurrentWeaponGroup == Group;
}

void TDVEquipment::SaveToStrings(TStringList& list) const {
    TGameEngine3DObject::SaveToStrings(list);
    list.SetValue("Model", Model);
    list.SetValue("Group", Group);
}

void TDVEquipment::LoadFromStrings(const TStringList& list) {
    TGameEngine3DObject::LoadFromStrings(list);
    Model = list.Value("Model");
    Group = list.Value("Group");
}

// --- TDVEqptWeapon -----------------------------------------------------------------

namespace {

constexpr int32_t MaxAmmo = 1000000;
constexpr float MaxCoolDown = 86400;

// A strict range key in single precision: its name is in the error.
float StrictRange(const TStringList& list, const char* key) {
    try {
        return StrToSingle(list.Value(key));
    } catch (const EConvertError& e) {
        throw EConvertError(std::string("\"") + key + "\": " + e.what());
    }
}

} // namespace

void TDVEqptWeapon::Progress(double dt) {
    CoolDownLeft -= static_cast<float>(dt);
}

bool TDVEqptWeapon::CanFirePrimary() const {
    return CoolDownLeft <= 0 && Ammo >= PrimaryConsumption;
}

bool TDVEqptWeapon::CanFireAlternate() const {
    return CoolDownLeft <= 0 && Ammo >= AlternateConsumption;
}

void TDVEqptWeapon::Fire(bool primary) {
    const int32_t consumption = primary ? PrimaryConsumption : AlternateConsumption;
    if (primary ? CanFirePrimary() : CanFireAlternate()) {
        Ammo -= consumption;
        CoolDownLeft = primary ? PrimaryCoolDown : AlternateCoolDown;
        Launch(primary);
    } else if (Ammo < consumption && CoolDownLeft < 0) {
        // An empty weapon clicks at most every half second while the trigger is held.
        if (Owner) Owner->World()->PlaySoundAt(Owner->Name(), "Gun_Dry");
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
    InitialVelocity = ReadVectorKey(list, "InitialVelocity", MaxCoordinate);
    // Ammunition is counted down by the consumption: both stay far from the 32-bit ends.
    AmmoMaxCapacity = ReadIntKey(list, "AmmoMaxCapacity", 1, 0, MaxAmmo);
    PrimaryConsumption = ReadIntKey(list, "PrimaryConsumption", 1, 0, MaxAmmo);
    AlternateConsumption = ReadIntKey(list, "AlternateConsumption", PrimaryConsumption, 0, MaxAmmo);
    PrimaryCoolDown = ReadRealKey(list, "PrimaryCoolDown", 0, -MaxCoolDown, MaxCoolDown);
    AlternateCoolDown = ReadRealKey(list, "AlternateCoolDown", PrimaryCoolDown, -MaxCoolDown, MaxCoolDown);
    ReloadCoolDown = ReadRealKey(list, "ReloadCoolDown", 0, -MaxCoolDown, MaxCoolDown);
    MaxRange = StrictRange(list, "MaxRange");
    OptimalRange = StrictRange(list, "OptimalRange");
    VoiceNotification = list.Value("VoiceNotification");
    Ammo = AmmoMaxCapacity;
    CoolDownLeft = 0;
}
