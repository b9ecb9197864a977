#pragma once
// The computer pilot: flies every computer airplane, enemies and the player's wingmen. It is a
// tracker that picks its own target point: each step it checks the ground ahead, reacts to the
// missiles launched at it, fights fires, then does what its activity asks (choosing from its
// standing order, attacking, evading, keeping formation, flying to a point). Wingmen of the
// player take radio orders with a short delay, answer them and report kills and hits.

#include "pilots/DVControlerTrackers.h"

#include <cstdint>
#include <string>
#include <vector>

class TDVEquipment;

// What the pilot is doing.
enum class TAIState : uint8_t { Choosing, Engaging, AvoidingGround, Evading, InFormation, FlyingTo };

// Standing orders ("Order"), in the order of their texts.
enum TAIOrder : uint8_t {
    aoEngageEnemies = 0,
    aoEngageTarget = 1,
    aoFollowLeader = 2,
    aoCoverLeader = 3,
    aoAssistLeader = 4,
    aoGoTo = 5
};

// Skill levels ("AILevel"), lowest first.
enum TAILevel : uint8_t { alHarmless = 0, alNoob, alRecruit, alSoldier, alVeteran, alAce };

// "EngageEnemies", "EngageTarget", "FollowLeader", "CoverLeader", "AssistLeader", "GoTo".
const char* AIOrderText(int order);
// "Harmless", "Noob", "Recruit", "Soldier", "Veteran", "Ace".
const char* AILevelText(int level);
// The order of a text, compared exactly: empty gives EngageEnemies, an unknown text GoTo.
TAIOrder ParseAIOrder(const std::string& text);
// The level of a text, compared exactly: anything but the five lower names gives Ace.
TAILevel ParseAILevel(const std::string& text);
// The level moved by the world's difficulty offset (-2..2), kept within Harmless..Ace.
TAILevel ShiftAILevel(TAILevel level, int offset);

// The gun's firing test: the firing quality c^aimExponent (c the cosine between the nose and
// the aim point; nothing fires when c is not above 0) must exceed k^(1/aimExponent), k being
// the cosine of the target's angular radius widened by 10 units, seen from distance + 100.
bool AIGunFires(float c, float aimExponent, float targetRadius, float distance);

class TDVControlerAI : public TDVControlerTracker {
public:
    TDVControlerAI();

    TAIState State = TAIState::Choosing;
    // Missiles and other mobiles launched at this airplane (not owned), nearest threat first
    // found by ThreatTime. Emptied as they leave the world.
    std::vector<TMobile*> Threats;
    float MissileCooldown = 0;   // a missile may be launched only while below 0
    float FormationIntegral = 0; // decaying sum of distances to the formation slot
    float EvadeRoll = 0, EvadePitch = 0, EvadeTime = 0;
    float SmoothedDistance = 0; // slowly averaged distance to the target
    uint8_t Level = 0;
    // The level's parameters (set with the level when the keys are read).
    float LookAhead = 0;       // seconds of straight flight checked for the ground
    float ThreatThreshold = 0; // decoys below this threat time, evasion below half of it
    float MissileReload = 0;   // scales the pause between missile launches
    float AirBrakeChance = 0;  // chance of braking instead of breaking away
    float EvadeDuration = 0;   // scales the length of an evasion
    float CloseRange = 0;      // scales the distance at which a close enemy is evaded
    float EvadeRollChance = 0; // chance of rolling while evading
    int32_t LeadIterations = 0;
    float AimExponent = 0;       // below 1: shoots with poorer aim
    float SteeringAuthority = 0; // every steering input is multiplied by it
    float AirBrakeTime = 0;      // seconds of air brake left
    uint8_t Order = aoEngageEnemies;
    std::string OrderParam;
    uint8_t PendingOrder = 0;    // wing leader order waiting for its delay
    float PendingOrderDelay = 0; // seconds until it is carried out; none pending when <= 0
    float RadioCooldown = 0;     // the next call is voiced only while below 0
    int32_t LastAcknowledgement = 0;

    // A computer pilot takes its wing leader's orders.
    bool TakesOrders() const override { return true; }
    // The order (0 Follow Me, 1 Engage My Target, 2 Cover Me) after delay seconds; replaces
    // one still pending.
    void ReceiveOrder(int order, float delay) override;

