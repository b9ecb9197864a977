#include "pilots/DVControlerAI.h"

#include "core/DVUtils.h"
#include "core/GameEngine.h"
#include "core/Random.h"
#include "engine/base/Errors.h"
#include "equipment/DVEqptGun.h"
#include "equipment/DVMissile.h"
#include "world/DVAirplane.h"
#include "world/DravexEngine.h"
#include "world/PlayerName.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

namespace {

float Clamp(float v, float lo, float hi) {
    return std::min(std::max(v, lo), hi);
}

float Sign(float x) {
    return x > 0 ? 1.0f : x < 0 ? -1.0f : 0.0f;
}

float R() {
    return static_cast<float>(Random());
}

const char* const OrderTexts[6] = {"EngageEnemies", "EngageTarget", "FollowLeader",
                                   "CoverLeader",   "AssistLeader", "GoTo"};
const char* const LevelTexts[6] = {"Harmless", "Noob", "Recruit", "Soldier", "Veteran", "Ace"};

const char* const VoiceSet = "Combat_Tavrin";

// The lowest level that turns across an inbound missile's path when it evades it.
constexpr TAILevel BeamLevel = alAce;

// How the steering holds a turning point: within HoldNear radians of the nose the tracker's roll
// and the rudder aim; beyond HoldNear + HoldBlend the wings roll the point overhead. A pilot who
// leads its aim twice (LeadIterations, from the Veteran up) rolls overhead where the point will
// be SightAhead seconds later, had the line of sight kept turning as in the last step.
constexpr float HoldNear = 0.035f, HoldBlend = 0.1f, RudderGain = 10, RollGain = 1, RollDamping = 0.3f;
constexpr float SightAhead = 0.5f;

// Ground ahead higher than where the thin air takes CeilingPull of a pilot's pull is turned away
// from, banked GroundTurnBank radians.
constexpr float CeilingPull = 0.8f, GroundTurnBank = 1.45f;

// The parameters of one skill level. ThreatThreshold is ThreatThreshold + RandomInt
// (ThreatSpread) seconds and MissileReload is MissileReload + ReloadSpread x r, both drawn when
// the level is set, the threshold first; a spread of 0 draws nothing.
struct TAILevelRow {
    float LookAhead;
    int ThreatThreshold, ThreatSpread;
    float MissileReload, ReloadSpread;
    float AirBrakeChance, EvadeDuration, CloseRange, EvadeRollChance;
    int32_t LeadIterations;
    float AimExponent, SteeringAuthority, IntegralGain;
};

// clang-format off
const TAILevelRow AILevels[6] = {
    //             look  threat   reload        brake  evade close  roll  lead  aim   steer  integral
    /* Harmless */ {10,   0, 0,   10,    0,     0,     4,    3,     0,    0,    0.3f, 0.5f,  0.1f},
    /* Noob     */ {10,   0, 6,   0.2f,  5,     0,     3,    2,     0.1f, 0,    0.4f, 0.7f,  0.1f},
    /* Recruit  */ {8,    0, 10,  0.75f, 3,     0.1f,  2,    1.5f,  0.3f, 1,    0.5f, 0.77f, 0.2f},
    /* Soldier  */ {8,    5, 5,   0.75f, 0.5f,  0.2f,  1,    1.2f,  0.5f, 1,    0.7f, 0.85f, 0.2f},
    /* Veteran  */ {6,    5, 5,   0.9f,  0,     0.3f,  1,    1,     0.8f, 2,    0.9f, 0.95f, 0.2f},
    /* Ace      */ {5,    6, 3,   0.8f,  0,     0.4f,  1,    0.6f,  1,    2,    1,    1,     0.2f},
};
// clang-format on

} // namespace

const char* AIOrderText(int order) {
    return order >= 0 && order < 6 ? OrderTexts[order] : "";
}

const char* AILevelText(int level) {
    return level >= 0 && level < 6 ? LevelTexts[level] : "";
}

TAIOrder ParseAIOrder(const std::string& text) {
    if (text.empty()) return aoEngageEnemies;
    for (int i = 0; i < 5; ++i)
        if (text == OrderTexts[i]) return static_cast<TAIOrder>(i);
    return aoGoTo;
}

