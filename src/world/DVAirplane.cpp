/*
 * Runs a combat airplane: each step Progress lets fire eat the hull, steps the equipment and
 * updates the effects on the visual. Hits arrive through TakeDamage, which lowers the hull and may
 * light a fire; a hull below 0 or a ground contact only marks the airplane Terminated, and
 * Terminate settles the score and leaves the wreck. The commands work on shared state such as
 * Target and CurrentWeaponGroup. The visual is a cube that SetVisual takes over, and the parts
 * hung on it exist only between BuildVisual and ReleaseVisual.
 */
#include "world/DVAirplane.h"

#include "core/Controler.h"
#include "core/HudDrawing.h"
#include "core/Random.h"
#include "engine/base/Cadencer.h"
#include "engine/base/Errors.h"
#include "engine/canvas/Canvas.h"
#include "engine/particles/ParticleFX.h"
#include "engine/particles/ParticleSprites.h"
#include "engine/scene/MaterialLibrary.h"
#include "engine/scene/Proxy.h"
#include "engine/scene/SceneObject.h"
#include "engine/sound/Sound.h"
#include "world/DVAgonizingAirplane.h"
#include "world/DVEquipment.h"
#include "world/DVMissionScript.h"
#include "world/DVPilot.h"
#include "world/DravexEngine.h"
#include "world/MissionLimits.h"
#include "world/PlayerName.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

namespace {

TDravexEngine* WorldOf(TGameEngine* engine) {
    auto* world = dynamic_cast<TDravexEngine*>(engine);
    Assert(world != nullptr, "Invalid class typecast");
    return world;
}

// Compares the dynamic type, so classes derived from TDVAirplane do not match, as they would with
// dynamic_cast. The pointer must not be null: typeid would throw.
bool IsExactAirplane(const TMobile* mobile) {
    return typeid(*mobile) == typeid(TDVAirplane);
}

// The hit and fire model.
constexpr float HeavyHitFactor = 2;    // heavy when r < factor x damage / Hull
constexpr float HeavyHitFire = 0.5f;   // x damage added to the fire by a heavy hit
constexpr float LightHitFire = 0.1f;   // x damage added by a light hit while burning
constexpr float FireDrift = 10;        // (r - 0.5) x dt x this, every step while burning
constexpr float FireSourceBehind = -2; // the fire sits 2 units behind the centre

float Clamp(float v, float lo, float hi) {
    return std::min(std::max(v, lo), hi);
}

// The emitter belongs to the visual's behaviours; the caller keeps a plain pointer, which
// ReleaseVisual clears. The loop is not started here: BuildVisual starts the jet, Progress the
// fire and the wind.
TGLBSoundEmitter* AddLoop(TGLDummyCube& visual, TGLSoundLibrary* library, const char* sound, float volume) {
    auto* emitter = visual.Behaviours.AddNew<TGLBSoundEmitter>();
    emitter->Source.SoundLibrary = library;
    emitter->Source.SoundName = sound;
    emitter->Source.MaxDistance = 2000;
    emitter->Source.NbLoops = ContinuousLoops;
    emitter->Source.Volume = volume;
    return emitter;
}

} // namespace

TDVAirplane::TDVAirplane(TGameEngine* engine) : TAirplane(engine), FWorld(WorldOf(engine)) {}

// The visual goes first because releasing it calls ReleaseVisual on each equipment, which must
// still exist then.
TDVAirplane::~TDVAirplane() {
    SetVisual(nullptr);
    Equipments.clear();
}

// --- Step ---------------------------------------------------------------------------

