#include "world/DVAirplane.h"

#include "core/Controler.h"
#include "core/Random.h"
#include "engine/Errors.h"
#include "engine/Proxy.h"
#include "engine/SceneObject.h"
#include "world/ControlerHooks.h"
#include "world/DVEquipment.h"
#include "world/DravexEngine.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

namespace {

TDravexEngine* WorldOf(TGameEngine* engine) {
    auto* world = dynamic_cast<TDravexEngine*>(engine);
    Assert(world != nullptr, "Invalid class typecast");
    return world;
}

bool IsExactAirplane(const TMobile* mobile) {
    return typeid(*mobile) == typeid(TDVAirplane);
}

} // namespace

TDVAirplane::TDVAirplane(TGameEngine* engine) : TAirplane(engine), FWorld(WorldOf(engine)) {}

TDVAirplane::~TDVAirplane() {
    SetVisual(nullptr);
    Equipments.clear();
}

// --- Step ---------------------------------------------------------------------------

void TDVAirplane::Progress(double dt) {
    TAirplane::Progress(dt);
    if (FireIntensity > 0) {
        Hull -= FireIntensity * static_cast<float>(dt);
        // The fire drifts at random and may die out by itself.
        FireIntensity += static_cast<float>((Random() - 0.5) * dt * 10);
    }
    if (Hull < 0) Terminated = true;
    AirBrakeActive = false;
    for (auto& equipment : Equipments)
        if (!equipment->Disabled()) equipment->Progress(dt);
    if (FVisual) SyncVisual(*FVisual);
}

void TDVAirplane::Terminate() {
    if (Leader == "Player") FWorld->Say("GameMenu", "Wingman destroyed");
    if (LastHitTeam >= 0)
        FWorld->AddScore(LastHitTeam, KillScore);
    else
        FWorld->AddScore(Team, -KillScore);
    FWorld->RecordKill(*this);
    TMobile::Terminate();
}

void TDVAirplane::Notify(TMobile* other, unsigned char operation) {
    TMobile::Notify(other, operation);
    for (auto& equipment : Equipments) equipment->Notify(other, operation);
    if (operation == opRemoved && other != nullptr && other == Target) Target = nullptr;
    if (operation == opCollision && other == nullptr) Terminated = true;
}

// --- Commands -----------------------------------------------------------------------

void TDVAirplane::Fire(bool primary) {
    // The first ready weapon of the group fires; when none is ready the last one is asked
    // anyway and reports its empty state itself.
    TDVEqptWeapon* candidate = nullptr;
    for (auto& equipment : Equipments) {
        auto* weapon = dynamic_cast<TDVEqptWeapon*>(equipment.get());
        if (!weapon || weapon->Group != CurrentWeaponGroup) continue;
        candidate = weapon;
        if (primary ? weapon->CanFirePrimary() : weapon->CanFireAlternate()) break;
    }
    if (!candidate) return;
    if (primary)
        candidate->FirePrimary();
    else
        candidate->FireAlternate();
}

void TDVAirplane::CycleTargets(bool next) {
    TGameEngine* engine = GameEngine();
    if (!engine) return;
    const int n = engine->MobileCount();
    if (n <= 1) return;
    int i = Target ? engine->IndexOfMobile(Target) : -1;
    for (int visited = 0; visited < n; ++visited) {
        i = next ? (i + n + 1) % n : (i + n - 1) % n;
        TMobile* mobile = engine->MobileByIndex(i);
        if (mobile == Target) return;
        if (mobile == this) continue;
        if (IsExactAirplane(mobile)) {
            Target = mobile;
            return;
        }
    }
}

void TDVAirplane::TargetNearestEnemy() {
    TGameEngine* engine = GameEngine();
    if (!engine) return;
    TMobile* best = nullptr;
    float bestDistance = 1e36f;
    for (TMobile* mobile : engine->Mobiles) {
        if (mobile == this || mobile->Team == Team || !IsExactAirplane(mobile)) continue;
        const float d = SquareDistance(*this, *mobile);
        if (d < bestDistance) {
            bestDistance = d;
            best = mobile;
        }
    }
    Target = best;
}