TAILevel ParseAILevel(const std::string& text) {
    for (int i = 0; i < 5; ++i)
        if (text == LevelTexts[i]) return static_cast<TAILevel>(i);
    return alAce;
}

TAILevel ShiftAILevel(TAILevel level, int offset) {
    const int shifted = std::max(0, std::min(5, static_cast<int>(level) + offset));
    return static_cast<TAILevel>(shifted);
}

bool AIGunFires(float c, float aimExponent, float targetRadius, float distance) {
    if (c <= 0) return false;
    const float q = std::pow(c, aimExponent);
    const float s = Clamp((targetRadius + 10) / (distance + 100), 0, 1);
    const float k = std::sqrt(1 - s * s);
    return q > std::pow(k, 1 / aimExponent);
}

// --- Keys and levels -------------------------------------------------------------------------

TDVControlerAI::TDVControlerAI() {
    Threats.reserve(8);
}

void TDVControlerAI::SaveToStrings(TStringList& list) const {
    TGameEngineObject::SaveToStrings(list);
}

void TDVControlerAI::LoadFromStrings(const TStringList& list) {
    TGameEngineObject::LoadFromStrings(list);
    FKeysRead = true;
    IntegralGain = 0.2f;
    Order = ParseAIOrder(list.Value("Order"));
    OrderParam = list.Value("OrderParam");
    GoToPoint = TVector(0, 0, 0, 1);
    if (Order == aoGoTo && !OrderParam.empty()) {
        try {
            const TVector p = ParseVector(OrderParam);
            GoToPoint = TVector(p.x, p.y, p.z, 1);
        } catch (const EConvertError& e) {
            throw EConvertError(std::string("OrderParam: ") + e.what());
        }
    }
    TAILevel level = ParseAILevel(list.Value("AILevel"));
    const TDVAirplane* airplane = Airplane();
    if (airplane && airplane->World()) level = ShiftAILevel(level, airplane->World()->Settings().Difficulty);
    SetLevel(level);
}

void TDVControlerAI::SetLevel(TAILevel level) {
    Level = level <= alAce ? level : alAce;
    const TAILevelRow& row = AILevels[Level];
    LookAhead = row.LookAhead;
    ThreatThreshold =
        static_cast<float>(row.ThreatThreshold + (row.ThreatSpread > 0 ? RandomInt(row.ThreatSpread) : 0));
    MissileReload = row.MissileReload + (row.ReloadSpread > 0 ? row.ReloadSpread * R() : 0.0f);
    AirBrakeChance = row.AirBrakeChance;
    EvadeDuration = row.EvadeDuration;
    CloseRange = row.CloseRange;
    EvadeRollChance = row.EvadeRollChance;
    LeadIterations = row.LeadIterations;
    AimExponent = row.AimExponent;
    SteeringAuthority = row.SteeringAuthority;
    IntegralGain = row.IntegralGain;
}

void TDVControlerAI::SetOrder(uint8_t order) {
    Order = order;
    State = TAIState::Choosing;
}

void TDVControlerAI::ReceiveOrder(int order, float delay) {
    // An order outside 0..2 is kept as such, and refused when it comes to be carried out.
    PendingOrder = static_cast<uint8_t>(order >= 0 && order <= 2 ? order : 255);
    PendingOrderDelay = delay;
}

void TDVControlerAI::Steer(float roll, float pitch, float yaw) {
    TDVControlerTracker::Steer(roll * SteeringAuthority, pitch * SteeringAuthority, yaw * SteeringAuthority);
}