void TDVAirplane::Progress(double dt) {
    TAirplane::Progress(dt);
    // Fire eats the hull and drifts at random, so it may die out by itself.
    if (FireIntensity > 0) {
        if (FFireSound && !FFireSound->Playing()) FFireSound->SetPlaying(true);
        // An intensity of 5 costs 5 hull points per second, or 0.05 in a 10 ms step.
        Hull -= FireIntensity * static_cast<float>(dt);
        FireIntensity += static_cast<float>((Random() - 0.5) * dt * FireDrift);
    } else {
        // Reached in the step after the intensity has dropped to 0 or below, by drift or by
        // Repair. The sound and the flames are therefore ended in this one place.
        if (FFireSound && FFireSound->Playing()) FFireSound->SetPlaying(false);
        if (FFireSource) {
            TGLBaseSceneObject::Free(FFireSource);
            FFireSource = nullptr;
        }
    }
    // A hull of exactly 0 still flies; only a value below 0 ends the airplane.
    if (Hull < 0) Terminated = true;
    // The air brake's wind, only in the steps after an AirBrake command.
    if (AirBrakeActive) {
        if (FWindSound) {
            // A speed of 50 gives volume 0.4 and 5600 Hz; from 125 on it stays at 1 and 8000 Hz.
            const float v = Clamp(Speed() * 0.008f, 0.05f, 1.0f);
            FWindSound->Source.Volume = v;
            FWindSound->Source.Frequency = static_cast<int>(std::lround(4000 + 4000 * v));
            if (!FWindSound->Playing()) FWindSound->SetPlaying(true);
            // A source that is already sounding is set directly, besides the emitter's own
            // settings above; SetJetVolume does the same.
            if (TGLSoundSource* source = FWindSound->PlayingSource()) {
                source->SetVolume(v);
                source->SetFrequency(FWindSound->Source.Frequency);
            }
        }
        // Cleared in each step, so the command must be given again before the next one or the wind
        // stops.
        AirBrakeActive = false;
    } else if (FWindSound && FWindSound->Playing()) {
        FWindSound->SetPlaying(false);
    }
    for (auto& equipment : Equipments)
        if (!equipment->Disabled()) equipment->Progress(dt);
    if (FVisual && FVisualBuilt) ProgressEffects();
}

void TDVAirplane::ProgressEffects() {
    // Comes before the flames are placed, since LocalToAbsolute below works from the cube's pose.
    SyncVisual(*FVisual);
    float throttle0 = 0, ratio = 0;
    // The first engine stands for all of them in noise, smoke and flames. Without engines both
    // figures stay 0, and an engine out of fuel counts as throttle 0 whatever its lever says.
    if (EngineCount() > 0) {
        const TAirplaneEngine& engine = *Engine(0);
        throttle0 = engine.FuelLeft > 0 ? engine.Throttle : 0;
        ratio = engine.MaxOutput != 0 ? engine.Output / engine.MaxOutput : 0;
    }
    // Engine noise: higher and louder with the thrust, scaled by the engines volume.
    if (TGLSoundSource* source = FJetSound ? FJetSound->PlayingSource() : nullptr) {
        // Below half thrust the value rests at 0.4 (8820 Hz), since 0.4 x 0.25 + 0.3 is just 0.4.
        // Full thrust gives 0.7, or 15435 Hz.
        const float j = Clamp(0.4f * ratio * ratio + 0.3f, 0.4f, 1.0f);
        source->SetFrequency(static_cast<int>(std::lround(22050 * j)));
        source->SetVolume(j * FWorld->Sound().EnginesVolume);
    }
    // Smoke: dense-smoke airplanes smoke whenever the engine gives thrust, others above a
    // throttle of 0.5625.
    float level;
    bool on;
    if (DenseSmoke) {
        on = ratio > 0;
        level = 0.34f;
    } else {
        level = Clamp(0.2f * std::sqrt(std::max(throttle0, 0.0f)), 0.01f, 0.34f);
        on = level > 0.15f;
    }
    // The density divides the interval below, so a setting of 0 or less is read as 1.
    const float density = FWorld->Effects().ParticleDensity > 0 ? FWorld->Effects().ParticleDensity : 1;
    for (TGLSourcePFXEffect* source : FSmokeSources) {
        source->Enabled = on;
        // More smoke means a shorter interval. At density 1, dense smoke has level 0.34 and emits
        // about every 0.01 s; a throttle of 1 has level 0.2 and emits every 0.045 s. Density 2
        // halves both.
        if (on) source->SetParticleInterval(((0.34 - level) * 0.25 + 0.01) / density);
    }
    // Exhaust flames: three polygons per engine along the jet, flickering.
    if (FFlameManager) {
        // At full thrust f is 0.2, which gives polygons of size 1 set 1 unit apart behind each
        // other. Without thrust f is held at 0.01, so the flames shrink to almost nothing but are
        // still placed.
        const float f = Clamp(0.2f * std::sqrt(std::max(ratio, 0.0f)), 0.01f, 0.34f);
        FFlameManager->ColorInner = TVector(1, 1, f, Clamp(2 * f, 0, 1));
        FFlameManager->ColorOuter = TVector(1, f, 0, 0);
        FFlameManager->ParticleSize = 5 * f;
        const int flames = FFlameManager->ParticleCount();
        for (int i = 0; i < EngineCount(); ++i) {
            const TVector p = Engine(i)->Position;
            // The particles were created for the engine count BuildVisual saw; the second test
            // keeps the index inside them should the count have changed since.
            for (int j = 0; j < 3 && 3 * i + j < flames; ++j) {
                const float z = p.z - static_cast<float>(j) * 5 * f - 0.5f * static_cast<float>(Random());
                FFlameManager->Particles(3 * i + j)->Position =
                    FVisual->LocalToAbsolute(TVector(p.x, p.y, z, 1));
            }
        }
    }
}

