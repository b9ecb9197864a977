/*
 * Turns a missile shown on an airplane's pylon into a flying one, and for guided launchers decides
 * when firing is allowed. Loading resolves the controller class and checks the missile type, so
 * that a launch can rely on both. After that Fire in the base weapon calls Launch, which ends in
 * the virtual LaunchMissile. The guided launcher's Progress renews the lock each step; its fire
 * tests and HUD only read the result. The pylon's model is shared state: once it is gone there is
 * no shot, hence no lock.
 */
#include "equipment/DVEqptMissile.h"

#include "core/HudDrawing.h"
#include "core/ScriptReader.h"
#include "engine/base/Errors.h"
#include "engine/base/FileService.h"
#include "engine/canvas/Canvas.h"
#include "engine/scene/Proxy.h"
#include "engine/scene/SceneObject.h"
#include "engine/sound/Sound.h"
#include "equipment/DVMissile.h"
#include "pilots/DVControlerTrackers.h"
#include "world/DravexEngine.h"
#include "world/PlayerName.h"

#include <algorithm>
#include <cmath>

namespace {

// The missile type file as the launches read it: the engine's copy when the launcher's airplane
// has one (one reading per mission, however many launchers share the file), checked once;
// errors name the file as a key of the airplane's type file.
const TStringList& AmmoTypeLines(const TDVAirplane* owner, const std::string& fileName, TTypeFile& own) {
    if (fileName.empty()) throw EConvertError("AmmoType: a missile launcher needs a missile type file");
    TGameEngine* engine = owner ? owner->GameEngine() : nullptr;
    // Points at the caller's object until an engine supplies its shared copy. Without an engine
    // the returned reference lies inside "own", so the caller must keep that alive as long as it
    // uses the lines.
    TTypeFile* file = &own;
    try {
        // A missing file is a bad key of the airplane's type file, named with it.
        if (engine) {
            file = &engine->TypeFile(fileName);
        } else {
            own.Lines.Lines = LoadLinesFromFile(fileName);
            Preprocess(own.Lines, fileName);
        }
    } catch (const EFileError& e) {
        throw EConvertError(std::string("AmmoType: ") + e.what());
    } catch (const EConvertError& e) {
        throw EConvertError("AmmoType " + fileName + ": " + e.what());
    } catch (const EAssertionFailed& e) {
        throw EAssertionFailed("AmmoType " + fileName + ": " + e.what());
    }
    // The flag is set only after a check that passed, so a bad file fails again for the next
    // launcher that names it.
    if (!file->Checked) {
        try {
            CheckMissileType(file->Lines);
        } catch (const EConvertError& e) {
            throw EConvertError("AmmoType " + fileName + ": " + e.what());
        } catch (const EAssertionFailed& e) {
            throw EAssertionFailed("AmmoType " + fileName + ": " + e.what());
        }
        file->Checked = true;
    }
    return file->Lines;
}

} // namespace

// --- TDVEqptMissile ------------------------------------------------------------------------

bool TDVEqptMissile::HasShot(bool primary) const {
    return ModelProxy != nullptr && TDVEqptWeapon::HasShot(primary);
}

TDVPanelStation TDVEqptMissile::PanelStation() const {
    return ModelProxy != nullptr ? TDVPanelStation::psMissile : TDVPanelStation::psNone;
}

// ReleaseVisual is virtual, so a guided launcher drops its locking tone here too.
void TDVEqptMissile::Deplete() {
    ReleaseVisual();
    Ammo = 0;
}

// Both triggers launch the same missile. They differ only in the ammunition and cool-down that
// Fire has already charged.
void TDVEqptMissile::Launch(bool) {
    LaunchMissile();
}

TDVMissile* TDVEqptMissile::LaunchMissile() {
    // Only the missile on the pylon can leave it.
    if (!ModelProxy || !Owner || !FFactory) return nullptr;
    TDVAirplane& owner = *Owner;
    TDravexEngine* world = owner.World();
    world->Scoreboard().AddTeamStat(owner.Team, 1, 1);
    PlaySoundAtOwner(*this, "Blast_Small");

    auto* missile = new TDVMissile(world); // owned by the engine
    try {
        // The type file read when the airplane was loaded: a launch reads no file.
        TTypeFile own;
        missile->LoadFromFileLines(AmmoTypeLines(Owner, AmmoType, own), AmmoType);
    } catch (...) {
        // The engine owns the missile from its construction, so one that failed to load has to be
        // freed here or it would stay in the world half set up.
        TMobile::Free(missile);
        throw;
    }
    missile->Team = owner.Team;
    // The pylon's offset is in the airplane's axes and must be turned before it is added: an
    // offset of (2, -1, 0) stays two units to the left and one below, even when the airplane is
    // rolled.
    missile->Position = owner.Position + ToWorldAxes(owner, Position);
    missile->Position.w = 1;
    missile->Direction = owner.Direction;
    missile->Up = owner.Up;
    missile->SetVelocity(owner.Velocity() + ToWorldAxes(owner, InitialVelocity));
    missile->SetThrottle(2);
    // The visual hangs under the scene's root, not under the airplane, so the missile does not
    // follow its launcher's movements.
    missile->SetVisual(world->Scene().RootCube->AddNewChild<TGLDummyCube>());
    missile->StartTrail();

    TControler* controler = (*FFactory)().release();
    controler->SetControlled(missile); // the missile owns it
    LoadFromCommaText(*controler, ControlerParams);

    // The pylon is empty until Replenish.
    ReleaseVisual();
    return missile;
}