void TDVControlerAI::Track(double dt) {
    const TDVAirplane* airplane = Airplane();
    if (!airplane) return;
    TTrackInputs inputs = TrackInputs();
    const TVector line = VectorNormalize(inputs.Lead - airplane->Position);
    const int32_t tick = airplane->GameEngine() ? airplane->GameEngine()->Tick : 0;
    // The angles the line of sight turned in one step about the right wing (up positive) and
    // about the up axis (left positive); a jump (a new point) is no turn.
    float turnedPitch = 0, turnedYaw = 0;
    if (FSightTick == tick - 1) {
        const TVector turned = VectorCrossProduct(FSightLine, line);
        if (VectorLength(turned) < 0.05f) {
            turnedPitch = VectorDotProduct(turned, airplane->RightVector());
            turnedYaw = VectorDotProduct(turned, airplane->Up);
        }
    }
    FSightLine = line;
    FSightTick = tick;
    // The pitch turn is fed forward into the pull.
    if (airplane->MaxPitch > 0) inputs.Pitch = Clamp(inputs.Pitch + turnedPitch / airplane->MaxPitch, -1, 1);
    // Off the nose, the wings roll the point overhead, where the pull brings the nose to it (the
    // tracker's roll levels the wings for small turn demands, which loses a turning point
    // sideways); on the nose, the tracker's roll and the rudder take out what is left beside it.
    // The better pilots roll overhead where the point will be in a moment, so that the nose holds
    // it while it turns (rolling its present place overhead lags a target that turns across the
    // nose: the wings swing from side to side and the nose passes the point without holding it).
    float a = 0, b = 0;
    airplane->AnglesTo(inputs.Lead, a, b);
    const float sightSteps = dt > 0 && LeadIterations >= 2 ? SightAhead / static_cast<float>(dt) : 0.0f;
    const float aheadYaw = a + sightSteps * turnedYaw, aheadPitch = b + sightSteps * turnedPitch;
    const float off = std::acos(Clamp(VectorDotProduct(airplane->Direction, line), -1, 1));
    const float offAhead = std::min(std::sqrt(aheadYaw * aheadYaw + aheadPitch * aheadPitch), 3.0f);
    const float w = Clamp((std::max(off, offAhead) - HoldNear) / HoldBlend, 0, 1);
    const float rolling = airplane->MaxRoll > 0 ? airplane->RollRate / airplane->MaxRoll : 0;
    inputs.Roll = (1 - w) * inputs.Roll +
                  w * Clamp(RollGain * std::atan2(aheadYaw, aheadPitch) - RollDamping * rolling, -1, 1);
    if (off < HoldNear + HoldBlend) inputs.Yaw = Clamp(inputs.Yaw - RudderGain * a, -1, 1);
    Steer(inputs.Roll, inputs.Pitch, inputs.Yaw);
}

TMobile* TDVControlerAI::FindLeader() const {
    const TDVAirplane* airplane = Airplane();
    if (!airplane || airplane->Leader.empty()) return nullptr;
    const TGameEngine* engine = airplane->GameEngine();
    return engine ? engine->FindMobile(airplane->Leader) : nullptr;
}

// --- The step ------------------------------------------------------------------------------

void TDVControlerAI::Progress(double dt) {
    TDVControlerTracker::Progress(dt);
    TDVAirplane* airplane = Airplane();
    if (!airplane) return;
    // A pilot given no keys at all flies as an "Ace" of its order "EngageEnemies", as if it had
    // been given empty ones (otherwise it would have no skill, and no steering, at all).
    if (!FKeysRead) LoadFromStrings(TStringList{});
    const float step = static_cast<float>(dt);
    MissileCooldown -= step;
    RadioCooldown -= step;
    if (PendingOrderDelay > 0) {
        PendingOrderDelay -= step;
        if (PendingOrderDelay <= 0) CarryOutLeaderOrder();
    }
    if (State == TAIState::AvoidingGround) State = TAIState::Choosing;
    ForgetLuredThreats();
    if (TerrainAhead(LookAhead) || TurningFromGround()) {
        State = TAIState::AvoidingGround;
    } else if (!Threats.empty()) {
        const float t = ThreatTime();
        if (t < ThreatThreshold) DropDecoy();
        // A pilot that turns across a missile's path starts the turn with its first flare: half
        // the threshold is too late for it to tell.
        const float evadeAt = Level >= BeamLevel ? ThreatThreshold : 0.5f * ThreatThreshold;
        if (State != TAIState::Evading && t < evadeAt) StartEvade(2);
    }
    if (airplane->FireIntensity > 0 && Level >= alSoldier) FireControl();
    switch (State) {
    case TAIState::Choosing:
        ChooseFromOrder(dt);
        break;
    case TAIState::Engaging:
        EngagingStep(dt);
        break;
    case TAIState::Evading:
        EvadingStep(dt);
        break;
    case TAIState::InFormation:
        FormationStep(dt);
        break;
    case TAIState::FlyingTo:
        FlyingToStep(dt);
        break;
    case TAIState::AvoidingGround:
        AvoidGroundStep(dt);
        break;
    default:
        Assert(false, "Invalid AI state " + IntToStr(static_cast<int>(State)));
    }
}