    // Every input scaled by SteeringAuthority.
    void Steer(float roll, float pitch, float yaw) override;
    // The tracker's step, made to hold a point that turns about the airplane: the pull adds the
    // pitch that keeps the nose turning with the line of sight to the lead point (measured from
    // the last step's line), so a sustained turn needs no standing error; off the nose the wings
    // roll the point overhead (damped by the roll rate) instead of levelling; near the nose the
    // rudder takes out the last degrees beside it.
    void Track(double dt) override;
    // One step: cool-downs, the pending leader order, ground, threats, fires, the activity.
    void Progress(double dt) override;
    // Threats leaving, kill reports, hits by rounds, missiles launched at the airplane.
    void Notify(TMobile* other, unsigned char operation) override;

    // Only the base keys.
    void SaveToStrings(TStringList& list) const override;
    // Base keys, "Order", "OrderParam", "AILevel" (shifted by the world's difficulty) and the
    // level's parameters with their draws. A malformed GoTo point raises EConvertError naming
    // "OrderParam".
    void LoadFromStrings(const TStringList& list) override;

    // Sets the level and its parameters (the random ones drawn now, ThreatThreshold first).
    void SetLevel(TAILevel level);
    // Order := order, State := Choosing.
    void SetOrder(uint8_t order);
    // Carries out the pending wing leader order now.
    void CarryOutLeaderOrder();

    // --- Radio ---
    // Only a wingman of "Player" talks: a message to its leader, voiced on "Combat_Tavrin"
    // when RadioCooldown is below 0 (which then becomes 1).
    void Radio(const std::string& text);
    // "Affirmative", "Roger", "Copy That", "Copy", or (three times in seven) the phrase when
    // one is given; never the same choice twice in a row.
    void Acknowledge(const std::string& phrase = "");

    // --- Tactics ---
    // Attack the airplane: it becomes the target, State := Engaging.
    void EngageAirplane(TMobile* airplane);
    // The enemy airplane most worth attacking, or none. With a protected airplane, only those
    // attacking it are considered.
    TDVAirplane* ChooseTarget(const TMobile* protectedAirplane);
    // The armed weapon with the range for the distance whose optimal range is nearest, or none.
    TDVEquipment* ChooseWeapon(float distance) const;
    // Seconds the nearest threat needs to arrive (Threats not empty).
    const TMobile* NearestThreat() const;
    float ThreatTime() const;
    // Breaks away for (r + 1) x factor x EvadeDuration seconds.
    void StartEvade(float factor);
    // The steps of the activities.
    void EngagingStep(double dt);
    void EvadingStep(double dt);
    void FormationStep(double dt);
    void FlyingToStep(double dt);
    // Nothing to attack: straight on along the present heading at throttle 0.7, holding the
    // height, or climbing to 1000 units above the ground of the next 5000 units. (Inputs left
    // as they were would keep a bank, and a slow sink, for good: an idle pilot would circle or
    // fly into the next mountain range.)
    void CruiseStep(double dt);
    // The ground ahead within LookAhead: PullUp and full throttle, as long as the pull can
    // climb over it. Ground higher than the thin air lets this pilot climb (TAirplane::
    // ThinAirHeight of its pull) is turned away from instead: the wings banked steeply
    // towards the lower side, pulling, the side kept, until the way ahead is clear of it.
    void AvoidGroundStep(double dt);
    // Whether the ground under the way ahead (level, within LookAhead) comes higher, with the
    // clearance, than the thin air lets this pilot climb and stay (above it, even an airplane
    // that got there sinks).
    bool GroundTooHighAhead() const;
    // Whether a turn away from such ground was flown in the last step and is not done.
    bool TurningFromGround() const;

    // The point of a GoTo order (read from OrderParam with the keys).
    TVector GoToPoint{0, 0, 0, 1};

private:
    void ChooseFromOrder(double dt);
    void ResetOrder() { SetOrder(aoEngageEnemies); }
    TMobile* FindLeader() const;
    void RemoveThreat(const TMobile* mobile);
    // Drops the threats that chase something else than this airplane (a lured missile).
    void ForgetLuredThreats();
    bool FKeysRead = false;
    // The line of sight to the lead point at the tick of the last Track (for its turn rate).
    TVector FSightLine{0, 0, 0, 0};
    int32_t FSightTick = -2;
    // The side turned to from ground too high to climb over (1 left, -1 right), and the tick of
    // that turn's last step.
    float FGroundTurnSide = 0;
    int32_t FGroundTurnTick = -2;
    // Scratch lists of ChooseTarget, kept to spare the allocations.
    std::vector<TDVAirplane*> FCandidates;
    std::vector<float> FScores;
};
