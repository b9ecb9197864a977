/*
 * Keeps the two-way link between a controller and its mobile, forwards steps and notifications to
 * an optional recorder, and maps class names to factories. Linking cuts the old pairs on both
 * sides before it joins the new one. Factories sit in one shared list, searched in order of
 * registration.
 */
#include "core/Controler.h"

#include "core/Mobile.h"
#include "core/PropertyText.h"

#include <utility>
#include <vector>

TControler::~TControler() {
    if (FControlled && FControlled->FControler == this) FControlled->FControler = nullptr;
}

void TControler::SetControlled(TMobile* mobile) {
    if (mobile == FControlled) return;
    if (FControlled) {
        // The mobile's link is cleared only while it still points here, so another controller's
        // link survives.
        if (FControlled->FControler == this) FControlled->FControler = nullptr;
        FControlled = nullptr;
    }
    if (!mobile) return;
    if (TControler* previous = mobile->FControler) {
        // Both links are cut before the delete, so the old controller's destructor finds no mobile
        // to touch.
        previous->FControlled = nullptr;
        mobile->FControler = nullptr;
        delete previous;
    }
    mobile->FControler = this;
    FControlled = mobile;
}

TGameEngine* TControler::GameEngine() const {
    return FControlled ? FControlled->GameEngine() : nullptr;
}

void TControler::Progress(double dt) {
    if (Recorder) Recorder->Progress(dt);
}

void TControler::Notify(TMobile* other, unsigned char operation) {
    if (Recorder) Recorder->Notify(other, operation);
}

void TControlerGravity::Progress(double dt) {
    TControler::Progress(dt);
    // A step of 0.01 s adds -0.1 to the z velocity.
    if (TMobile* mobile = Controlled())
        mobile->SetVelocity(mobile->Velocity() + VectorMake(0, 0, static_cast<float>(-10 * dt)));
}

namespace {
std::vector<std::pair<std::string, TControlerFactory>>& Registry() {
    // Built on first use, so registrations made during static initialisation find it ready.
    static std::vector<std::pair<std::string, TControlerFactory>> registry;
    return registry;
}
} // namespace

void RegisterControlerClass(const std::string& className, TControlerFactory factory) {
    for (auto& [name, existing] : Registry())
        if (SameText(name, className)) {
            existing = std::move(factory);
            return;
        }
    Registry().emplace_back(className, std::move(factory));
}

const TControlerFactory* FindControlerClass(const std::string& className) {
    for (const auto& [name, factory] : Registry()) {
        // Points into the vector: registering a new name may move the entries and leave this
        // pointer dangling.
        if (SameText(name, className)) return &factory;
    }
    return nullptr;
}