void TDVControlerAI::ChooseFromOrder(double dt) {
    TDVAirplane* airplane = Airplane();
    const TGameEngine* engine = airplane->GameEngine();
    switch (Order) {
    case aoEngageEnemies: {
        if (TDVAirplane* target = ChooseTarget(nullptr)) {
            EngageAirplane(target);
        } else {
            CruiseStep(dt);
        }
        break;
    }
    case aoEngageTarget: {
        // A name that finds no airplane (a hoop, a bonus, nothing) is an order whose airplane is
        // gone: it decays into EngageEnemies. --check reports it.
        TMobile* named = engine ? engine->FindMobile(OrderParam) : nullptr;
        if (!dynamic_cast<TDVAirplane*>(named))
            ResetOrder();
        else
            EngageAirplane(named);
        break;
    }
    case aoFollowLeader: {
        TMobile* leader = FindLeader();
        if (!leader) {
            ResetOrder();
        } else {
            airplane->Target = leader;
            State = TAIState::InFormation;
        }
        break;
    }
    case aoCoverLeader: {
        TMobile* leader = FindLeader();
        if (!leader) {
            ResetOrder();
        } else if (TDVAirplane* attacker = ChooseTarget(leader)) {
            EngageAirplane(attacker);
        } else {
            airplane->Target = leader;
            FormationStep(dt);
        }
        break;
    }
    case aoAssistLeader: {
        TMobile* leader = FindLeader();
        auto* leaderAirplane = dynamic_cast<TDVAirplane*>(leader);
        if (!leader) {
            ResetOrder();
        } else if (leaderAirplane && leaderAirplane->Target &&
                   leaderAirplane->Target->Team != airplane->Team) {
            EngageAirplane(leaderAirplane->Target);
        } else {
            airplane->Target = leader;
            FormationStep(dt);
        }
        break;
    }
    case aoGoTo:
        State = TAIState::FlyingTo;
        break;
    default:
        ResetOrder();
        break;
    }
}

// --- Leader orders and the radio -------------------------------------------------------------

void TDVControlerAI::CarryOutLeaderOrder() {
    PendingOrderDelay = 0;
    switch (PendingOrder) {
    case 0:
        if (State == TAIState::Engaging)
            Acknowledge("Disengaging");
        else
            Acknowledge();
        SetOrder(aoFollowLeader);
        break;
    case 1: {
        SetOrder(aoAssistLeader);
        TMobile* leader = FindLeader();
        // A leader gone before the order is carried out has nobody to answer and no target to
        // share: the order stands, and decays to "EngageEnemies" at the next choice.
        if (!leader) break;
        const auto* leaderAirplane = dynamic_cast<const TDVAirplane*>(leader);
        const TMobile* target = leaderAirplane ? leaderAirplane->Target : nullptr;
        const TDVAirplane* airplane = Airplane();
        if (!target)
            Acknowledge();
        else if (airplane && target->Team == airplane->Team)
            Radio("Negative");
        else
            Acknowledge("Engaging");
        break;
    }
    case 2:
        SetOrder(aoCoverLeader);
        Acknowledge();
        break;
    default:
        Assert(false, "Invalid wing leader order " + IntToStr(PendingOrder));
    }
}

void TDVControlerAI::Radio(const std::string& text) {
    TDVAirplane* airplane = Airplane();
    if (!airplane || !IsPlayerName(airplane->Leader)) return;
    TDravexEngine* world = airplane->World();
    if (!world) return;
    world->AddMessage(text, airplane, FindLeader());
    if (RadioCooldown < 0) {
        RadioCooldown = 1;
        world->Sound().Say(VoiceSet, text);
    }
}