// Settles everything that still needs the airplane before the base class ends it. The order
// matters: the score comes before the destroy actions, and the wreck is made while the model, pose
// and velocity can still be read.
void TDVAirplane::Terminate() {
    TDravexEngine* world = FWorld;
    if (IsPlayerName(Leader)) world->Sound().Say("GameMenu", "Wingman destroyed");
    // The last team to hit the airplane scores, even its own; a crash costs its own team.
    if (LastHitTeam >= 0)
        world->Scoreboard().AddScore(LastHitTeam, KillScore);
    else
        world->Scoreboard().AddScore(Team, -KillScore);
    world->Scoreboard().RecordKill(world->Tick, *this);
    // After the score, so that a "gameover" among them decides the match with this kill counted.
    if (world->MissionScript && !DestroyActions.Lines.empty()) {
        TStringList variables;
        world->MissionScript->RunActions(*world, DestroyActions, variables, this);
    }
    // Derived classes end without an explosion or a wreck.
    if (IsExactAirplane(this)) {
        Explode(10, 10);
        auto* wreck = new TDVAgonizingAirplane(world); // owned by the world from here
        // The player's wreck burns at twice the effect scale of the others.
        wreck->InitFromAirplane(*this, IsPlayerName(Name()) ? 3.0f : 1.5f);
        wreck->SetName(Name() + "-Agonizing");
    }
    TMobile::Terminate();
}

// Applies one hit and remembers who made it, so that Terminate can give that team the kill.
// Nothing ends here: the next Progress sees a hull below 0 and marks the airplane.
void TDVAirplane::TakeDamage(const TVector& hitPoint, int attackerTeam, float damage) {
    LastHitTeam = attackerTeam;
    // The chance of a heavy hit grows as the hull shrinks. Damage 10 on a hull of 100 is heavy
    // with a chance of 0.2 and adds 5 to the fire; on a hull of 20 or less it is certain.
    const double r = Random();
    // With no hull left any real damage is heavy (the limit of the rule), and none is light.
    const bool heavy = Hull != 0 ? r < HeavyHitFactor * damage / Hull : damage > 0;
    if (heavy) {
        if (IsExactAirplane(this)) FWorld->Sound().PlaySoundAt(Name(), "BigImpact_" + IntToStr(RandomInt(2)));
        FireIntensity += HeavyHitFire * damage;
        // One fire source at most: a further heavy hit only raises the intensity. Without a built
        // visual the fire still eats the hull, but nothing shows it.
        if (!FFireSource && FVisual && FVisualBuilt) {
            FFireSource = FWorld->Effects().CreateFireSource(FVisual, true, 1.0f);
            // The fire shows on the side that was hit: x of the airplane frame is its left.
            const float s = CollisionVolume() ? CollisionVolume()->Size().x : 0;
            // The dot product measures to the right, so it is negated: a hit 3 units to the right
            // gives -3. The clamp keeps the fire within the collision size, and without a volume
            // it sits on the centre line.
            const float x = Clamp(-VectorDotProduct(RightVector(), hitPoint - Position), -s, s);
            FFireSource->Position.SetPoint(x, 0, FireSourceBehind);
        }
    } else {
        if (IsExactAirplane(this))
            FWorld->Sound().PlaySoundAt(Name(), "SmallImpact_" + IntToStr(RandomInt(3)));
        if (FireIntensity > 0) FireIntensity += LightHitFire * damage;
    }
    // Subtracted last, so the chance above was worked out with the hull as it stood before the
    // hit.
    Hull -= damage;
}