void TDVEqptMissile::SaveToStrings(TStringList& list) const {
    TDVEqptWeapon::SaveToStrings(list);
    list.SetValue("Controler", ControlerClass);
    list.SetValue("ControlerParams", ControlerParams);
}

// The base must load first because it reads AmmoType, which the last line needs. The returned
// lines are dropped; the call is made for its checks and, with an engine, leaves the type file
// read for the launches.
void TDVEqptMissile::LoadFromStrings(const TStringList& list) {
    TDVEqptWeapon::LoadFromStrings(list);
    ControlerClass = list.Value("Controler");
    FFactory = FindControlerClass(ControlerClass);
    Assert(FFactory != nullptr, "Unknown Controler " + ControlerClass);
    ControlerParams = list.Value("ControlerParams");
    TTypeFile own;
    AmmoTypeLines(Owner, AmmoType, own);
}

// --- TDVEqptGuidedMissile ------------------------------------------------------------------

void TDVEqptGuidedMissile::Progress(double dt) {
    TDVEqptMissile::Progress(dt);
    const TMobile* target = Owner ? Owner->Target : nullptr;
    InLockCone = false;
    if (IsSelected() && HasShot(true) && target) {
        const TVector d = target->Position - Owner->Position;
        const float distance = VectorLength(d);
        // A target at the owner's very place counts as dead ahead. The clamp matters because
        // rounding can push the cosine just above 1, where acos gives NaN. With LockAngle 0.25, a
        // target 1000 ahead and 200 aside is at 0.197 radians and inside; at 300 aside it is at
        // 0.291 and outside.
        const float c = distance > 0 ? VectorDotProduct(d, Owner->Direction) / distance : 1;
        InLockCone = distance < 1.5f * MaxRange && std::acos(std::clamp(c, -1.0f, 1.0f)) < LockAngle;
    }
    // Any break, even for one step, costs the whole delay again. A launch has this effect too: the
    // empty pylon fails HasShot, so the lock is gone at the next step.
    if (!InLockCone) {
        if (FBuzzSound && FBuzzSound->Playing()) FBuzzSound->SetPlaying(false);
        Locked = false;
        LockTimer = LockDelay;
        return;
    }
    // Refilling the timer also ends an existing lock, since Locked is worked out from it below:
    // with a delay of 3 and a step of 0.02 the timer stands at 2.98 after a switch.
    if (Owner->Target != LockTarget) {
        LockTimer = LockDelay;
        LockTarget = Owner->Target;
    }
    const bool wasLocked = Locked;
    LockTimer -= static_cast<float>(dt);
    Locked = LockTimer <= 0;
    if (FBuzzSound) {
        if (!Locked && !FBuzzSound->Playing()) FBuzzSound->SetPlaying(true);
        if (Locked && FBuzzSound->Playing()) FBuzzSound->SetPlaying(false);
        if (Locked && !wasLocked) PlaySoundAtOwner(*this, "Missile_Lock");
    }
}

void TDVEqptGuidedMissile::BuildVisual() {
    TDVEqptMissile::BuildVisual();
    if (!ModelProxy || !IsPlayerName(Owner->Name())) return;
    // Progress starts and stops this endless loop; here it is only set up.
    FBuzzSound = Owner->Visual()->Behaviours.AddNew<TGLBSoundEmitter>();
    FBuzzSound->Source.SoundLibrary = Owner->World()->Scene().SoundLibrary;
    FBuzzSound->Source.SoundName = "Buzz_Loop";
    FBuzzSound->Source.NbLoops = ContinuousLoops;
    FBuzzSound->Source.Volume = 0.4f;
    FBuzzSound->Source.Frequency = 2000;
}

// Also runs at each launch through the base's LaunchMissile. When the owner's visual is already
// gone, the emitter went with it, so only the pointer is cleared.
void TDVEqptGuidedMissile::ReleaseVisual() {
    TDVEqptMissile::ReleaseVisual();
    if (FBuzzSound && Owner && Owner->Visual()) Owner->Visual()->Behaviours.Remove(FBuzzSound);
    FBuzzSound = nullptr;
}