void TDVControlerAI::Acknowledge(const std::string& phrase) {
    const int n = phrase.empty() ? 4 : 7;
    int b = 0;
    do {
        b = RandomInt(n);
    } while (b == LastAcknowledgement);
    LastAcknowledgement = b;
    static const char* const Answers[4] = {"Affirmative", "Roger", "Copy That", "Copy"};
    Radio(b < 4 ? std::string(Answers[b]) : phrase);
}

// --- Notifications ---------------------------------------------------------------------------

void TDVControlerAI::ForgetLuredThreats() {
    // A missile lured by a decoy chases the decoy now: it is no threat any more, and decoys
    // dropped for it would be wasted.
    const TDVAirplane* airplane = Airplane();
    Threats.erase(std::remove_if(Threats.begin(), Threats.end(),
                                 [airplane](const TMobile* threat) {
                                     const auto* missile = dynamic_cast<const TDVAirplane*>(threat);
                                     return missile && missile->Target != airplane;
                                 }),
                  Threats.end());
}

void TDVControlerAI::RemoveThreat(const TMobile* mobile) {
    Threats.erase(std::remove(Threats.begin(), Threats.end(), mobile), Threats.end());
}

void TDVControlerAI::Notify(TMobile* other, unsigned char operation) {
    TDVControlerTracker::Notify(other, operation);
    TDVAirplane* airplane = Airplane();
    if (!airplane) return;
    switch (operation) {
    case opRemoved:
        if (!other) break;
        RemoveThreat(other);
        if (dynamic_cast<TDVAirplane*>(other) && other == airplane->Target && other->Team != airplane->Team &&
            R() < 0.5f) {
            static const char* const Kills[3] = {"Splash", "Target Destroyed", "Bandit Down"};
            Radio(Kills[RandomInt(3)]);
        }
        break;
    case opCollision: {
        if (!other) break;
        const TCollisionVolume* volume = other->CollisionVolume();
        if (!volume || volume->CollisionType != ctAmmo) break;
        if (IsRoundOf(other, airplane)) break;
        if (other->Team == airplane->Team)
            Radio("Friendly Fire");
        else
            Radio(RandomInt(2) == 0 ? "Taking Fire" : "Under Attack");
        StartEvade(1 + R());
        break;
    }
    case 3:
        if (!other) break;
        Threats.push_back(other);
        if (dynamic_cast<TDVMissile*>(other)) Radio(RandomInt(2) == 0 ? "Vampire" : "Under Attack");
        break;
    default:
        break;
    }
}

// --- Tactics ---------------------------------------------------------------------------------

void TDVControlerAI::EngageAirplane(TMobile* target) {
    TDVAirplane* airplane = Airplane();
    if (!airplane || !target) return;
    airplane->Target = target;
    State = TAIState::Engaging;
    SmoothedDistance = 10 * airplane->DistanceTo(*target);
}

TDVAirplane* TDVControlerAI::ChooseTarget(const TMobile* protectedAirplane) {
    TDVAirplane* airplane = Airplane();
    if (!airplane || !airplane->GameEngine()) return nullptr;
    FCandidates.clear();
    airplane->GameEngine()->CollectMobiles(FCandidates);
    if (protectedAirplane)
        FCandidates.erase(
            std::remove_if(FCandidates.begin(), FCandidates.end(),
                           [&](const TDVAirplane* c) { return c->Target != protectedAirplane; }),
            FCandidates.end());
    FScores.assign(FCandidates.size(), 0.0f);
    for (size_t i = 0; i < FCandidates.size(); ++i) {
        const TDVAirplane* c = FCandidates[i];
        const TMobile* t = c->Target;
        if (!t) continue;
        const auto found = std::find(FCandidates.begin(), FCandidates.end(), t);
        if (found != FCandidates.end())
            FScores[static_cast<size_t>(found - FCandidates.begin())] -= 500 / (c->DistanceTo(*t) + 500);
        if (t == airplane) FScores[i] += 500 / std::max(c->DistanceTo(*t), 0.001f);
    }
    TDVAirplane* best = nullptr;
    float bestScore = 0;
    for (size_t i = 0; i < FCandidates.size(); ++i) {
        if (FCandidates[i]->Team == airplane->Team) continue;
        if (!best || FScores[i] >= bestScore) {
            best = FCandidates[i];
            bestScore = FScores[i];
        }
    }
    return best;
}