void TDVAirplane::TargetAimed() {
    TGameEngine* engine = GameEngine();
    if (!engine) return;
    TMobile* best = nullptr;
    float bestCosine = 0.9f;
    for (TMobile* mobile : engine->Mobiles) {
        if (mobile == this || !IsExactAirplane(mobile)) continue;
        const TVector offset = mobile->Position - Position;
        const float distance = VectorLength(offset);
        if (distance == 0) continue;
        const float c = VectorDotProduct(Direction, offset) / distance;
        if (c > bestCosine) {
            bestCosine = c;
            best = mobile;
        }
    }
    Target = best;
}

void TDVAirplane::CycleWeapons(bool next) {
    const int n = static_cast<int>(WeaponGroups.size());
    if (n <= 1) return;
    int i = -1;
    for (int k = 0; k < n; ++k)
        if (SameText(WeaponGroups[static_cast<size_t>(k)], CurrentWeaponGroup)) {
            i = k;
            break;
        }
    CurrentWeaponGroup = WeaponGroups[static_cast<size_t>(next ? (i + n + 1) % n : (i + n - 1) % n)];
}

void TDVAirplane::DropDecoy() {
    for (auto& equipment : Equipments) equipment->DropDecoy();
}

void TDVAirplane::FireControl() {
    for (auto& equipment : Equipments) equipment->UseDamageControl();
}

void TDVAirplane::AirBrake() {
    AirBrakeActive = true;
    if (Speed() == 0) return;
    const TVector v = VectorNormalize(Velocity());
    const float d = VectorDotProduct(Direction, v);
    if (d < 0) return;
    const float f = AirFrictionMin + (AirFrictionMax - AirFrictionMin) * d / 2;
    // With extreme friction figures the factor would turn the flight around: it stops at 0.
    const float k = std::max(0.0f, 1 - std::pow(10.0f, f) * Speed());
    SetVelocity(Velocity() * k);
}

void TDVAirplane::WingLeaderOrder(int order) {
    if (Name() == "Player" && order >= 0 && order <= 2) {
        static const char* const Phrases[3][2] = {
            {"Vic Formation", "Follow Me"}, {"Tally Ho", "Engage My Target"}, {"Cover Me", "Cover Me"}};
        static const char* const Texts[3][2] = {{"Vice Formation!", "Follow Me!"},
                                                {"Tally Ho!", "Engage My Target!"},
                                                {"Cover Me!", "Cover Me!"}};
        const int choice = order == 2 ? 0 : RandomInt(2);
        FWorld->Say("Orders_Oskel", Phrases[order][choice]);
        FWorld->AddMessage(Texts[order][choice], this, nullptr);
    }
    const TDVControlerHooks& hooks = DVControlerHooks();
    if (!hooks.TakesOrders || !hooks.ReceiveOrder) return;
    for (TMobile* mobile : FWorld->Mobiles) {
        auto* wingman = dynamic_cast<TDVAirplane*>(mobile);
        if (!wingman || wingman->Leader != Name() || !wingman->Controler()) continue;
        if (!hooks.TakesOrders(*wingman->Controler())) continue;
        hooks.ReceiveOrder(*wingman->Controler(), order, static_cast<float>(1.1 + 0.25 * Random()));
    }
}

// --- Equipment ----------------------------------------------------------------------

TDVEquipment* TDVAirplane::AddEquipment(const std::string& className) {
    const TDVEquipmentFactory* factory = FindEquipmentClass(className);
    Assert(factory != nullptr, "Unknown equipment class " + className);
    std::unique_ptr<TDVEquipment> equipment = (*factory)();
    equipment->Owner = this;
    Equipments.push_back(std::move(equipment));
    return Equipments.back().get();
}

void TDVAirplane::UpdateWeaponGroups() {
    WeaponGroups.clear();
    for (auto& equipment : Equipments) {
        if (!dynamic_cast<TDVEqptWeapon*>(equipment.get())) continue;
        const std::string& group = equipment->Group;
        auto at = std::lower_bound(
            WeaponGroups.begin(), WeaponGroups.end(), group,
            [](const std::string& a, const std::string& b) { return CompareText(a, b) < 0; });
        if (at != WeaponGroups.end() && SameText(*at, group)) continue;
        WeaponGroups.insert(at, group);
    }
    CurrentWeaponGroup = WeaponGroups.empty() ? std::string() : WeaponGroups.front();
}

