/*
 * Keeps a process-wide table that links equipment class names, runtime types and factories, and
 * gives the base equipment its default behaviour. A name leads to a factory, and a living instance
 * leads back to its name through its type. The model instance is built under the owner's visual,
 * so Owner and that visual must exist first, and the instance must be released before it can be
 * built again.
 */
#include "world/DVEquipment.h"

#include "engine/base/Errors.h"
#include "engine/canvas/Canvas.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Proxy.h"
#include "engine/scene/SceneObject.h"
#include "world/DVAirplane.h"
#include "world/DravexEngine.h"
#include "world/MissionLimits.h"

#include <algorithm>
#include <typeindex>
#include <vector>

namespace {

struct TEquipmentClass {
    std::string Name;
    std::type_index Type;
    TDVEquipmentFactory Factory;
};

std::vector<TEquipmentClass>& Registry() {
    // Built on the first call, so registrations made during static initialisation in other source
    // files find it ready, with the base class already listed.
    static std::vector<TEquipmentClass> registry{
        {"TDVEquipment", typeid(TDVEquipment), [] { return std::make_unique<TDVEquipment>(); }}};
    return registry;
}

} // namespace

void RegisterEquipmentClass(const std::string& className, const std::type_info& type,
                            TDVEquipmentFactory factory) {
    for (auto& entry : Registry())
        if (SameText(entry.Name, className)) {
            // A name already known, in whatever letter case, is overwritten in place, so the later
            // registration wins and lookups never meet duplicates.
            entry = TEquipmentClass{className, type, std::move(factory)};
            return;
        }
    Registry().push_back(TEquipmentClass{className, type, std::move(factory)});
}

// The pointer refers to an element of the registry vector: use it before the next registration,
// which may move or replace that element.
const TDVEquipmentFactory* FindEquipmentClass(const std::string& className) {
    for (const auto& entry : Registry())
        if (SameText(entry.Name, className)) return &entry.Factory;
    return nullptr;
}

std::string EquipmentClassName(const TDVEquipment& equipment) {
    // typeid on a polymorphic reference yields the most derived type, and the match is exact: an
    // unregistered subclass gets the fallback name, not its parent's.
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
    // Tested after the assertions, so even equipment without a model needs an owner with a visual.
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
    // Cleared so that BuildVisual's first assertion holds next time.
    ModelProxy = nullptr;
}

void TDVEquipment::Notify(TMobile*, unsigned char) {}

TDVWeaponAim AimAtTarget(const TMobile& target) {
    return {TVector(target.Position.x, target.Position.y, target.Position.z, 1), target.Velocity()};
}

TDVWeaponAim TDVEquipment::AimFor(const TMobile& target, int) const {
    return AimAtTarget(target);
}

const std::string& TDVEquipment::LaunchCall() const {
    // Static, because the caller receives a reference that must outlive the call.
    static const std::string None;
    return None;
}

void TDVEquipment::Replenish() {
    // These conditions cover BuildVisual's assertions, so refilling does nothing where building
    // would fail.
    if (!ModelProxy && !Model.empty() && Owner && Owner->Visual()) BuildVisual();
}

TVector TDVRenderInfo::Project(const TVector& point) const {
    // For example, a 1920 x 1080 buffer gives (960, 540).
    if (!Camera) return TVector(BufferWidth * 0.5f, BufferHeight * 0.5f, 0, 1);
    return Camera->WorldToScreen(point, BufferWidth, BufferHeight);
}

std::unique_ptr<TGLCanvas> TDVEquipment::CreateCanvas(const TDVRenderInfo& renderInfo) {
    // The global qualifier is needed because the member of the same name hides the free function.
    // A zero-sized buffer still gets a logical size of 1 x 1.
    return ::CreateCanvas(renderInfo.BufferWidth, renderInfo.BufferHeight,
                          static_cast<float>(std::max(renderInfo.BufferWidth, 1)),
                          static_cast<float>(std::max(renderInfo.BufferHeight, 1)));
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