TDVEquipment* TDVControlerAI::ChooseWeapon(float distance) const {
    const TDVAirplane* airplane = Airplane();
    if (!airplane) return nullptr;
    TDVEquipment* best = nullptr;
    float bestDifference = 0;
    for (const auto& equipment : airplane->Equipments) {
        TDVEquipment* weapon = equipment.get();
        if (!weapon->IsWeapon() || !weapon->Armed() || weapon->WeaponMaxRange() < distance) continue;
        const float difference = std::fabs(weapon->WeaponOptimalRange() - distance);
        if (!best || difference < bestDifference) {
            best = weapon;
            bestDifference = difference;
        }
    }
    return best;
}

const TMobile* TDVControlerAI::NearestThreat() const {
    const TDVAirplane* airplane = Airplane();
    const TMobile* nearest = nullptr;
    float nearestSquare = 0;
    for (const TMobile* threat : Threats) {
        const float square = SquareDistance(*airplane, *threat);
        if (!nearest || square < nearestSquare) {
            nearest = threat;
            nearestSquare = square;
        }
    }
    return nearest;
}

float TDVControlerAI::ThreatTime() const {
    const TMobile* nearest = NearestThreat();
    if (!nearest) return 1e30f;
    return Airplane()->DistanceTo(*nearest) / (nearest->Speed() + 1);
}

void TDVControlerAI::StartEvade(float factor) {
    State = TAIState::Evading;
    EvadeRoll = R() < EvadeRollChance ? R() - 0.5f : 0.0f;
    EvadePitch = Sign(R() - 0.3f);
    EvadeTime = (R() + 1) * factor * EvadeDuration;
}

void TDVControlerAI::EvadingStep(double dt) {
    EvadeTime -= static_cast<float>(dt);
    if (EvadeTime < 0) State = TAIState::Choosing;
    Throttle(1);
    const TDVAirplane* airplane = Airplane();
    const TMobile* missile = Level >= BeamLevel ? NearestThreat() : nullptr;
    TVector sight = missile ? missile->Position - airplane->Position : TVector(0, 0, 0, 0);
    sight.z = 0;
    sight.w = 0;
    const float sightLength = VectorLength(sight);
    if (sightLength < 1) {
        Steer(EvadeRoll, EvadePitch, 0);
        return;
    }
    // A missile on its way: turn across its path, level, to the side the nose already points
    // to. Crossing its line of sight asks the most of its turn; a pull up or down towards it,
    // or away along its path, lets it close straight in.
    TVector across(-sight.y / sightLength, sight.x / sightLength, 0, 0);
    if (VectorDotProduct(across, airplane->Direction) < 0) across = across * -1;
    TargetPoint = airplane->Position + across * 3000;
    TargetPoint.w = 1;
    TargetVelocity = TVector(0, 0, 0, 0);
    Track(dt);
}