void TDVEqptGuidedMissile::RenderHUD(const TDVRenderInfo& renderInfo) {
    if (!Owner || !IsSelected()) return;
    const TDVAirplane& owner = *Owner;
    const int w = renderInfo.BufferWidth, h = renderInfo.BufferHeight;
    const float cx = static_cast<float>(w / 2), cy = static_cast<float>(h / 2);
    // A point one unit from the airplane on the upper edge of the cone: for 0.25 radians, 0.969
    // forward and 0.247 up. Its projected distance from the middle of the view becomes the
    // circle's radius.
    const TVector edge =
        owner.Position + owner.Direction * std::cos(LockAngle) + owner.Up * std::sin(LockAngle);
    const TVector edgeOnScreen = renderInfo.Project(TVector(edge.x, edge.y, edge.z, 1));
    const float r = std::hypot(edgeOnScreen.x - cx, edgeOnScreen.y - cy);
    std::unique_ptr<TGLCanvas> canvas = CreateCanvas(renderInfo);
    canvas->SetPenColor(0xFFFFFF);
    if (InLockCone && owner.Target) {
        if (Locked) canvas->SetPenColor(0x0000FF);
        canvas->SetPenWidth(2);
        const TVector target = renderInfo.Project(owner.Target->Position);
        // Projected heights count from the bottom, the canvas's from the top: 700 in a buffer 768
        // high is drawn at 68. The pen's colour and width carry over to the circle below.
        canvas->MoveTo(target.x, static_cast<float>(h) - target.y);
        DrawDiamond(*canvas, static_cast<int>(std::lround(0.1f * r + 5)));
    }
    canvas->Ellipse(cx, cy, r, r);
    canvas->StopPrimitive();
}

// No lead is computed from the target's velocity, so the iteration count goes unused.
TDVWeaponAim TDVEqptGuidedMissile::AimFor(const TMobile& target, int) const {
    return {TVector(target.Position.x, target.Position.y, target.Position.z, 1), TVector(0, 0, 0, 0)};
}

// Locked dates from the last Progress. Without it Fire does nothing and makes no dry click,
// because the shot itself is still there.
bool TDVEqptGuidedMissile::CanFirePrimary() const {
    return Locked && TDVEqptMissile::CanFirePrimary();
}

bool TDVEqptGuidedMissile::CanFireAlternate() const {
    return Locked && TDVEqptMissile::CanFireAlternate();
}

// The cast relies on the class check made at loading. The owner may have lost its target since the
// last Progress; the missile then leaves with none and nobody is warned.
TDVMissile* TDVEqptGuidedMissile::LaunchMissile() {
    TDVMissile* missile = TDVEqptMissile::LaunchMissile();
    if (!missile) return nullptr;
    auto* tracker = dynamic_cast<TDVControlerMissileTracker*>(missile->Controler());
    Assert(tracker != nullptr, "A guided missile needs a TDVControlerMissileTracker, not " + ControlerClass);
    TMobile* target = Owner->Target;
    missile->Target = target;
    tracker->Target = target;
    if (target) target->Notify(missile, opTargeted);
    return missile;
}

void TDVEqptGuidedMissile::Notify(TMobile* other, unsigned char operation) {
    TDVEqptMissile::Notify(other, operation);
    // Only the address is compared. Clearing it keeps a later mobile at the same address from
    // passing for the old target and inheriting its timer.
    if (operation == opRemoved && other != nullptr && other == LockTarget) LockTarget = nullptr;
}

// The timer and the lock are not saved, so a loaded launcher starts with the full delay.
void TDVEqptGuidedMissile::SaveToStrings(TStringList& list) const {
    TDVEqptMissile::SaveToStrings(list);
    list.SetValue("LockDelay", SingleToStr(LockDelay));
    list.SetValue("LockAngle", SingleToStr(LockAngle));
}

void TDVEqptGuidedMissile::LoadFromStrings(const TStringList& list) {
    TDVEqptMissile::LoadFromStrings(list);
    LockDelay = ReadRealKey(list, "LockDelay", 3, 0, 3600);
    LockAngle = ReadRealKey(list, "LockAngle", 0.25, 0, 3.14159265358979);
    LockTimer = LockDelay;
    // Checked now rather than at the first launch in flight.
    const std::unique_ptr<TControler> probe = (*FFactory)();
    Assert(dynamic_cast<TDVControlerMissileTracker*>(probe.get()) != nullptr,
           "A guided missile needs a TDVControlerMissileTracker, not " + ControlerClass);
}
