#include "core/GameEngine.h"

#include "core/Controler.h"
#include "core/ScriptReader.h"
#include "engine/base/Errors.h"
#include "engine/base/FileService.h"

#include <algorithm>
#include <cmath>
#include <exception>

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
    const bool membership = operation == opInserted || operation == opRemoved;
    if (!membership) {
        for (size_t i = 0; i < Mobiles.size(); ++i) Mobiles[i]->Notify(object, operation);
        return;
    }
    // Every receiver hears who comes and goes, even when one of them fails (a radio call whose
    // voice set is missing): the first failure is raised once all have heard.
    std::exception_ptr failure;
    for (size_t i = 0; i < Mobiles.size(); ++i) {
        if (!Mobiles[i]->HearsMembership) continue;
        try {
            Mobiles[i]->Notify(object, operation);
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
    }
    if (failure) std::rethrow_exception(failure);
}

void TGameEngine::Clear() {
    // Everything goes, whatever a receiver answers to a removal (the world's destructor clears).
    while (!Mobiles.empty()) {
        TMobile* mobile = Mobiles.back();
        try {
            Notify(mobile, opRemoved);
        } catch (...) {
        }
        delete mobile->Controler();
        try {
            TMobile::Free(mobile);
        } catch (...) {
        }
    }
    FMessages.clear();
    Events.clear();
    FTypeFiles.clear();
    ScriptStepCount = TScriptStepCount();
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
    // The mobile leaves whole even when its announcement fails; the failure follows.
    std::exception_ptr failure;
    try {
        Notify(mobile, opRemoved);
    } catch (...) {
        failure = std::current_exception();
    }
    mobile->FGameEngine = nullptr;
    RemoveNameEntry(mobile, false);
    ForgetMessagesOf(mobile);
    if (failure) std::rethrow_exception(failure);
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

// --- Type files ------------------------------------------------------------------

TTypeFile& TGameEngine::TypeFile(const std::string& fileName) {
    auto it = FTypeFiles.find(fileName);
    if (it != FTypeFiles.end()) return it->second;
    TTypeFile file;
    file.Lines.Lines = LoadLinesFromFile(fileName);
    Preprocess(file.Lines, fileName);
    return FTypeFiles.emplace(fileName, std::move(file)).first->second;
}

// --- Messages --------------------------------------------------------------------

void TGameEngine::AddMessage(const std::string& text, TMobile* sender, TMobile* recipient) {
    if (FMessages.size() >= MaxMessages) FMessages.erase(FMessages.begin());
    if (text.size() <= MaxMessageLength) {
        FMessages.push_back(TGameMessage{Tick, sender, recipient, text});
        return;
    }
    // Cut at a character's start, not inside a UTF-8 sequence.
    size_t cut = MaxMessageLength - 3;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    FMessages.push_back(TGameMessage{Tick, sender, recipient, text.substr(0, cut) + "..."});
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

namespace {

// The broad phase's cells: cubes of this side, keyed by their three coordinates packed in 21
// bits each.
constexpr float CellSize = 128;
constexpr int64_t CellBias = int64_t(1) << 20;

int64_t CellCoordinate(float v) {
    const double c = std::floor(static_cast<double>(v) / CellSize);
    return std::clamp<int64_t>(static_cast<int64_t>(std::clamp(c, -1e9, 1e9)), -CellBias + 1, CellBias - 1);
}

uint64_t CellHash(uint64_t key) {
    key ^= key >> 31;
    key *= 0x9E3779B97F4A7C15ull;
    return key ^ (key >> 29);
}

uint64_t CellKey(int64_t x, int64_t y, int64_t z) {
    return (static_cast<uint64_t>(x + CellBias) << 42) | (static_cast<uint64_t>(y + CellBias) << 21) |
           static_cast<uint64_t>(z + CellBias);
}

} // namespace

void TGameEngine::Collide(double dt) {
    for (auto& group : CollisionGroups) group.clear();
    for (TMobile* mobile : Mobiles)
        if (TCollisionVolume* volume = mobile->CollisionVolume())
            CollisionGroups[volume->CollisionType & 3].push_back(mobile);

    auto& statics = CollisionGroups[ctStatic];
    auto& movers = CollisionGroups[ctMobile];
    auto& ammo = CollisionGroups[ctAmmo];
    auto& immaterial = CollisionGroups[ctImmaterial];
    FAmmoIndexValid = false; // the positions have moved since the last pass

    // Receivers flag mobiles for termination rather than free them; the groups are
    // still read by index so that a removal cannot make a loop run past the end.
    for (size_t i = 0; i < movers.size(); ++i) {
        TMobile* a = movers[i];
        CheckGroundCollision(a);
        for (size_t j = 0; j < statics.size() && i < movers.size(); ++j) StaticTest(a, statics[j], dt);
        for (size_t j = i + 1; j < movers.size(); ++j) SweptTest(a, movers[j], dt);
        if (i < movers.size()) SweepAmmo(a, dt);
        for (size_t j = 0; j < immaterial.size() && i < movers.size(); ++j) SweptTest(a, immaterial[j], dt);
    }
    for (size_t i = 0; i < ammo.size(); ++i) {
        TMobile* a = ammo[i];
        CheckGroundCollision(a);
        for (size_t j = 0; j < statics.size() && i < ammo.size(); ++j) StaticTest(a, statics[j], dt);
    }
}

void TGameEngine::IndexAmmo() {
    const auto& ammo = CollisionGroups[ctAmmo];
    // A hash table of cells: a bucket holds the last ammo put in it, each ammo the one before.
    size_t buckets = 64;
    while (buckets < 2 * ammo.size()) buckets *= 2;
    FAmmoHeads.assign(buckets, -1);
    FAmmoKeys.resize(ammo.size());
    FAmmoNext.resize(ammo.size());
    FAmmoMaxRadius = 0;
    FAmmoMaxSpeed = 0;
    for (size_t j = 0; j < ammo.size(); ++j) {
        const TMobile* b = ammo[j];
        const TVector& p = b->Position;
        const uint64_t key = CellKey(CellCoordinate(p.x), CellCoordinate(p.y), CellCoordinate(p.z));
        int32_t& head = FAmmoHeads[CellHash(key) & (buckets - 1)];
        FAmmoKeys[j] = key;
        FAmmoNext[j] = head;
        head = static_cast<int32_t>(j);
        FAmmoMaxRadius = std::max(FAmmoMaxRadius, b->CollisionVolume()->Radius());
        FAmmoMaxSpeed = std::max(FAmmoMaxSpeed, b->Speed());
    }
    FAmmoIndexed = ammo.size();
    FAmmoIndexValid = true;
}

void TGameEngine::SweepAmmo(TMobile* a, double dt) {
    auto& ammo = CollisionGroups[ctAmmo];
    // Only rounds within reach of a in this step can touch it: their distance at the start is
    // at most the two radii plus the distance both move (a superset of the swept test's hits).
    // Small groups, or a reach of many cells, are simply walked.
    const float span = static_cast<float>(dt) * GameSpeed;
    if (ammo.size() < 64 || !a->CollisionVolume()) {
        for (size_t j = 0; j < ammo.size(); ++j) SweptTest(a, ammo[j], dt);
        return;
    }
    if (!FAmmoIndexValid || FAmmoIndexed != ammo.size()) IndexAmmo();
    const float reach = a->CollisionVolume()->Radius() + FAmmoMaxRadius + (a->Speed() + FAmmoMaxSpeed) * span;
    const TVector& p = a->Position;
    const int64_t x0 = CellCoordinate(p.x - reach), x1 = CellCoordinate(p.x + reach);
    const int64_t y0 = CellCoordinate(p.y - reach), y1 = CellCoordinate(p.y + reach);
    const int64_t z0 = CellCoordinate(p.z - reach), z1 = CellCoordinate(p.z + reach);
    if (!(reach < 8 * CellSize) || (x1 - x0 + 1) * (y1 - y0 + 1) * (z1 - z0 + 1) > 64) {
        for (size_t j = 0; j < ammo.size(); ++j) SweptTest(a, ammo[j], dt);
        return;
    }
    FAmmoNear.clear();
    for (int64_t x = x0; x <= x1; ++x)
        for (int64_t y = y0; y <= y1; ++y)
            for (int64_t z = z0; z <= z1; ++z) {
                const uint64_t key = CellKey(x, y, z);
                for (int32_t j = FAmmoHeads[CellHash(key) & (FAmmoHeads.size() - 1)]; j >= 0;
                     j = FAmmoNext[static_cast<size_t>(j)])
                    if (FAmmoKeys[static_cast<size_t>(j)] == key)
                        FAmmoNear.push_back(static_cast<uint32_t>(j));
            }
    // In group order, as the plain walk would meet them.
    std::sort(FAmmoNear.begin(), FAmmoNear.end());
    const size_t count = ammo.size();
    for (uint32_t j : FAmmoNear) {
        // A removal during the pass moves the group: the rest is walked plainly.
        if (ammo.size() != count) {
            for (size_t k = j; k < ammo.size(); ++k) SweptTest(a, ammo[k], dt);
            return;
        }
        SweptTest(a, ammo[j], dt);
    }
}

void TGameEngine::SweptTest(TMobile* a, TMobile* b, double dt) {
    if (!a->CollisionVolume() || !b->CollisionVolume()) return;
    const float r = a->CollisionVolume()->Radius() + b->CollisionVolume()->Radius();
    // The mobiles move Velocity x dt x GameSpeed in this step's movement.
    const float span = static_cast<float>(dt) * GameSpeed;
    const float d = VectorDistance(a->Position, b->Position);
    if (!(r > d - (a->Speed() + b->Speed()) * std::max(1.0f, span))) return;

    // B's motion as seen from A: the closest approach of the two within the step.
    const TVector rel = b->Position - a->Position;
    const TVector v = b->Velocity() - a->Velocity();
    const float v2 = VectorDotProduct(v, v);
    float t = 0;
    if (v2 > 0) t = std::clamp(-VectorDotProduct(rel, v) / v2, 0.0f, span);
    const float e = VectorLength(rel + v * t);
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
    // The point of A's path in this step (dt x GameSpeed seconds of its velocity) nearest to S.
    const float span = static_cast<float>(dt) * GameSpeed;
    float t = 0;
    if (a->Speed() != 0) t = std::clamp(VectorDotProduct(rel, n) / a->Speed(), 0.0f, span);
    const TVector c = VectorCombine(a->Position, a->Velocity(), t);
    if (r > VectorDistance(c, s->Position)) {
        a->Notify(s, opCollision);
        s->Notify(a, opCollision);
    }
}