void TDVControlerAI::EngagingStep(double dt) {
    TDVAirplane* airplane = Airplane();
    TMobile* target = airplane->Target;
    if (!target) {
        State = TAIState::Choosing;
        return;
    }
    const float step = static_cast<float>(dt);
    const TVector x = airplane->Position;
    const float d = airplane->DistanceTo(*target);
    TDVEquipment* weapon = ChooseWeapon(d);
    bool inRange = false;
    if (weapon) {
        airplane->CurrentWeaponGroup = weapon->Group;
        inRange = d < weapon->WeaponMaxRange();
    }
    // Out of range, or without a weapon: at the target, leading it by its velocity.
    const TDVWeaponAim aimed = inRange ? weapon->AimFor(*target, LeadIterations) : AimAtTarget(*target);
    const TVector aim = aimed.Point;
    TargetPoint = aimed.Point;
    TargetVelocity = aimed.Velocity;
    Track(dt);
    TVector toAim = aim - x;
    toAim.w = 0;
    const float toAimLength = VectorLength(toAim);
    const TVector aimDirection = toAimLength > 0 ? toAim * (1 / toAimLength) : TVector(0, 0, 0, 0);
    const float c = VectorDotProduct(airplane->Direction, aimDirection);
    SmoothedDistance = 0.99f * SmoothedDistance + 0.01f * d;

    if (AirBrakeTime > 0) {
        AirBrakeTime -= step;
        AirBrake();
    } else if (c < 0.7f && (d < 200 * CloseRange || SmoothedDistance < 1250 * CloseRange)) {
        if (R() > AirBrakeChance) {
            StartEvade(3);
        } else {
            AirBrakeTime = 2 * R() + 0.5f;
        }
    }

    const float preferred = weapon ? weapon->WeaponOptimalRange() : 250.0f;
    const float speed = std::max(airplane->Speed(), 1.0f);
    Throttle(Clamp(step * (d - preferred) / speed + airplane->Throttle, 0.3f, 1));
    if (!weapon || !inRange || c <= 0) return;
    switch (weapon->FiringRule()) {
    case TDVFiringRule::frRounds: {
        const TCollisionVolume* volume = target->CollisionVolume();
        if (AIGunFires(c, AimExponent, volume ? volume->Radius() : 0.0f, d)) Fire(true);
        break;
    }
    case TDVFiringRule::frGuided: {
        const float f =
            Clamp(std::fabs(VectorDotProduct(aimDirection, target->Velocity())) + 0.5f, 0.5f, 1.2f);
        const float q = f * std::pow(c, AimExponent);
        if (q > 0.85f && MissileCooldown < 0 && weapon->CanFirePrimary()) {
            if (!weapon->LaunchCall().empty()) Radio(weapon->LaunchCall());
            Fire(true);
            TDVAirplane* next = ChooseTarget(nullptr);
            if (next == airplane->Target) {
                MissileCooldown = (5 * R() + 5) * MissileReload;
            } else {
                airplane->Target = next;
                MissileCooldown = 5 * R() * MissileReload;
            }
        }
        break;
    }
    case TDVFiringRule::frNever:
        break;
    }
}

void TDVControlerAI::FormationStep(double dt) {
    TDVAirplane* airplane = Airplane();
    TMobile* leader = airplane->Target;
    if (!leader) {
        State = TAIState::Choosing;
        return;
    }
    const TVector x = airplane->Position;
    TVector slot = leader->Position - leader->Direction * 50 + leader->RightVector() * 50;
    slot.w = 1;
    TargetPoint = slot;
    const float d = VectorDistance(x, slot);
    const auto* leaderAirplane = dynamic_cast<const TAirplane*>(leader);
    const float leaderThrottle = leaderAirplane ? leaderAirplane->Throttle : 1.0f;
    if (d > 500) {
        TargetVelocity = leader->Velocity();
        Track(dt);
        FormationIntegral = Clamp(0.9f * FormationIntegral + d, -10000, 10000);
        Throttle(Clamp(0.1f * (d + FormationIntegral), 0.2f, 1.5f));
        return;
    }
    // The point one second ahead of the slot along the leader's path: near enough that its
    // angles tell where the slot lies, so the wingman closes on it as well as matching the
    // leader's heading (a point speed x velocity ahead, tens of kilometres, hides the slot's
    // side offset entirely and leaves the wingman 150 units wide of it for good).
    TVector ahead = slot + leader->Velocity();
    ahead.w = 1;
    float a = 0, b = 0;
    airplane->AnglesTo(ahead, a, b);
    const float roll = Clamp(2 * VectorDotProduct(airplane->Up, leader->RightVector()) - 0.1f * a * d, -1, 1);
    const float pitch = Clamp(-10 * VectorDotProduct(airplane->Up, leader->Direction) + b * d, -1, 1);
    const float yaw = -Clamp(a * d, -0.5f, 0.5f);
    Steer(roll, pitch, yaw);
    TVector toSlot = slot - x;
    toSlot.w = 0;
    const float e = VectorDotProduct(toSlot, airplane->Direction);
    const float m = 0.1f * e + (leader->Speed() - airplane->Speed());
    Throttle(0.9f * airplane->Throttle + 0.1f * Clamp(leaderThrottle * (0.05f * m + 1), 0.2f, 3));
}

