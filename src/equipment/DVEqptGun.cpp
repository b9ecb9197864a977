/*
 * Runs a gun's salvos, draws its rounds as one points object, works out the lead for aiming and
 * lets a round score its own hit. A trigger pull queues the rounds after the first, and Progress
 * launches them as the interval runs out. RoundList and the points' Positions and Colors share one
 * index, which a round keeps as its Slot, so the three must grow, move and empty together. The
 * engine owns the rounds, and their Gun pointer is the way back: a dying round reports through it,
 * and the gun cuts it before its visual or the gun itself goes. BuildVisual has to come before
 * Launch, which does nothing without the points object.
 */
#include "equipment/DVEqptGun.h"

#include "core/Controler.h"
#include "core/DVUtils.h"
#include "engine/base/Errors.h"
#include "engine/canvas/Canvas.h"
#include "engine/scene/Points.h"
#include "engine/scene/SceneObject.h"
#include "world/DVAirplane.h"
#include "world/DravexEngine.h"

#include <cmath>

namespace {

const TVector RoundColour{1, 1, 0, 1};
// Alpha 0 hides a dead round's point without erasing it, so the points behind it keep the index of
// their rounds.
const TVector DeadRoundColour{0, 0, 0, 0};

} // namespace

// --- TDVEqptGun ----------------------------------------------------------------------------

TDVEqptGun::~TDVEqptGun() {
    UnlinkRounds();
}

// Clears the back pointers first, since a round that outlives the gun would otherwise call
// RoundDied on a destroyed object.
void TDVEqptGun::UnlinkRounds() {
    for (TDVMobileAmmo* round : RoundList)
        if (round) round->Gun = nullptr;
    RoundList.clear();
    RoundsInFlight = 0;
}

void TDVEqptGun::Progress(double dt) {
    TDVEqptWeapon::Progress(dt);
    if (SalvoShotsLeft > 0) {
        SalvoTimer -= static_cast<float>(dt);
        // The interval is added to the timer, not assigned, so lateness carries over. With an
        // interval of 0.1 and a step of 0.25 the timer falls to -0.15, one round goes and it
        // stands at -0.05, so the next step fires again. An interval of 0 gives one round per
        // step.
        if (SalvoTimer < 0) {
            // Every round after the first of a salvo is an alternate round.
            Launch(false);
            SalvoTimer += SalvoInterval;
            --SalvoShotsLeft;
        }
    }
    if (FVisualBuilt) UpdateRoundPoints();
}

// Needs the points object, which UpdateRoundPoints has checked. The write index never passes the
// read index, so the move works in place. Slot must change with the move, or RoundDied would look
// in the wrong place.
void TDVEqptGun::CompactRounds() {
    // Under a trigger held for long the dead slots would pile up: the live rounds move to the
    // front, keeping their order, with their points.
    size_t live = 0;
    for (size_t i = 0; i < RoundList.size(); ++i) {
        TDVMobileAmmo* round = RoundList[i];
        if (!round) continue;
        RoundList[live] = round;
        round->Slot = static_cast<int32_t>(live);
        FRoundPoints->Positions[live] = FRoundPoints->Positions[i];
        FRoundPoints->Colors[live] = FRoundPoints->Colors[i];
        ++live;
    }
    RoundList.resize(live);
    FRoundPoints->Positions.resize(live);
    FRoundPoints->Colors.resize(live);
}

void TDVEqptGun::UpdateRoundPoints() {
    if (!FRoundPoints) return;
    // With 49 rounds in flight 100 slots are compacted (100 > 98); with 50 they are not. Waiting
    // until over half are dead keeps the copying rare.
    if (RoundList.size() > 64 && RoundList.size() > 2 * static_cast<size_t>(RoundsInFlight)) CompactRounds();
    if (RoundsInFlight != 0) {
        FRoundPoints->Visible = true;
        for (size_t i = 0; i < RoundList.size(); ++i)
            if (const TDVMobileAmmo* round = RoundList[i])
                FRoundPoints->Positions[i] =
                    TVector(round->Position.x, round->Position.y, round->Position.z, 1);
    } else {
        RoundList.clear();
        FRoundPoints->Clear();
        FRoundPoints->Visible = false;
    }
}

