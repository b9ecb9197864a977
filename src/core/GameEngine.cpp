#include "core/GameEngine.h"

#include "core/Controler.h"
#include "engine/base/Errors.h"

#include <algorithm>
#include <cmath>

TGameEngine::TGameEngine() {
    for (auto& group : CollisionGroups) group.reserve(64);
}

TGameEngine::~TGameEngine() {
    FState = TGameState::Destroying;
    for (auto& group : CollisionGroups) group.clear();
    // A subclass clears itself in its own destructor, with its own removal notifications;
    // this clears whatever is left.
    TGameEngine::Clear();
}

// --- State -----------------------------------------------------------------------

void TGameEngine::Start() {
    FState = TGameState::Running;
}

void TGameEngine::Pause() {
    Assert(FState == TGameState::Running, "Pause: the game is not running");
    FState = TGameState::Paused;
}

void TGameEngine::Resume() {
    Assert(FState == TGameState::Paused, "Resume: the game is not paused");
    FState = TGameState::Running;
}

void TGameEngine::GameOver() {
    FState = TGameState::Over;
}
void TGameEngine::CheckGroundCollision(TMobile*) {}
void TGameEngine::CountdownChanged(int) {}

TGameEngineObject* TGameEngine::FindObject(const std::string& name) {
    if (TGameEvent* event = FindEvent(name)) return event;
    return FindMobile(name);
}

void TGameEngine::Notify(TMobile* object, unsigned char operation) {
    // By index: a receiver may not free mobiles, but the list is re-read every turn.
    for (size_t i = 0; i < Mobiles.size(); ++i) Mobiles[i]->Notify(object, operation);
}

void TGameEngine::Clear() {
    while (!Mobiles.empty()) {
        TMobile* mobile = Mobiles.back();
        Notify(mobile, opRemoved);
        delete mobile->Controler();
        TMobile::Free(mobile);
    }
    FMessages.clear();
    Events.clear();
    Tick = 0;
    Countdown = 0;
}

void TGameEngine::Loaded() {
    for (size_t i = 0; i < Mobiles.size(); ++i) Mobiles[i]->Loaded();
}

// --- Mobiles ---------------------------------------------------------------------

void TGameEngine::AddMobile(TMobile* mobile) {
    Assert(mobile->FGameEngine == nullptr, "AddMobile: the mobile already belongs to an engine");
    mobile->FGameEngine = this;
    Notify(mobile, opInserted);
    Mobiles.push_back(mobile);
    if (!mobile->Name().empty()) AddNameEntry(mobile);
}

void TGameEngine::RemoveMobile(TMobile* mobile) {
    Assert(mobile->FGameEngine == this, "RemoveMobile: the mobile does not belong to this engine");
    auto it = std::find(Mobiles.begin(), Mobiles.end(), mobile);
    if (it != Mobiles.end()) Mobiles.erase(it);
    for (auto& group : CollisionGroups) std::erase(group, mobile);
    Notify(mobile, opRemoved);
    mobile->FGameEngine = nullptr;
    RemoveNameEntry(mobile, false);
    ForgetMessagesOf(mobile);
}

void TGameEngine::AddNameEntry(TMobile* mobile) {
    const std::string& name = mobile->Name();
    auto it = std::lower_bound(
        FNameIndex.begin(), FNameIndex.end(), name,
        [](const TNameEntry& e, const std::string& n) { return CompareText(e.Name, n) < 0; });
    FNameIndex.insert(it, TNameEntry{name, mobile});
}

void TGameEngine::RemoveNameEntry(TMobile* mobile, bool mustExist) {
    auto it = std::find_if(FNameIndex.begin(), FNameIndex.end(),
                           [&](const TNameEntry& e) { return e.Mobile == mobile; });
    if (it == FNameIndex.end()) {
        Assert(!mustExist, "Mobile not in the name index: ", mobile->Name());
        return;
    }
    FNameIndex.erase(it);
}

TMobile* TGameEngine::FindMobile(const std::string& name) const {
    if (name.empty()) return nullptr;
    auto it = std::lower_bound(
        FNameIndex.begin(), FNameIndex.end(), name,
        [](const TNameEntry& e, const std::string& n) { return CompareText(e.Name, n) < 0; });
    if (it != FNameIndex.end() && SameText(it->Name, name)) return it->Mobile;
    return nullptr;
}

TGameEvent* TGameEngine::FindEvent(const std::string& name) const {
    for (const auto& event : Events)
        if (event && event->Name() == name) return event.get();
    return nullptr;
}

int TGameEngine::IndexOfMobile(const TMobile* mobile) const {
    auto it = std::find(Mobiles.begin(), Mobiles.end(), mobile);
    return it == Mobiles.end() ? -1 : static_cast<int>(it - Mobiles.begin());
}

// --- Events ----------------------------------------------------------------------

void TGameEngine::AddEvent(std::unique_ptr<TGameEvent> event) {
    event->GameEngine = this;
    Events.push_back(std::move(event));
}

void TGameEngine::ProgressEvents() {
    size_t count = Events.size();
    for (size_t i = 0; i < count && i < Events.size(); ++i) {
        TGameEvent* event = Events[i].get();
        if (!event) continue;
        if (!event->Disabled() && event->IsTriggered()) event->Trigger();
        // Trigger may add events, which moves the list: look the slot up again.
        if (Events[i] && Events[i]->Done) Events[i].reset();
    }
    std::erase(Events, nullptr);
}

// --- Messages --------------------------------------------------------------------

void TGameEngine::AddMessage(const std::string& text, TMobile* sender, TMobile* recipient) {
    FMessages.push_back(TGameMessage{Tick, sender, recipient, text});
}