void TDVAirplane::Explode(int size, int debris) {
    FWorld->Effects().Explosion(Position, size, debris);
}

// On a built visual the next ProgressEffects sets the playing source again from the thrust and
// EnginesVolume, so the volume given here is heard until then.
void TDVAirplane::SetJetVolume(float volume) {
    if (!FJetSound) return;
    FJetSound->Source.Volume = volume;
    if (TGLSoundSource* source = FJetSound->PlayingSource()) source->SetVolume(volume);
}

void TDVAirplane::Notify(TMobile* other, unsigned char operation) {
    TMobile::Notify(other, operation);
    for (auto& equipment : Equipments) equipment->Notify(other, operation);
    // The target is a plain pointer, so it must be dropped when its mobile leaves the world, or
    // later commands would follow a dangling one.
    if (operation == opRemoved && other != nullptr && other == Target) Target = nullptr;
    // No other mobile means the ground. The airplane is only marked here; touching another mobile
    // does not end it in this method.
    if (operation == opCollision && other == nullptr) Terminated = true;
}

// --- Commands -----------------------------------------------------------------------

void TDVAirplane::Fire(bool primary) {
    // The first ready weapon of the group fires; when none is ready the last one is asked
    // anyway and reports its empty state itself.
    TDVEquipment* candidate = nullptr;
    for (auto& equipment : Equipments) {
        TDVEquipment* weapon = equipment.get();
        if (!weapon->IsWeapon() || weapon->Group != CurrentWeaponGroup) continue;
        candidate = weapon;
        if (primary ? weapon->CanFirePrimary() : weapon->CanFireAlternate()) break;
    }
    // A group without weapons fires nothing.
    if (!candidate) return;
    if (primary)
        candidate->FirePrimary();
    else
        candidate->FireAlternate();
}

// Walks the world's list in a circle from the present target to the next exact airplane of any
// team, passing over itself. With 5 mobiles and the target at 4, next goes on at (4 + 5 + 1) % 5 =
// 0.
void TDVAirplane::CycleTargets(bool next) {
    TGameEngine* engine = GameEngine();
    if (!engine) return;
    const int n = engine->MobileCount();
    if (n <= 1) return;
    int i = Target ? engine->IndexOfMobile(Target) : -1;
    // Bounds the walk to one round, which matters when there is no target to come back to.
    for (int visited = 0; visited < n; ++visited) {
        i = next ? (i + n + 1) % n : (i + n - 1) % n;
        TMobile* mobile = engine->MobileByIndex(i);
        // Back at the start: there is no other airplane, and the target stays.
        if (mobile == Target) return;
        if (mobile == this) continue;
        if (IsExactAirplane(mobile)) {
            Target = mobile;
            return;
        }
    }
}

// Picks the closest exact airplane of another team and clears the target when there is none.
// Squared distances are enough, since only their order counts.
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
    // The cosine of about 26 degrees: airplanes further off the nose are not considered. Among the
    // rest the smallest angle wins, not the shortest distance, and the team does not matter. If
    // none qualifies, the target is cleared.
    float bestCosine = 0.9f;
    for (TMobile* mobile : engine->Mobiles) {
        if (mobile == this || !IsExactAirplane(mobile)) continue;
        const TVector offset = mobile->Position - Position;
        const float distance = VectorLength(offset);
        // A mobile at the very same point has no direction to it, and the division below would
        // fail.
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
    // Adding n keeps the remainder from going negative: with 3 groups, back from 0 gives (0 + 3 -
    // 1) % 3 = 2, and on from 2 gives 0.
    CurrentWeaponGroup = WeaponGroups[static_cast<size_t>(next ? (i + n + 1) % n : (i + n - 1) % n)];
}

void TDVAirplane::DropDecoy() {
    for (auto& equipment : Equipments) equipment->DropDecoy();
}