int TDVAirplane::GroupAmmo(const std::string& group) const {
    int ammo = 0;
    for (auto& equipment : Equipments)
        if (auto* weapon = dynamic_cast<const TDVEqptWeapon*>(equipment.get());
            weapon && weapon->Group == group)
            ammo += weapon->Ammo;
    return ammo;
}

void TDVAirplane::PrepareImages() {
    for (auto& equipment : Equipments) equipment->Prepare();
}

void TDVAirplane::Replenish() {
    for (auto& equipment : Equipments) equipment->Replenish();
}

void TDVAirplane::Deplete() {
    for (auto& equipment : Equipments) equipment->Deplete();
}

void TDVAirplane::Repair() {
    Hull = static_cast<float>(HullResistance);
    FireIntensity = 0;
}

// --- Visual -------------------------------------------------------------------------

void TDVAirplane::SetVisual(TGLDummyCube* cube) {
    if (FVisual) {
        if (FVisualBuilt) ReleaseVisual();
        TGLDummyCube* old = FVisual;
        FVisual = nullptr;
        if (old->Parent())
            TGLBaseSceneObject::Free(old);
        else
            delete old;
    }
    FVisual = cube;
    if (FVisual) BuildVisual();
}

void TDVAirplane::BuildVisual() {
    Assert(FVisual != nullptr, "BuildVisual without a visual");
    Assert(!FVisualBuilt, "Visual already built");
    if (!Model.empty()) {
        FModelProxy = FVisual->AddChild(FWorld->CreateModelProxy(Model));
        // The body model sits in the airplane's frame: z forward, y up.
        FModelProxy->Direction.SetVector(0, 0, 1);
        FModelProxy->Up.SetVector(0, 1, 0);
    }
    FVisualBuilt = true;
    for (auto& equipment : Equipments) equipment->BuildVisual();
    SyncVisual(*FVisual);
}

void TDVAirplane::ReleaseVisual() {
    Assert(FVisualBuilt, "ReleaseVisual without a built visual");
    for (auto& equipment : Equipments) equipment->ReleaseVisual();
    if (FModelProxy) TGLBaseSceneObject::Free(FModelProxy);
    FModelProxy = nullptr;
    FVisualBuilt = false;
}

void TDVAirplane::SyncVisual(TGLDummyCube& cube) const {
    cube.Position.DirectVector() = TVector(Position.x, Position.y, Position.z, 1);
    cube.Direction.DirectVector() = TVector(Direction.x, Direction.y, Direction.z, 0);
    cube.Up.DirectVector() = TVector(Up.x, Up.y, Up.z, 0);
    cube.TransformationChanged();
}

// --- Keys ---------------------------------------------------------------------------

void TDVAirplane::SaveToStrings(TStringList& list) const {
    if (DenseSmoke) list.SetValue("DenseSmoke", "Y");
    list.SetValue("Model", Model);
    for (size_t i = 0; i < Equipments.size(); ++i) {
        TStringList keys;
        keys.SetValue("Type", EquipmentClassName(*Equipments[i]));
        Equipments[i]->SaveToStrings(keys);
        list.SetValue("Equipment" + IntToStr(static_cast<int64_t>(i)), keys.CommaText());
    }
    TAirplane::SaveToStrings(list);
    // Written too, so that a written type file reads back with the same hull.
    list.SetValue("HullResistance", IntToStr(HullResistance));
}

void TDVAirplane::LoadFromStrings(const TStringList& list) {
    TAirplane::LoadFromStrings(list);
    Model = list.Value("Model");
    DenseSmoke = list.Value("DenseSmoke") == "Y";
    if (FVisualBuilt)
        for (auto& equipment : Equipments) equipment->ReleaseVisual();
    Equipments.clear();
    for (int n = 0;; ++n) {
        const std::string value = list.Value("Equipment" + IntToStr(n));
        if (value.empty()) break;
        TStringList keys;
        keys.SetCommaText(value);
        TDVEquipment* equipment = AddEquipment(keys.Value("Type"));
        equipment->LoadFromStrings(keys);
        if (FVisualBuilt) equipment->BuildVisual();
    }
    HullResistance = StrToIntDef(list.Value("HullResistance"), 1);
    Hull = static_cast<float>(HullResistance);
    UpdateWeaponGroups();
}