void TGameEngine::CollectMessages(const TMobile* recipient, int32_t sinceTick,
                                  std::vector<TCollectedMessage>& list) const {
    for (auto it = FMessages.rbegin(); it != FMessages.rend(); ++it) {
        if (it->Tick < sinceTick) break;
        if (it->Recipient == nullptr || it->Recipient == recipient) list.push_back({it->Text, &*it});
    }
}

void TGameEngine::ForgetMessagesOf(const TMobile* mobile) {
    // Messages keep no reference to a mobile that is gone: those addressed to it can no
    // longer be read, and those it sent lose their sender.
    std::erase_if(FMessages, [&](const TGameMessage& m) { return m.Recipient == mobile; });
    for (auto& message : FMessages)
        if (message.Sender == mobile) message.Sender = nullptr;
}

// --- The step --------------------------------------------------------------------

void TGameEngine::Progress(double dt) {
    if (dt == 0) return;
    ++Tick;
    ProgressEvents();
    Collide(dt);

    // Terminations, from the last down; Terminate usually frees the mobile.
    for (size_t i = Mobiles.size(); i-- > 0;) {
        if (i >= Mobiles.size()) continue;
        TMobile* mobile = Mobiles[i];
        if (mobile->Terminated) mobile->Terminate();
    }

    // Controllers steer; they move nothing.
    size_t count = Mobiles.size();
    for (size_t i = 0; i < count && i < Mobiles.size(); ++i) {
        TControler* controler = Mobiles[i]->Controler();
        if (controler && !controler->Disabled()) controler->Progress(dt);
    }

    // Movement, from the last down.
    for (size_t i = Mobiles.size(); i-- > 0;) {
        if (i >= Mobiles.size()) continue;
        TMobile* mobile = Mobiles[i];
        if (!mobile->Disabled()) mobile->Progress(dt);
    }

    ProgressCountdown(dt);
}

void TGameEngine::ProgressCountdown(double dt) {
    if (FState != TGameState::Running || Countdown == 0) return;
    int before = static_cast<int>(std::trunc(static_cast<float>(Countdown)));
    Countdown -= dt;
    int after = static_cast<int>(std::trunc(static_cast<float>(Countdown)));
    if (before != after) CountdownChanged(after);
    if (Countdown < 0) GameOver();
}

// --- Collisions ------------------------------------------------------------------

void TGameEngine::Collide(double dt) {
    for (auto& group : CollisionGroups) group.clear();
    for (TMobile* mobile : Mobiles)
        if (TCollisionVolume* volume = mobile->CollisionVolume())
            CollisionGroups[volume->CollisionType & 3].push_back(mobile);

    auto& statics = CollisionGroups[ctStatic];
    auto& movers = CollisionGroups[ctMobile];
    auto& ammo = CollisionGroups[ctAmmo];
    auto& immaterial = CollisionGroups[ctImmaterial];

    // Receivers flag mobiles for termination rather than free them; the groups are
    // still read by index so that a removal cannot make a loop run past the end.
    for (size_t i = 0; i < movers.size(); ++i) {
        TMobile* a = movers[i];
        CheckGroundCollision(a);
        for (size_t j = 0; j < statics.size() && i < movers.size(); ++j) StaticTest(a, statics[j], dt);
        for (size_t j = i + 1; j < movers.size(); ++j) SweptTest(a, movers[j], dt);
        for (size_t j = 0; j < ammo.size() && i < movers.size(); ++j) SweptTest(a, ammo[j], dt);
        for (size_t j = 0; j < immaterial.size() && i < movers.size(); ++j) SweptTest(a, immaterial[j], dt);
    }
    for (size_t i = 0; i < ammo.size(); ++i) {
        TMobile* a = ammo[i];
        CheckGroundCollision(a);
        for (size_t j = 0; j < statics.size() && i < ammo.size(); ++j) StaticTest(a, statics[j], dt);
    }
}

void TGameEngine::SweptTest(TMobile* a, TMobile* b, double dt) {
    if (!a->CollisionVolume() || !b->CollisionVolume()) return;
    const float r = a->CollisionVolume()->Radius() + b->CollisionVolume()->Radius();
    const float d = VectorDistance(a->Position, b->Position);
    if (!(r > d - a->Speed() - b->Speed())) return;

    const TVector n = VectorNormalize(a->Velocity());
    const TVector rel = b->Position - a->Position;
    const TVector w = a->Velocity() + n * VectorDotProduct(b->Velocity(), n);
    const float wLength = VectorLength(w);
    float e;
    if (a->Speed() == 0 || wLength == 0) {
        e = VectorLength(rel);
    } else {
        float t = VectorDotProduct(rel, n) / wLength;
        t = std::clamp(t, 0.0f, static_cast<float>(dt));
        e = VectorDistance(w * t, rel);
    }
    if (r > e) {
        a->Notify(b, opCollision);
        b->Notify(a, opCollision);
    }
}

void TGameEngine::StaticTest(TMobile* a, TMobile* s, double dt) {
    if (!a->CollisionVolume() || !s->CollisionVolume()) return;
    const float r = a->CollisionVolume()->Radius() + s->CollisionVolume()->Radius();
    const TVector rel = s->Position - a->Position;
    const TVector n = VectorNormalize(a->Velocity());
    float t = 0;
    if (a->Speed() != 0) t = std::clamp(VectorDotProduct(rel, n) / a->Speed(), 0.0f, static_cast<float>(dt));
    const TVector c = VectorCombine(a->Position, a->Velocity(), t);
    if (r > VectorDistance(c, s->Position)) {
        a->Notify(s, opCollision);
        s->Notify(a, opCollision);
    }
}