void TDVAirplane::FireControl() {
    for (auto& equipment : Equipments) equipment->UseDamageControl();
}

void TDVAirplane::AirBrake() {
    // Set before the early returns, so the wind is heard even when the command does not slow the
    // airplane.
    AirBrakeActive = true;
    if (Speed() == 0) return;
    const TVector v = VectorNormalize(Velocity());
    const float d = VectorDotProduct(Direction, v);
    // An airplane moving backwards is not braked.
    if (d < 0) return;
    // The alignment d runs from 0 to 1, so f goes from the minimum only halfway to the maximum.
    // With -5 and -3, flying straight ahead gives -4; at speed 100 one command then keeps 1 -
    // 0.0001 x 100 = 0.99 of the velocity. No time step enters: each command brakes once.
    const float f = AirFrictionMin + (AirFrictionMax - AirFrictionMin) * d / 2;
    // With extreme friction figures the factor would turn the flight around: it stops at 0.
    const float k = std::max(0.0f, 1 - std::pow(10.0f, f) * Speed());
    SetVelocity(Velocity() * k);
}

void TDVAirplane::WingLeaderOrder(int order) {
    // Only the player's orders are spoken and shown. The range test protects the two tables below,
    // which are indexed by the order.
    if (IsPlayerName(Name()) && order >= 0 && order <= 2) {
        static const char* const Phrases[3][2] = {
            {"Vic Formation", "Follow Me"}, {"Tally Ho", "Engage My Target"}, {"Cover Me", "Cover Me"}};
        static const char* const Texts[3][2] = {{"Vice Formation!", "Follow Me!"},
                                                {"Tally Ho!", "Engage My Target!"},
                                                {"Cover Me!", "Cover Me!"}};
        // One choice indexes both tables, so the text matches the spoken phrase. Order 2 has the
        // same entry twice and needs no draw.
        const int choice = order == 2 ? 0 : RandomInt(2);
        FWorld->Sound().Say("Orders_Oskel", Phrases[order][choice]);
        FWorld->AddMessage(Texts[order][choice], this, nullptr);
    }
    for (TMobile* mobile : FWorld->Mobiles) {
        // Derived airplane classes take orders as well, unlike in the targeting commands.
        auto* wingman = dynamic_cast<TDVAirplane*>(mobile);
        if (!wingman || wingman->Leader != Name()) continue;
        TDVPilot* pilot = PilotOf(wingman->Controler());
        if (!pilot || !pilot->TakesOrders()) continue;
        // The delay is drawn anew for each wingman, from 1.1 to 1.35 s, which spreads their
        // reactions.
        pilot->ReceiveOrder(order, static_cast<float>(1.1 + 0.25 * Random()));
    }
}

// --- Equipment ----------------------------------------------------------------------

TDVEquipment* TDVAirplane::AddEquipment(const std::string& className) {
    // The new equipment belongs to the airplane, and the returned pointer stays good while its
    // entry is in Equipments. Its keys, its visual and the weapon groups are left to the caller;
    // LoadFromStrings shows the order.
    const TDVEquipmentFactory* factory = FindEquipmentClass(className);
    Assert(factory != nullptr, "Unknown equipment class " + className);
    std::unique_ptr<TDVEquipment> equipment = (*factory)();
    equipment->Owner = this;
    Equipments.push_back(std::move(equipment));
    return Equipments.back().get();
}