void TDVEqptGun::BuildVisual() {
    TDVEquipment::BuildVisual();
    TDravexEngine* world = Owner->World();
    // World positions: the points sit under the root, not under the airplane.
    FRoundPoints = world->Scene().RootCube->AddNewChild<TGLPoints>();
    FRoundPoints->Name = Owner->Name() + " rounds";
    FRoundPoints->Style = psSmooth;
    FRoundPoints->Size = 4; // pixels up close, down to 1 with the distance
    FRoundPoints->PointParameters.Enabled = true;
    FRoundPoints->PointParameters.MinSize = 1;
    FRoundPoints->PointParameters.MaxSize = 4;
    // The factors are constant, linear and quadratic. By OpenGL's rule the size is 4 x sqrt(1 /
    // (0.001 x distance)): 4 pixels up to 1000 units, 2 at 4000, and the minimum of 1 from 16000
    // on.
    FRoundPoints->PointParameters.DistanceAttenuation = TVector(0, 0.001f, 0, 0);
    FRoundPoints->Clear();
    FRoundPoints->Visible = false;
    RoundList.clear();
    FVisualBuilt = true;
}

void TDVEqptGun::ReleaseVisual() {
    TDVEquipment::ReleaseVisual();
    if (FRoundPoints) TGLBaseSceneObject::Free(FRoundPoints);
    FRoundPoints = nullptr;
    // The rounds fly on and can still hit, but report to nobody.
    UnlinkRounds();
    FVisualBuilt = false;
}

void TDVEqptGun::StartSalvo(int32_t count, float interval, int32_t consumption, const char* sound) {
    PlaySoundAtOwner(*this, sound);
    // The first round comes from the weapon's own fire call that follows, so a count of 3 leaves 2
    // for Progress. A salvo still running is replaced, not extended: its remaining rounds are
    // dropped.
    SalvoShotsLeft = count - 1;
    SalvoTimer = SalvoInterval = interval;
    Owner->World()->Scoreboard().AddTeamStat(Owner->Team, consumption, 0);
}

void TDVEqptGun::FirePrimary() {
    if (CanFirePrimary())
        StartSalvo(PrimarySalvoCount, PrimarySalvoInterval, PrimaryConsumption, "MGun_Short");
    TDVEqptWeapon::FirePrimary();
}

void TDVEqptGun::FireAlternate() {
    if (CanFireAlternate())
        StartSalvo(AlternateSalvoCount, AlternateSalvoInterval, AlternateConsumption, "MGun_Long");
    TDVEqptWeapon::FireAlternate();
}

void TDVEqptGun::Launch(bool primary) {
    // Without the points object a round would have no point to match its slot, so nothing is
    // launched.
    if (!Owner || !Owner->Visual() || !FRoundPoints) return;
    const TDVAirplane& owner = *Owner;
    auto* round = new TDVMobileAmmo(owner.GameEngine()); // owned by the engine
    round->Team = owner.Team;
    round->Position = owner.Position + ToWorldAxes(owner, Position);
    round->Position.w = 1;
    round->Direction = owner.Direction;
    round->Up = owner.Up;
    round->SetVelocity(owner.Velocity() + ToWorldAxes(owner, InitialVelocity));
    auto* volume = new TCollisionVolume(round); // owned by the round
    volume->CollisionType = ctAmmo;
    volume->SetSize(TVector(3, 3, 3, 0));
    // Taken before the push, the list's size is the index the round is about to get; the position
    // and colour added below land on the same index.
    round->Slot = static_cast<int32_t>(RoundList.size());
    RoundList.push_back(round);
    round->Gun = this;
    round->TimeLeft = TimeToLive;
    round->Damage = primary ? PrimaryDamage : AlternateDamage;
    FRoundPoints->AddPosition(round->Position);
    FRoundPoints->AddColor(RoundColour);
    ++RoundsInFlight;
    (new TControlerGravity())->SetControlled(round); // owned by the round
}