void TDVControlerAI::CruiseStep(double dt) {
    TDVAirplane* airplane = Airplane();
    const TVector x = airplane->Position;
    TVector heading(airplane->Direction.x, airplane->Direction.y, 0, 0);
    if (VectorLength(heading) < 0.01f)
        heading = TVector(airplane->Velocity().x, airplane->Velocity().y, 0, 0);
    const float length = VectorLength(heading);
    heading = length < 0.01f ? TVector(1, 0, 0, 0) : heading * (1 / length);
    const TDravexEngine* world = airplane->World();
    float ground = 0;
    if (world)
        for (float distance : {0.0f, 2500.0f, 5000.0f})
            ground = std::max(ground, world->GroundHeight(x + heading * distance));
    TargetPoint = x + heading * 5000;
    TargetPoint.z = std::max(x.z, ground + 1000);
    TargetPoint.w = 1;
    TargetVelocity = TVector(0, 0, 0, 0);
    Track(dt);
    Throttle(0.7f);
}

bool TDVControlerAI::GroundTooHighAhead() const {
    const TDVAirplane* airplane = Airplane();
    const TDravexEngine* world = airplane->World();
    if (!world) return false;
    float pull = airplane->MaxPitch * SteeringAuthority;
    if (airplane->Speed() < airplane->StallVelocity) pull *= airplane->StallManeuverabilityRatio;
    const float climbable = TAirplane::ThinAirHeight(CeilingPull * pull);
    const TVector x = airplane->Position;
    TVector v = airplane->Velocity();
    v.z = 0;
    const float clearance = GroundClearance();
    return SampleTerrainAhead(
        LookAhead, [&](float t) { return world->GroundHeight(x + v * t) + clearance >= climbable; });
}

void TDVControlerAI::AvoidGroundStep(double dt) {
    const TDVAirplane* airplane = Airplane();
    if (!GroundTooHighAhead()) {
        PullUp(dt);
        Throttle(1);
        return;
    }
    const TDravexEngine* world = airplane->World();
    const TVector x = airplane->Position, v = airplane->Velocity();
    const int32_t tick = airplane->GameEngine() ? airplane->GameEngine()->Tick : 0;
    if (FGroundTurnTick != tick - 1 || FGroundTurnSide == 0) {
        // The lower of the ground 60 degrees to the left and to the right, three seconds out.
        TVector heading(v.x, v.y, 0, 0);
        const float length = VectorLength(heading);
        heading =
            length > 1 ? heading * (1 / length) : TVector(airplane->Direction.x, airplane->Direction.y, 0, 0);
        const TVector left(-heading.y, heading.x, 0, 0);
        const float reach = 3 * std::max(airplane->Speed(), 100.0f);
        const float leftGround = world->GroundHeight(x + (heading * 0.5f + left * 0.866f) * reach);
        const float rightGround = world->GroundHeight(x + (heading * 0.5f - left * 0.866f) * reach);
        FGroundTurnSide = leftGround <= rightGround ? 1.0f : -1.0f;
    }
    FGroundTurnTick = tick;
    // The bank, positive with the left wing down.
    const float bank = std::atan2(-airplane->LeftVector().z, airplane->Up.z);
    Steer(Clamp(2 * (FGroundTurnSide * GroundTurnBank - bank), -1, 1), 1, 0);
    Throttle(1);
}

bool TDVControlerAI::TurningFromGround() const {
    const TDVAirplane* airplane = Airplane();
    const int32_t tick = airplane->GameEngine() ? airplane->GameEngine()->Tick : 0;
    return FGroundTurnTick == tick - 1 && GroundTooHighAhead();
}

void TDVControlerAI::FlyingToStep(double dt) {
    TargetPoint = GoToPoint;
    TargetVelocity = TVector(0, 0, 0, 0);
    Track(dt);
    Throttle(0.8f);
}