// Rebuilds the sorted list of groups without repeats and selects the first one, whatever was
// selected before. Weapons in Rockets, Guns and Guns give Guns, Rockets with Guns current. Needed
// after the equipment or its groups change.
void TDVAirplane::UpdateWeaponGroups() {
    WeaponGroups.clear();
    for (auto& equipment : Equipments) {
        if (!equipment->IsWeapon()) continue;
        const std::string& group = equipment->Group;
        // Finds the place that keeps the list sorted; an equal group, if there is one, is found at
        // that same place.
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
        if (equipment->IsWeapon() && equipment->Group == group) ammo += equipment->WeaponAmmo();
    return ammo;
}

void TDVAirplane::PrepareImages() {
    for (auto& equipment : Equipments) equipment->Prepare();
}

void TDVAirplane::RenderHUD(const TDVRenderInfo& renderInfo) {
    for (auto& equipment : Equipments) equipment->RenderHUD(renderInfo);
}

void TDVAirplane::RenderWeaponPanel(const TDVRenderInfo& renderInfo, TGLCanvas& canvas, float x, float y,
                                    float size) const {
    (void)renderInfo;
    const TGLLibMaterial* image = Model.empty() ? nullptr : FWorld->Effects().FindModelImage(Model, 256);
    if (image) {
        const TGLMaterialLibrary* library = &FWorld->Materials();
        DrawTexturedQuad(canvas, *image, library, x, y, 2 * size, TVector(0.753f, 0.753f, 0.753f, 1));
        // The image's tag is 1000 / the model's radius: model units to panel units.
        const float scale = size * static_cast<float>(image->Tag) / 1000;
        // With a model radius of 10 the tag is 100, so a size of 80 gives a scale of 8. A station
        // 5 units to the left is then drawn 40 to the left of x.
        for (const std::string& group : WeaponGroups) {
            canvas.SetPenColor(group == CurrentWeaponGroup ? 0x0000FF : 0xFFFFFF);
            for (const auto& equipment : Equipments) {
                if (equipment->Group != group) continue;
                // Top view: the airplane's left to the left, its nose up.
                const float px = x - equipment->Position.x * scale;
                const float py = y - equipment->Position.z * scale;
                switch (equipment->PanelStation()) {
                case TDVPanelStation::psGun:
                    // A thin tick above the station and a thick one below it.
                    canvas.MoveTo(px, py);
                    canvas.SetPenWidth(2);
                    canvas.MoveToRel(0.0f, -16.0f);
                    canvas.LineToRel(0.0f, 16.0f);
                    canvas.SetPenWidth(4);
                    canvas.LineToRel(0.0f, 16.0f);
                    break;
                case TDVPanelStation::psMissile: {
                    const TGLLibMaterial* missile =
                        equipment->Model.empty() ? nullptr
                                                 : FWorld->Effects().FindModelImage(equipment->Model, 128);
                    // A missile of unknown size is left out.
                    if (!missile || missile->Tag <= 0) break;
                    // The tag turns back into a radius here: tag 500 means radius 2, and at scale
                    // 8 the side is 3 x 8 x 2 = 48. That is one and a half times the missile's
                    // true size on the panel.
                    const float side = 3 * scale * 1000 / static_cast<float>(missile->Tag);
                    DrawTexturedQuad(canvas, *missile, library, px, py, side, canvas.PenColorVector());
                    break;
                }
                case TDVPanelStation::psNone:
                    break;
                }
            }
        }
    }
    // Reached without an image too; it closes a primitive the lines above may have left open.
    canvas.StopPrimitive();
}

void TDVAirplane::Replenish() {
    for (auto& equipment : Equipments) equipment->Replenish();
}

void TDVAirplane::Deplete() {
    for (auto& equipment : Equipments) equipment->Deplete();
}

// LastHitTeam is not touched, so a crash after a repair still scores for the team that hit last.
void TDVAirplane::Repair() {
    // The fire's effect and sound stop in the next step.
    Hull = static_cast<float>(HullResistance);
    FireIntensity = 0;
}

// --- Visual -------------------------------------------------------------------------

void TDVAirplane::SetVisual(TGLDummyCube* cube) {
    // The airplane owns its visual, so the old one is released and freed before the new one is
    // taken; passing null only frees it. The cube given must not be the present one, which is gone
    // after this block.
    if (FVisual) {
        if (FVisualBuilt) ReleaseVisual();
        TGLDummyCube* old = FVisual;
        FVisual = nullptr;
        // A cube in the scene has to be freed through its parent's tree; one that was never
        // attached is simply deleted.
        if (old->Parent())
            TGLBaseSceneObject::Free(old);
        else
            delete old;
    }
    FVisual = cube;
    // Built at once from the present Model and engines. Loading keys later renews only the
    // equipment's parts, so the type should be loaded before the visual is set.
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

    // The airplane's own smoke trail: thin at first, growing six times and fading in 4 s.
    FSmokeTrailManager = std::make_unique<TGLPerlinPFXManager>();
    FSmokeTrailManager->Name = Name() + " smoke";
    FSmokeTrailManager->SetShareSprites(FWorld->Scene().SmokeManager);
    FSmokeTrailManager->SetCadencer(FWorld->Scene().Cadencer);
    FSmokeTrailManager->SetRenderer(FWorld->Scene().ParticleRenderer);
    FSmokeTrailManager->BlendingMode = TBlendingMode::bmTransparency;
    FSmokeTrailManager->ParticleSize = 5;
    // The inner alpha starts at 0.1, peaks at 0.55 after 0.4 s and is 0 at 4 s, when a puff of
    // size 5 has grown to 30.
    FSmokeTrailManager->ColorInner = TVector(1, 1, 1, 0.1f);
    FSmokeTrailManager->LifeColors.Clear();
    FSmokeTrailManager->LifeColors.Add(0.4, TVector(1, 1, 1, 0.55f), TVector(0, 0, 0, 0), 1);
    FSmokeTrailManager->LifeColors.Add(4, TVector(1, 1, 1, 0), TVector(0, 0, 0, 0), 6);

    const float density = FWorld->Effects().ParticleDensity > 0 ? FWorld->Effects().ParticleDensity : 1;
    for (int i = 0; i < EngineCount(); ++i) {
        auto* source = FVisual->Effects.AddNew<TGLSourcePFXEffect>();
        // Different starting intervals keep the engines out of step: 0.02, 0.07 and 0.12 s for
        // three engines at density 1. They hold until ProgressEffects sets a common interval while
        // the smoke is on.
        source->SetParticleInterval((0.02 + 0.05 * i) / density);
        source->PositionDispersion = 0.5f;
        source->PositionMode = spmRelative;
        const TVector p = Engine(i)->Position;
        source->InitialPosition = TVector(p.x, p.y, p.z - 3, 1);
        source->VelocityDispersion = 5;
        source->VelocityMode = svmRelative;
        source->SetManager(FSmokeTrailManager.get());
        // Plain pointers: the sources belong to the cube's effects, and ReleaseVisual removes them
        // there.
        FSmokeSources.push_back(source);
    }

    FFlameManager = std::make_unique<TGLPolygonPFXManager>();
    FFlameManager->Name = Name() + " flames";
    FFlameManager->SetRenderer(FWorld->Scene().ParticleRenderer);
    FFlameManager->BlendingMode = TBlendingMode::bmAdditive;
    FFlameManager->NbSides = 13;
    // Three polygons per engine; ProgressEffects finds polygon j of engine i at 3 x i + j.
    FFlameManager->CreateParticles(3 * EngineCount());

    FJetSound = AddLoop(*FVisual, FWorld->Scene().SoundLibrary, "Jet_Loop", FWorld->Sound().EnginesVolume);
    FJetSound->SetPlaying(true);
    FFireSound = AddLoop(*FVisual, FWorld->Scene().SoundLibrary, "Fire_Loop", 1);
    FWindSound = AddLoop(*FVisual, FWorld->Scene().SoundLibrary, "Wind_Loop", 1);

    for (auto& equipment : Equipments) equipment->BuildVisual();
    // Puts the cube in place now, so that it does not stand at its old pose until the first step.
    SyncVisual(*FVisual);
}

// Takes apart what BuildVisual made, with FVisual still set because the effects and behaviours are
// removed from it. SetVisual frees the cube itself afterwards.
void TDVAirplane::ReleaseVisual() {
    Assert(FVisualBuilt, "ReleaseVisual without a built visual");
    // Comes first, while the emitters the sound side may refer to still exist.
    FWorld->Sound().ForgetAirplaneEmitters(*FVisual);
    for (auto& equipment : Equipments) equipment->ReleaseVisual();
    if (FFireSource) TGLBaseSceneObject::Free(FFireSource);
    FFireSource = nullptr;
    if (FModelProxy) TGLBaseSceneObject::Free(FModelProxy);
    FModelProxy = nullptr;
    // The sources are removed before the manager they feed is handed over below, so nothing emits
    // into it any more.
    for (TGLSourcePFXEffect* source : FSmokeSources) FVisual->Effects.Remove(source);
    FSmokeSources.clear();
    // The last puffs of the trail finish their life after the airplane is gone.
    TGLParticleFXManager::FreeWhenEmpty(std::move(FSmokeTrailManager));
    FFlameManager.reset();
    // Pointers to the members, so that one loop both removes each emitter and clears its field.
    for (TGLBSoundEmitter** sound : {&FJetSound, &FFireSound, &FWindSound}) {
        FVisual->Behaviours.Remove(*sound);
        *sound = nullptr;
    }
    FVisualBuilt = false;
}

void TDVAirplane::StartTrail() {
    if (FSmokeSources.empty() || !FSmokeTrailManager) return;
    // A dense trail, and a stretch of it already behind: a burst dated 0.3 s back, emitted
    // from a point moved ahead by a tenth of a second of flight.
    if (FSmokeTrailManager->LifeColors.Count() > 0) FSmokeTrailManager->LifeColors.Items(0).ColorInner.w = 1;
    TGLCadencer* cadencer = FWorld->Scene().Cadencer;
    // Without a cadencer the time is taken as 0.
    const double now = cadencer ? cadencer->CurrentTime() : 0;
    for (TGLSourcePFXEffect* source : FSmokeSources) {
        const float z = source->InitialPosition.z;
        // Moved only for the burst and restored after it: at speed 200 the ten puffs start from a
        // point 20 units ahead, and steady smoke goes on from behind the engine.
        source->InitialPosition.z = Speed() * 0.1f;
        source->Burst(now - 0.3, 10);
        source->InitialPosition.z = z;
    }
}

// Writes the three vectors directly and reports the change once at the end. Positions carry w = 1
// and directions w = 0.
void TDVAirplane::SyncVisual(TGLDummyCube& cube) const {
    cube.Position.DirectVector() = TVector(Position.x, Position.y, Position.z, 1);
    cube.Direction.DirectVector() = TVector(Direction.x, Direction.y, Direction.z, 0);
    cube.Up.DirectVector() = TVector(Up.x, Up.y, Up.z, 0);
    cube.TransformationChanged();
}

// --- Keys ---------------------------------------------------------------------------

void TDVAirplane::SaveToStrings(TStringList& list) const {
    // Written only when set; loading takes a missing key as off.
    if (DenseSmoke) list.SetValue("DenseSmoke", "Y");
    list.SetValue("Model", Model);
    // Numbered from 0 without gaps, because loading stops at the first missing number. Each
    // equipment's own keys are packed into one comma text, with Type telling which class to
    // create.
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
    // The old set is dropped before the new keys are read, so a key that fails does not bring it
    // back. The visuals had to be released above while the equipment still existed.
    Equipments.clear();
    // One index for all the numbered keys: a scan of the list per key would make a type file
    // with many equipment keys take minutes.
    const TKeyIndex keys(list);
    for (int n = 0;; ++n) {
        const std::string value = keys.Value("Equipment" + IntToStr(n));
        // The first gap ends the list: with Equipment0, Equipment1 and Equipment3, two are loaded.
        if (value.empty()) break;
        // Conversion errors name the equipment key; the loader adds the file.
        const std::string key = "Equipment" + IntToStr(n);
        if (n >= MaxEquipments)
            throw EConvertError(key + ": an airplane carries at most " + IntToStr(MaxEquipments) +
                                " equipment (Equipment0 to Equipment" + IntToStr(MaxEquipments - 1) + ")");
        try {
            TStringList equipmentKeys;
            equipmentKeys.SetCommaText(value);
            // The class is created first, then given its keys, and only then its visual, which can
            // thus use what was loaded.
            TDVEquipment* equipment = AddEquipment(equipmentKeys.Value("Type"));
            equipment->LoadFromStrings(equipmentKeys);
            if (FVisualBuilt) equipment->BuildVisual();
        } catch (const EConvertError& e) {
            throw EConvertError(key + ": " + e.what());
        }
    }
    HullResistance = ReadIntKey(list, "HullResistance", 1, 0, MaxHullResistance);
    // Loading also repairs: the hull starts at its full value.
    Hull = static_cast<float>(HullResistance);
    // Runs after the loop because the groups come from the equipment's loaded keys.
    UpdateWeaponGroups();
}