void TDVEqptGun::RoundDied(const TDVMobileAmmo& round) {
    const auto slot = static_cast<size_t>(round.Slot);
    // The identity check keeps a round from emptying a slot that holds another one.
    if (slot < RoundList.size() && RoundList[slot] == &round) RoundList[slot] = nullptr;
    if (FRoundPoints && slot < FRoundPoints->Colors.size()) FRoundPoints->Colors[slot] = DeadRoundColour;
    --RoundsInFlight;
}

float TDVEqptGun::AimPoint(TVector& point, int iterations) const {
    const TDVAirplane& owner = *Owner;
    const TMobile* target = owner.Target;
    if (!target) {
        // With a life of 5 and a forward speed of 200 the point lies 1000 units ahead. The 0
        // returned makes RenderHUD keep its cross at the centre of the screen.
        point = owner.Position + owner.Direction * (TimeToLive * InitialVelocity.z);
        point.w = 1;
        return 0;
    }
    const float t = LeadPoint(*target, iterations, point);
    // TimeToLive may be loaded as 0, which must not become a divisor.
    return TimeToLive > 0 ? t / TimeToLive : 0;
}

float TDVEqptGun::LeadPoint(const TMobile& target, int iterations, TVector& point) const {
    const TDVAirplane& owner = *Owner;
    // The owner's speed is added as a plain number, as if it flew straight along the line of fire.
    const float speed = VectorLength(InitialVelocity) + owner.Speed();
    const float t = InterceptTime(iterations, owner.Position, target.Position, target.Velocity(), speed);
    point = target.Position + target.Velocity() * t;
    // Half of the rounds' 10 units per second squared: a flight of 2 seconds raises the aim by 20
    // units.
    point.z += 5 * t * t; // the rounds drop under gravity meanwhile
    point.w = 1;
    return t;
}

TDVWeaponAim TDVEqptGun::AimFor(const TMobile& target, int leadIterations) const {
    TDVWeaponAim aim;
    LeadPoint(target, leadIterations, aim.Point);
    return aim;
}

void TDVEqptGun::RenderHUD(const TDVRenderInfo& renderInfo) {
    if (!Owner || !IsSelected() || TargetingAssist < 0) return;
    TVector point;
    const float f = AimPoint(point, 2);
    float x = static_cast<float>(renderInfo.BufferWidth / 2);
    float y = static_cast<float>(renderInfo.BufferHeight / 2);
    const bool ahead = f > 0 && Owner->IsInFront(point);
    if (ahead) {
        const TVector screen = renderInfo.Project(point);
        x = screen.x;
        // Project counts y from the bottom and the canvas from the top: on a view 768 high, 700
        // becomes 68.
        y = static_cast<float>(renderInfo.BufferHeight) - screen.y;
    }
    std::unique_ptr<TGLCanvas> canvas = CreateCanvas(renderInfo);
    canvas->SetPenAlpha(1);
    if (const TMobile* target = Owner->Target) {
        canvas->SetPenWidth(3);
        // Colours are 0x00BBGGRR: green for a target of the owner's team, red for another.
        canvas->SetPenColor(target->Team == Owner->Team ? 0x00FF00 : 0x0000FF);
    } else {
        canvas->SetPenWidth(1);
        canvas->SetPenColor(0xFFFFFF);
    }
    if (ahead && f < 1) {
        // The open cross: the rounds reach the target within their life. A target behind
        // gets the full cross at the centre, however close it is.
        canvas->MoveTo(x - 15, y - 15);
        canvas->LineTo(x - 7.5f, y - 7.5f);
        canvas->MoveTo(x + 7.5f, y + 7.5f);
        canvas->LineTo(x + 15, y + 15);
        canvas->MoveTo(x - 15, y + 15);
        canvas->LineTo(x - 7.5f, y + 7.5f);
        canvas->MoveTo(x + 7.5f, y - 7.5f);
        canvas->LineTo(x + 15, y - 15);
    } else {
        canvas->MoveTo(x - 15, y - 15);
        canvas->LineTo(x + 15, y + 15);
        canvas->MoveTo(x - 15, y + 15);
        canvas->LineTo(x + 15, y - 15);
    }
    canvas->StopPrimitive();
}

void TDVEqptGun::SaveToStrings(TStringList& list) const {
    TDVEqptWeapon::SaveToStrings(list);
    list.SetValue("TimeToLive", SingleToStr(TimeToLive));
    list.SetValue("TargetingAssist", IntToStr(TargetingAssist));
    list.SetValue("PrimaryDamage", IntToStr(PrimaryDamage));
    list.SetValue("PrimarySalvoCount", IntToStr(PrimarySalvoCount));
    list.SetValue("PrimarySalvoInterval", SingleToStr(PrimarySalvoInterval));
    list.SetValue("AlternateDamage", IntToStr(AlternateDamage));
    list.SetValue("AlternateSalvoCount", IntToStr(AlternateSalvoCount));
    list.SetValue("AlternateSalvoInterval", SingleToStr(AlternateSalvoInterval));
}

void TDVEqptGun::LoadFromStrings(const TStringList& list) {
    TDVEqptWeapon::LoadFromStrings(list);
    constexpr double MaxDamage = 1000000, MaxRounds = 1000, MaxSeconds = 600;
    TimeToLive = ReadRealKey(list, "TimeToLive", 5, 0, MaxSeconds);
    TargetingAssist = StrToIntDef(list.Value("TargetingAssist"), -1);
    PrimaryDamage = ReadIntKey(list, "PrimaryDamage", 5, 0, MaxDamage);
    // The lower bound of 1 keeps the count of rounds still to come, count - 1, from going
    // negative.
    PrimarySalvoCount = ReadIntKey(list, "PrimarySalvoCount", 1, 1, MaxRounds);
    PrimarySalvoInterval = ReadRealKey(list, "PrimarySalvoInterval", 0.1, 0, MaxSeconds);
    // The alternate defaults are the primary values just read, so the primary keys must be read
    // first: a list with only PrimaryDamage 8 gives 8 for both.
    AlternateDamage = ReadIntKey(list, "AlternateDamage", PrimaryDamage, 0, MaxDamage);
    AlternateSalvoCount = ReadIntKey(list, "AlternateSalvoCount", PrimarySalvoCount, 1, MaxRounds);
    AlternateSalvoInterval = ReadRealKey(list, "AlternateSalvoInterval", PrimarySalvoInterval, 0, MaxSeconds);
}

// --- TDVMobileAmmo -------------------------------------------------------------------------

TDVMobileAmmo::TDVMobileAmmo(TGameEngine* engine) : TMobile(engine) {
    // A round keeps no references to other mobiles: it need not hear who comes and goes.
    HearsMembership = false;
}

TDVMobileAmmo::~TDVMobileAmmo() {
    if (Gun) Gun->RoundDied(*this);
    Gun = nullptr;
}

void TDVMobileAmmo::Progress(double dt) {
    TMobile::Progress(dt);
    TimeLeft -= static_cast<float>(dt);
    // Must stay the last statement, as the round frees itself here. Exactly 0 seconds left still
    // lives until the next step.
    if (TimeLeft < 0) TMobile::Free(this); // expires without any effect
}

void TDVMobileAmmo::Notify(TMobile* other, unsigned char operation) {
    TMobile::Notify(other, operation);
    // Several collisions may be reported before the round is gone; the flag lets only the first
    // one count.
    if (operation != opCollision || Terminated) return;
    auto* world = dynamic_cast<TDravexEngine*>(GameEngine());
    if (!world) return;
    // A collision with no other mobile is the ground.
    if (!other) {
        world->Effects().GroundImpact(Position);
        Terminated = true;
        return;
    }
    auto* airplane = dynamic_cast<TDVAirplane*>(other);
    if (!airplane || airplane->Team == Team) return; // friendly rounds pass through
    airplane->TakeDamage(Position, Team, static_cast<float>(Damage));
    world->Effects().HitImpact(Position);
    Terminated = true;
}

// Answers false for a null mobile, and for a round whose gun has released its visual, since the
// link is gone by then.
bool IsRoundOf(const TMobile* mobile, const TDVAirplane* airplane) {
    const auto* round = dynamic_cast<const TDVMobileAmmo*>(mobile);
    return round && round->Gun && round->Gun->Owner == airplane;
}
