// The computer pilot: its keys and levels, the radio, the wing leader orders, the choice of
// targets and weapons, the gun's firing test, evasions, formation and the reactions to threats.

#include "core/Random.h"
#include "equipment/DVEqptGun.h"
#include "equipment/DVEqptMissile.h"
#include "equipment/DVMissile.h"
#include "equipment/EquipmentTestSupport.h"
#include "pilots/DVControlerAI.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// An armed world with helpers for computer pilots. Said counts entries of the sound's SaidLog,
// which fills only while Recording is on; Messages counts the world's text messages, which the
// radio sends even when the voice keeps silent.
struct TAIWorld : TArmedWorld {
    // An airplane of the type flown by a computer pilot that read the keys.
    TDVControlerAI* Pilot(TDVAirplane* airplane, const TStringList& keys) {
        auto* pilot = new TDVControlerAI();
        pilot->SetControlled(airplane); // the airplane owns it
        pilot->LoadFromStrings(keys);
        return pilot;
    }
    int Said(const std::string& phrase) const {
        return static_cast<int>(
            std::count_if(World.Sound().SaidLog.begin(), World.Sound().SaidLog.end(),
                          [&](const auto& r) { return r.Set == "Combat_Tavrin" && r.Phrase == phrase; }));
    }
    int Messages(const std::string& text) const {
        return static_cast<int>(std::count_if(World.Messages().begin(), World.Messages().end(),
                                              [&](const TGameMessage& m) { return m.Text == text; }));
    }
    // One step is 0.01 s, so Steps (100) is one second of world time. The delays and cool-downs in
    // the tests are counted this way.
    void Steps(int n) {
        for (int i = 0; i < n; ++i) World.Progress(0.01);
    }
};

// Matching depends on letter case. Orders have two fallbacks: empty text gives aoEngageEnemies,
// while unknown text such as "Attack" or "followleader" gives aoGoTo. Levels have one: whatever is
// not a known name, empty text included, gives alAce.
TEST(AIPilotKeys, OrdersAndLevelsAreReadExactlyWithTheirDefaults) {
    const struct {
        const char* text;
        TAIOrder order;
    } orders[] = {{"", aoEngageEnemies},
                  {"EngageEnemies", aoEngageEnemies},
                  {"EngageTarget", aoEngageTarget},
                  {"FollowLeader", aoFollowLeader},
                  {"CoverLeader", aoCoverLeader},
                  {"AssistLeader", aoAssistLeader},
                  {"GoTo", aoGoTo},
                  {"Goto", aoGoTo},
                  {"Attack", aoGoTo},
                  {"followleader", aoGoTo}};
    for (const auto& c : orders) EXPECT_EQ(ParseAIOrder(c.text), c.order) << c.text;
    const struct {
        const char* text;
        TAILevel level;
    } levels[] = {{"Harmless", alHarmless},
                  {"Noob", alNoob},
                  {"Recruit", alRecruit},
                  {"Soldier", alSoldier},
                  {"Veteran", alVeteran},
                  {"Ace", alAce},
                  {"", alAce},
                  {"ace", alAce},
                  {"noob", alAce}};
    for (const auto& c : levels) EXPECT_EQ(ParseAILevel(c.text), c.level) << c.text;
}

// The levels run Harmless, Noob, Recruit, Soldier, Veteran, Ace, and the shift is the difficulty
// minus 2. Difficulty 0 takes Ace two down to Soldier, and 4 takes Recruit two up to Veteran. At
// the ends the shift is cut off: Noob at 0 stops at Harmless, and Veteran at 4 stops at Ace.
TEST(AIPilotKeys, TheDifficultyOptionShiftsTheLevelWithinItsRange) {
    const struct {
        int difficulty; // the option, 0..4
        const char* level;
        TAILevel expected;
    } cases[] = {{0, "Ace", alSoldier},       {0, "Noob", alHarmless},
                 {0, "Harmless", alHarmless}, {1, "Recruit", alNoob},
                 {2, "Recruit", alRecruit},   {3, "Veteran", alAce},
                 {4, "Recruit", alVeteran},   {4, "Veteran", alAce},
                 {4, "Harmless", alRecruit},  {2, "", alAce}};
    for (const auto& c : cases) {
        TAIWorld w;
        // The option is set before the pilot reads its keys, because Level is compared straight
        // after the reading, without a step in between.
        w.World.Settings().SetValue("Difficulty", std::to_string(c.difficulty));
        TDVAirplane* airplane = w.Add("Red 1", 1, TVector(0, 0, 1500, 1));
        TDVControlerAI* pilot = w.Pilot(airplane, TStringList{std::string("AILevel=") + c.level});
        EXPECT_EQ(pilot->Level, c.expected) << c.difficulty << " " << c.level;
    }
}

// The expected values are drawn first, then the seed is set back so that SetLevel meets the same
// random sequence. Swapping, adding or dropping a draw in SetLevel changes its results and with
// them every later random choice in a seeded match.
TEST(AIPilotKeys, TheLevelsDrawTheirRandomParametersInOrder) {
    for (uint32_t seed : {0u, 7u, 12345u}) {
        TDVControlerAI pilot;
        // Noob: ThreatThreshold := RandomInt (6) first, then MissileReload := 0.2 + 5 r.
        SetRandSeed(seed);
        const int threshold = RandomInt(6);
        const float reload = 0.2f + 5 * static_cast<float>(Random());
        SetRandSeed(seed);
        pilot.SetLevel(alNoob);
        EXPECT_EQ(pilot.ThreatThreshold, static_cast<float>(threshold));
        EXPECT_FLOAT_EQ(pilot.MissileReload, reload);
        // Soldier: 5 + RandomInt (5), then 0.75 + 0.5 r.
        SetRandSeed(seed);
        const int soldierThreshold = 5 + RandomInt(5);
        const float soldierReload = 0.75f + 0.5f * static_cast<float>(Random());
        SetRandSeed(seed);
        pilot.SetLevel(alSoldier);
        EXPECT_EQ(pilot.ThreatThreshold, static_cast<float>(soldierThreshold));
        EXPECT_FLOAT_EQ(pilot.MissileReload, soldierReload);
        // Ace: 6 + RandomInt (3) and nothing more drawn.
        SetRandSeed(seed);
        const int aceThreshold = 6 + RandomInt(3);
        // The seed after a single draw is kept, so the comparison below fails if SetLevel draws a
        // second number for an Ace, even one that it does not use.
        const uint32_t after = GameRandom().Seed;
        SetRandSeed(seed);
        pilot.SetLevel(alAce);
        EXPECT_EQ(pilot.ThreatThreshold, static_cast<float>(aceThreshold));
        EXPECT_EQ(GameRandom().Seed, after);
    }
    // Harmless has fixed values throughout. Its threat threshold of 0 means that a missile's
    // arrival time never falls below it.
    TDVControlerAI harmless;
    SetRandSeed(3);
    harmless.SetLevel(alHarmless);
    EXPECT_EQ(GameRandom().Seed, 3u); // nothing drawn
    EXPECT_EQ(harmless.ThreatThreshold, 0);
    EXPECT_EQ(harmless.MissileReload, 10);
    EXPECT_FLOAT_EQ(harmless.SteeringAuthority, 0.5f);
    EXPECT_FLOAT_EQ(harmless.IntegralGain, 0.1f);
}

// The airplane comes from its text description, which names the controller but gives it neither a
// level nor an order. One step is enough for the pilot to pick the only enemy.
TEST(AIPilotKeys, APilotGivenNoKeysFliesAsAnAceHuntingEnemies) {
    TAIWorld w;
    w.World.Settings().SetValue("Difficulty", "1");
    TDVAirplane* airplane =
        w.World.LoadAirplane(TStringList{"Type=Kestrel.type", "Name=Red 1", "Team=1", "Position=0,0,1500",
                                         "Velocity=200,0,0", "Controler=TDVControlerAI"});
    TDVAirplane* enemy = w.Add("Blue 1", 0, TVector(3000, 0, 1500, 1));
    auto* pilot = dynamic_cast<TDVControlerAI*>(airplane->Controler());
    ASSERT_NE(pilot, nullptr);
    w.Steps(1);
    EXPECT_EQ(pilot->Level, alVeteran); // "Ace" one step easier
    EXPECT_FLOAT_EQ(pilot->SteeringAuthority, 0.95f);
    EXPECT_EQ(pilot->Order, aoEngageEnemies);
    EXPECT_EQ(airplane->Target, enemy);
}

TEST(AIPilotKeys, SteeringIsScaledAndAGoToPointIsReadOrRefused) {
    TAIWorld w;
    TDVAirplane* airplane = w.Add("Red 1", 1, TVector(0, 0, 1500, 1));
    TDVControlerAI* pilot =
        w.Pilot(airplane, TStringList{"AILevel=Noob", "Order=GoTo", "OrderParam=0,0,3000"});
    // A Noob's steering authority is 0.7 and scales each axis alike: 1 becomes 0.7, -1 becomes
    // -0.7 and 0.5 becomes 0.35.
    pilot->Steer(1, -1, 0.5f);
    EXPECT_FLOAT_EQ(airplane->RollInput, 0.7f);
    EXPECT_FLOAT_EQ(airplane->PitchInput, -0.7f);
    EXPECT_FLOAT_EQ(airplane->YawInput, 0.35f);
    EXPECT_EQ(pilot->Order, aoGoTo);
    EXPECT_FLOAT_EQ(pilot->GoToPoint.z, 3000);
    TStringList saved;
    pilot->SaveToStrings(saved);
    // Value gives empty text here, so the saved strings carry no order name for a GoTo pilot.
    EXPECT_EQ(saved.Value("Order"), "");
    try {
        // The text "1,x" is short of a coordinate and has one that is no number. The exception
        // must name the key, so that whoever wrote the mission text can find the mistake.
        w.Pilot(w.Add("Red 2", 1, TVector(0, 500, 1500, 1)), TStringList{"Order=GoTo", "OrderParam=1,x"});
        FAIL() << "a malformed point was accepted";
    } catch (const EConvertError& e) {
        EXPECT_NE(std::string(e.what()).find("OrderParam"), std::string::npos) << e.what();
    }
}

TEST(AIPilotRadio, OnlyWingmenOfThePlayerTalkAndTheVoiceWaitsASecond) {
    TAIWorld w;
    TDVAirplane* player = w.Add("Player", 0, TVector(0, 0, 1500, 1));
    TDVAirplane* wingman = w.Add("Blue 2", 0, TVector(-50, -50, 1500, 1));
    wingman->Leader = "Player";
    TDVAirplane* other = w.Add("Red 2", 1, TVector(0, 5000, 1500, 1));
    other->Leader = "Red 1";
    TDVControlerAI* pilot = w.Pilot(wingman, {});
    TDVControlerAI* silent = w.Pilot(other, {});
    // A negative cool-down lets the voice speak at once. The first call starts the cool-down
    // again, so the second goes out as a message but is not spoken.
    pilot->RadioCooldown = -0.01f;
    pilot->Radio("Splash");
    pilot->Radio("Bandit Down");
    EXPECT_EQ(w.Messages("Splash"), 1);
    EXPECT_EQ(w.Messages("Bandit Down"), 1);
    EXPECT_EQ(w.Said("Splash"), 1);
    EXPECT_EQ(w.Said("Bandit Down"), 0);
    EXPECT_EQ(w.World.Messages().back().Recipient, player);
    EXPECT_EQ(w.World.Messages().back().Sender, wingman);
    silent->RadioCooldown = -1;
    // This airplane's leader is "Red 1", not the player, so even with its cool-down over nothing
    // is sent and the count stays at 1.
    silent->Radio("Splash");
    EXPECT_EQ(w.Messages("Splash"), 1);
    // The cool-down runs with the steps: a second later the voice speaks again.
    w.Steps(101);
    pilot->Radio("Copy");
    EXPECT_EQ(w.Said("Copy"), 1);
}

// Twenty seeds with forty answers each, alternating between answers with a phrase of their own and
// plain ones, so that the rules are tried on many random sequences.
TEST(AIPilotRadio, AcknowledgementsNeverRepeatAndTheFirstIsNeverAffirmative) {
    for (uint32_t seed = 0; seed < 20; ++seed) {
        TAIWorld w;
        TDVAirplane* wingman = w.Add("Blue 2", 0, TVector(0, 0, 1500, 1));
        wingman->Leader = "Player";
        w.Add("Player", 0, TVector(100, 0, 1500, 1));
        TDVControlerAI* pilot = w.Pilot(wingman, {});
        SetRandSeed(seed);
        // The starting value counts as a previous answer too, so the very first draw already has
        // to differ from it.
        int previous = pilot->LastAcknowledgement;
        int phrases = 0;
        for (int i = 0; i < 40; ++i) {
            pilot->Acknowledge(i % 2 ? "Engaging" : "");
            EXPECT_NE(pilot->LastAcknowledgement, previous);
            // A plain answer picks an index below 4; when a phrase is passed in, the range grows
            // to below 7.
            EXPECT_LT(pilot->LastAcknowledgement, i % 2 ? 7 : 4);
            if (i == 0) EXPECT_NE(w.World.Messages().back().Text, "Affirmative");
            phrases += w.World.Messages().back().Text == "Engaging";
            previous = pilot->LastAcknowledgement;
        }
        // Twenty of the forty calls offer "Engaging"; at least one of them must use it, or the
        // phrase would never be heard.
        EXPECT_GT(phrases, 0);
    }
}

TEST(AIPilotRadio, AWingmanCallsSomeKillsOfItsTargetButNeverOfAFriend) {
    int calls = 0, removals = 0;
    for (uint32_t seed = 0; seed < 40; ++seed) {
        TAIWorld w;
        w.Add("Player", 0, TVector(0, 3000, 1500, 1));
        TDVAirplane* wingman = w.Add("Blue 2", 0, TVector(0, 0, 1500, 1));
        wingman->Leader = "Player";
        TDVControlerAI* pilot = w.Pilot(wingman, {});
        TDVAirplane* enemy = w.Add("Red 1", 1, TVector(500, 0, 1500, 1));
        TDVAirplane* friendly = w.Add("Blue 3", 0, TVector(-500, 0, 1500, 1));
        SetRandSeed(seed);
        wingman->Target = friendly;
        // Freeing a mobile clears it as a target and tells the pilot at once, without a step. The
        // friend goes first, while the message list is still empty, so any call about it would
        // show.
        TMobile::Free(friendly);
        EXPECT_TRUE(w.World.Messages().empty());
        wingman->Target = enemy;
        // With the cool-down over, a call that is made must also be spoken, which the Said count
        // below relies on.
        pilot->RadioCooldown = -1;
        TMobile::Free(enemy);
        EXPECT_EQ(wingman->Target, nullptr);
        ++removals;
        if (!w.World.Messages().empty()) {
            const std::string call = w.World.Messages().back().Text;
            EXPECT_TRUE(call == "Splash" || call == "Target Destroyed" || call == "Bandit Down") << call;
            EXPECT_EQ(w.Said(call), 1);
            ++calls;
        }
    }
    // About half of the kills are called.
    EXPECT_GT(calls, removals / 5);
    EXPECT_LT(calls, removals * 4 / 5);
}

TEST(AIPilotOrders, WingLeaderOrdersAreCarriedOutAfterTheirDelayAndAnswered) {
    TAIWorld w;
    TDVAirplane* player = w.Add("Player", 0, TVector(0, 0, 1500, 1));
    TDVAirplane* wingman = w.Add("Blue 2", 0, TVector(-50, -50, 1500, 1));
    wingman->Leader = "Player";
    TDVAirplane* enemy = w.Add("Red 1", 1, TVector(8000, 0, 1500, 1));
    TDVAirplane* friendly = w.Add("Blue 3", 0, TVector(0, 3000, 1500, 1));
    TDVControlerAI* pilot = w.Pilot(wingman, {"Order=FollowLeader"});
    pilot->RadioCooldown = -1;

    // Engage My Target without a target: a plain answer, then formation.
    player->WingLeaderOrder(1);
    // The wingman's delay lies between about 1.09 and 1.36 s. The 100 steps below are 1 s, too
    // early for any delay in that range; 40 more make 1.4 s, late enough for all of them.
    ASSERT_GT(pilot->PendingOrderDelay, 1.09f);
    ASSERT_LT(pilot->PendingOrderDelay, 1.36f);
    w.Steps(100);
    EXPECT_EQ(pilot->Order, aoFollowLeader);
    w.Steps(40);
    EXPECT_EQ(pilot->Order, aoAssistLeader);
    EXPECT_LE(pilot->PendingOrderDelay, 0);
    const std::string plain = w.World.Messages().back().Text;
    EXPECT_TRUE(plain == "Affirmative" || plain == "Roger" || plain == "Copy That" || plain == "Copy")
        << plain;
    w.Steps(1);
    // With nothing to attack, assisting the leader turns into flying formation, and in formation
    // the leader itself is the wingman's Target.
    EXPECT_EQ(wingman->Target, player);

    // At a friend: "Negative", and the order switches all the same.
    player->Target = friendly;
    pilot->ReceiveOrder(1, 0.05f);
    // The order is put back to following, because it is already aoAssistLeader from the part above
    // and the switch could not be seen otherwise. Six steps are 0.06 s, just past the delay of
    // 0.05 s.
    pilot->SetOrder(aoFollowLeader);
    w.Steps(6);
    EXPECT_EQ(w.World.Messages().back().Text, "Negative");
    EXPECT_EQ(pilot->Order, aoAssistLeader);

    // At an enemy: the wingman attacks it.
    player->Target = enemy;
    pilot->ReceiveOrder(1, 0.05f);
    // One step more than the delay needs: the order is carried out first, and the new target is
    // taken up after that.
    w.Steps(7);
    EXPECT_EQ(pilot->State, TAIState::Engaging);
    EXPECT_EQ(wingman->Target, enemy);

    // A second order replaces the first and its delay.
    pilot->ReceiveOrder(2, 5);
    pilot->ReceiveOrder(0, 0.05f);
    // Seven steps are 0.07 s. That is enough for the second order's 0.05 s but far too little for
    // the first order's 5 s, so the result can only come from the second.
    w.Steps(7);
    EXPECT_EQ(pilot->Order, aoFollowLeader);
    EXPECT_EQ(pilot->State, TAIState::InFormation);
    EXPECT_EQ(w.World.Messages().back().Sender, wingman);
    // A bad number is accepted by ReceiveOrder and refused only when the order is carried out. 256
    // is among them because it would pass as order 0 if it were cut down to a byte.
    for (int bad : {7, -1, 256}) {
        pilot->ReceiveOrder(bad, 0);
        EXPECT_THROW(pilot->CarryOutLeaderOrder(), EAssertionFailed) << bad;
    }
}

TEST(AIPilotOrders, ALeaderGoneBeforeEngageMyTargetLeavesTheWingmanHuntingAlone) {
    TAIWorld w;
    TDVAirplane* player = w.Add("Player", 0, TVector(0, 0, 1500, 1));
    TDVAirplane* wingman = w.Add("Blue 2", 0, TVector(-50, -50, 1500, 1));
    wingman->Leader = "Player";
    TDVAirplane* enemy = w.Add("Red 1", 1, TVector(6000, 0, 1500, 1));
    TDVControlerAI* pilot = w.Pilot(wingman, {"Order=FollowLeader"});
    player->Target = enemy;
    player->WingLeaderOrder(1);
    const size_t messages = w.World.Messages().size();
    // The order is already pending when the leader goes. The next steps remove the player from the
    // world, and 140 steps, or 1.4 s, outlast the longest delay.
    player->Terminated = true;
    w.Steps(140);
    EXPECT_EQ(w.World.FindMobile("Player"), nullptr);
    // Nobody to answer; the order decays to hunting enemies, and the wingman goes for the enemy.
    for (size_t i = messages; i < w.World.Messages().size(); ++i)
        EXPECT_NE(w.World.Messages()[i].Sender, wingman) << w.World.Messages()[i].Text;
    EXPECT_EQ(pilot->Order, aoEngageEnemies);
    EXPECT_EQ(pilot->State, TAIState::Engaging);
    EXPECT_EQ(wingman->Target, enemy);
}

TEST(AIPilotTactics, ChooseTargetScoresAttackersAndPrefersTheLaterOnTies) {
    TAIWorld w;
    TDVAirplane* self = w.Add("Blue 1", 0, TVector(0, 0, 1500, 1));
    TDVControlerAI* pilot = w.Pilot(self, {});
    // Only friends: none.
    w.Add("Blue 2", 0, TVector(0, 500, 1500, 1));
    EXPECT_EQ(pilot->ChooseTarget(nullptr), nullptr);
    // Two idle enemies: the later one.
    TDVAirplane* idle1 = w.Add("Red 1", 1, TVector(3000, 0, 1500, 1));
    // Distance does not decide between idle enemies. Both score 0, and Red 2 wins although it is
    // twice as far away, because it was added later.
    TDVAirplane* idle2 = w.Add("Red 2", 1, TVector(6000, 0, 1500, 1));
    EXPECT_EQ(pilot->ChooseTarget(nullptr), idle2);
    // One attacked from 100 units (-0.8333) loses to the idle one (0).
    TDVAirplane* hunter = w.Add("Blue 3", 0, TVector(6100, 0, 1500, 1));
    hunter->Target = idle2;
    EXPECT_EQ(pilot->ChooseTarget(nullptr), idle1);
    // An enemy attacking the pilot from 100 units (+5) beats them all.
    TDVAirplane* attacker = w.Add("Red 3", 1, TVector(-100, 0, 1500, 1));
    attacker->Target = self;
    // Added after the attacker on purpose: being later wins only a tie, so this idle enemy must
    // not displace a higher score.
    TDVAirplane* idle3 = w.Add("Red 4", 1, TVector(9000, 0, 1500, 1));
    EXPECT_EQ(pilot->ChooseTarget(nullptr), attacker);
    // Protecting an airplane: only its attackers count.
    TDVAirplane* friendAttacker = w.Add("Red 5", 1, TVector(0, 9000, 1500, 1));
    friendAttacker->Target = hunter;
    EXPECT_EQ(pilot->ChooseTarget(hunter), friendAttacker);
    // No airplane has Red 4 as its target, so there is nothing to protect it from, and the idle
    // enemies are not offered instead.
    EXPECT_EQ(pilot->ChooseTarget(idle3), nullptr);
    // Missiles are no candidates.
    auto* missile = new TDVMissile(&w.World);
    missile->Team = 1;
    missile->Position = TVector(0, 50, 1500, 1);
    missile->Target = self;
    EXPECT_EQ(pilot->ChooseTarget(nullptr), attacker);
}

TEST(AIPilotTactics, ChooseWeaponTakesTheNearestOptimalRangeWithAmmunition) {
    TAIWorld w;
    TDVAirplane* self = w.Add("Blue 1", 0, TVector(0, 0, 1500, 1));
    TDVControlerAI* pilot = w.Pilot(self, {});
    // The Kestrel: gun 700 (max 1500), AIM-9 x2 1000 (2000), AARAM x2 2500 (5000).
    const struct {
        float distance;
        int equipment; // index, -1: none
    } cases[] = {{100, 0}, {849, 0}, {851, 1}, {1600, 1}, {1750, 1}, {1751, 3}, {5000, 3}, {5001, -1}};
    for (const auto& c : cases) {
        TDVEquipment* weapon = pilot->ChooseWeapon(c.distance);
        if (c.equipment < 0)
            EXPECT_EQ(weapon, nullptr) << c.distance;
        else
            EXPECT_EQ(weapon, self->Equipments[static_cast<size_t>(c.equipment)].get()) << c.distance;
    }
    // A launcher whose pylon is empty (ammunition left, no missile to launch) cannot fire: the
    // next one qualifies, and the pilot does not wait for it.
    self->Equipments[1]->ReleaseVisual();
    // The second AIM-9 has the same ranges as the first and normally loses the tie to it; it comes
    // up only when the first cannot fire.
    EXPECT_EQ(pilot->ChooseWeapon(1000), self->Equipments[2].get());
    self->Equipments[1]->Replenish();
    EXPECT_EQ(pilot->ChooseWeapon(1000), self->Equipments[1].get());
    // Out of ammunition: the next one qualifies.
    static_cast<TDVEqptWeapon*>(self->Equipments[1].get())->Ammo = 0;
    EXPECT_EQ(pilot->ChooseWeapon(1000), self->Equipments[2].get());
    static_cast<TDVEqptWeapon*>(self->Equipments[0].get())->Ammo = 0;
    // With the gun and the first AIM-9 empty, the second AIM-9 is 900 off its optimal range and
    // the AARAM 2400, so the AIM-9 is taken even this close.
    EXPECT_EQ(pilot->ChooseWeapon(100), self->Equipments[2].get());
}

TEST(AIPilotTactics, TheGunFiresWhenTheNoseIsInTheWidenedDisc) {
    // A sine of 0.03 at 400 units is 12 units to the side, so the disc reaches well beyond the
    // target's own radius of 5.
    const float threshold = std::sqrt(1 - 0.03f * 0.03f); // radius 5 at 400: about 0.99955
    EXPECT_NEAR(threshold, 0.99955f, 0.00001f);
    const struct {
        float c, exponent, radius, distance;
        bool fires;
    } cases[] = {
        {1, 1, 5, 400, true},
        {1, 0.3f, 5, 400, true},
        {threshold + 0.00005f, 1, 5, 400, true},
        {threshold - 0.00005f, 1, 5, 400, false},
        {0.999f, 1, 5, 400, false},
        {0.999f, 0.3f, 5, 400, true}, // the lower levels shoot with poorer aim
        {0.99f, 0.3f, 5, 400, false},
        {0.01f, 1, 100, 0, true}, // a target filling the view: any aim ahead will do
        {0.996f, 1, 100, 200, true},
        {0, 1, 1000, 0, false},
        {-0.5f, 0.3f, 1000, 0, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AIGunFires(c.c, c.exponent, c.radius, c.distance), c.fires)
            << c.c << " " << c.exponent << " " << c.radius << " " << c.distance;
}

TEST(AIPilotTactics, EvasionsLastLongerForLowerLevels) {
    const struct {
        TAILevel level;
        float factor, lo, hi;
    } cases[] = {{alAce, 3, 3, 6}, {alHarmless, 3, 12, 24}, {alRecruit, 2, 4, 8}, {alNoob, 1.5f, 4.5f, 9}};
    for (const auto& c : cases) {
        // This pilot has no airplane, so SetLevel and StartEvade must work without one.
        TDVControlerAI pilot;
        pilot.SetLevel(c.level);
        int pulls = 0, rolls = 0;
        for (int i = 0; i < 200; ++i) {
            pilot.StartEvade(c.factor);
            EXPECT_EQ(pilot.State, TAIState::Evading);
            EXPECT_GE(pilot.EvadeTime, c.lo);
            EXPECT_LT(pilot.EvadeTime, c.hi);
            EXPECT_TRUE(pilot.EvadePitch == 1 || pilot.EvadePitch == -1 || pilot.EvadePitch == 0);
            pulls += pilot.EvadePitch > 0;
            rolls += pilot.EvadeRoll != 0;
        }
        // Out of 200 evasions between 111 and 169 must pull up. Pulling is favoured but not
        // certain, and the limits leave room for chance. Harmless pilots never roll, while an Ace
        // nearly always does.
        EXPECT_GT(pulls, 110);
        EXPECT_LT(pulls, 170);
        if (c.level == alHarmless) EXPECT_EQ(rolls, 0);
        if (c.level == alAce) EXPECT_GT(rolls, 190);
    }
}

TEST(AIPilotTactics, TheFormationSlotIsBehindAndRightOfTheLeader) {
    TAIWorld w;
    TDVAirplane* leader = w.Add("Player", 0, TVector(1000, 0, 1500, 1));
    // The slot is 50 behind and 50 to the right of the leader, at (950, -50, 1500). The wingman
    // starts at x = 450 on the same line, which makes the distance exactly 500.
    TDVAirplane* wingman = w.Add("Blue 2", 0, TVector(1000 - 50 - 500, -50, 1500, 1));
    TDVControlerAI* pilot = w.Pilot(wingman, {"Order=FollowLeader"});
    // Target and State are set by hand so that FormationStep can be called alone, without the
    // pilot's other decisions changing them first.
    wingman->Target = leader;
    pilot->State = TAIState::InFormation;
    // Exactly 500 from the slot: the near-slot law (no integral).
    pilot->FormationStep(0.01);
    EXPECT_FLOAT_EQ(pilot->TargetPoint.x, 950);
    EXPECT_FLOAT_EQ(pilot->TargetPoint.y, -50);
    EXPECT_FLOAT_EQ(pilot->TargetPoint.z, 1500);
    EXPECT_EQ(pilot->FormationIntegral, 0);
    // A little further: tracking, the integral grows.
    wingman->Position.x -= 0.02f;
    pilot->FormationStep(0.01);
    EXPECT_GT(pilot->FormationIntegral, 500);
    // Without a leader: choosing again.
    wingman->Target = nullptr;
    pilot->FormationStep(0.01);
    EXPECT_EQ(pilot->State, TAIState::Choosing);
}

TEST(AIPilotThreats, AMissileLaunchedAtThePilotIsCalledDecoyedAndEvaded) {
    for (TAILevel level : {alHarmless, alAce}) {
        TAIWorld w;
        TDVAirplane* self = w.Add("Blue 2", 0, TVector(0, 0, 1500, 1));
        self->Leader = "Player";
        w.Add("Player", 0, TVector(0, 3000, 1500, 1));
        TDVControlerAI* pilot = w.Pilot(self, {std::string("AILevel=") + AILevelText(level)});
        pilot->RadioCooldown = -1;
        auto* missile = new TDVMissile(&w.World);
        missile->Team = 1;
        missile->Position = TVector(600, 0, 1500, 1);
        missile->SetVelocity(TVector(-300, 0, 0, 0));
        missile->Target = self;
        // The missile was built by hand rather than launched, so the airplane has to be notified
        // for the pilot to list it as a threat.
        self->Notify(missile, 3);
        ASSERT_EQ(pilot->Threats.size(), 1u);
        // Either phrase may be chosen, but the sum must be 1: one missile, one call.
        EXPECT_EQ(w.Messages("Vampire") + w.Messages("Under Attack"), 1);
        // The missile is about 1.99 s away. That is below half of an Ace's threshold of 6 to 8 s,
        // so the Ace both drops a decoy and evades; a Harmless pilot's threshold is 0, so it does
        // neither.
        EXPECT_NEAR(pilot->ThreatTime(), 600.0f / 301, 0.01f);
        const int decoys = w.World.Scoreboard().Teams[0].Decoys;
        w.Steps(1);
        if (level == alHarmless) {
            EXPECT_NE(pilot->State, TAIState::Evading);
            EXPECT_EQ(w.World.Scoreboard().Teams[0].Decoys, decoys);
        } else {
            EXPECT_EQ(pilot->State, TAIState::Evading);
            EXPECT_EQ(w.World.Scoreboard().Teams[0].Decoys, decoys + 1);
        }
        TMobile::Free(missile);
        // A freed missile must leave the list at once, without waiting for a step, since the pilot
        // would otherwise keep a pointer to a dead object.
        EXPECT_TRUE(pilot->Threats.empty());
    }
}

TEST(AIPilotThreats, AnAceTurnsAcrossAnInboundMissileWithItsFirstFlareAndOthersPullLater) {
    // A missile 1,500 units dead ahead at 300 units/s: 5 s away, inside the flare threshold of
    // a Veteran (5 to 9 s) and of an Ace (6 to 8 s), outside half of it.
    for (TAILevel level : {alVeteran, alAce}) {
        TAIWorld w;
        TDVAirplane* self = w.Add("Blue 2", 0, TVector(0, 0, 2000, 1), 250);
        TDVControlerAI* pilot = w.Pilot(self, {std::string("AILevel=") + AILevelText(level)});
        auto* missile = new TDVMissile(&w.World);
        missile->Team = 1;
        // At a closing speed of about 301 this is 4.98 s, just under a Veteran's lowest threshold
        // of 5 s and above half of its highest, 4.5 s. The Veteran therefore drops a decoy
        // whatever it drew, but does not evade yet.
        missile->Position = TVector(1500, 0, 2000, 1);
        missile->SetVelocity(TVector(-300, 0, 0, 0));
        missile->Target = self;
        self->Notify(missile, 3);
        w.Steps(1);
        EXPECT_GT(w.World.Scoreboard().Teams[0].Decoys, 0) << AILevelText(level);
        if (level != alAce) {
            EXPECT_NE(pilot->State, TAIState::Evading);
            TMobile::Free(missile);
            continue;
        }
        ASSERT_EQ(pilot->State, TAIState::Evading);
        // Held on the missile's bearing and on the pilot (its flares lure nothing), it turns level
        // towards a heading across it.
        for (int i = 0; i < 300; ++i) {
            missile->Position = self->Position + TVector(1500, 0, 0, 0);
            missile->Target = self;
            // Renewed on every pass so that the evasion does not run out during the 300 steps, or
            // 3 s, of the turn.
            pilot->EvadeTime = 1;
            w.Steps(1);
        }
        // The missile is held along +x, so a value below 0.5 means the nose has turned more than
        // 60 degrees away from it. The height check makes sure that the turn stayed roughly level.
        EXPECT_LT(std::fabs(self->Direction.x), 0.5f);
        EXPECT_NEAR(self->Position.z, 2000, 300);
        TMobile::Free(missile);
    }
}

TEST(AIPilotThreats, AMissileLuredAwayIsNoThreatAndGetsNoMoreDecoys) {
    TAIWorld w;
    TDVAirplane* self = w.Add("Blue 2", 0, TVector(0, 0, 1500, 1));
    TDVControlerAI* pilot = w.Pilot(self, {"AILevel=Ace"});
    auto* missile = new TDVMissile(&w.World);
    missile->Team = 1;
    missile->Position = TVector(900, 0, 1500, 1);
    missile->SetVelocity(TVector(-300, 0, 0, 0));
    missile->Target = self;
    self->Notify(missile, 3);
    w.Steps(1);
    ASSERT_EQ(pilot->Threats.size(), 1u);
    const int decoys = w.World.Scoreboard().Teams[0].Decoys;
    EXPECT_GT(decoys, 0);
    // Lured: it chases a flare (here another airplane) now.
    missile->Target = w.Add("Flare", 0, TVector(900, -500, 1400, 1));
    // A full second passes before the check, so a decoy dropped for a threat that lingered in the
    // list would be counted.
    w.Steps(100);
    EXPECT_TRUE(pilot->Threats.empty());
    EXPECT_EQ(w.World.Scoreboard().Teams[0].Decoys, decoys);
}

TEST(AIPilotThreats, HitsByRoundsAreCalledAndEvadedButOwnRoundsAreNot) {
    TAIWorld w;
    TDVAirplane* self = w.Add("Blue 2", 0, TVector(0, 0, 1500, 1));
    self->Leader = "Player";
    w.Add("Player", 0, TVector(0, 3000, 1500, 1));
    TDVControlerAI* pilot = w.Pilot(self, {});
    auto round = [&](int team) {
        auto* ammo = new TDVMobileAmmo(&w.World);
        ammo->Team = team;
        (new TCollisionVolume(ammo))->CollisionType = ctAmmo;
        return ammo;
    };
    TDVMobileAmmo* enemyRound = round(1);
    self->Notify(enemyRound, opCollision);
    EXPECT_EQ(pilot->State, TAIState::Evading);
    EXPECT_EQ(w.Messages("Taking Fire") + w.Messages("Under Attack"), 1);
    // Set back by hand, since the evasion from the first hit is still running.
    pilot->State = TAIState::Choosing;
    TDVMobileAmmo* friendlyRound = round(0);
    self->Notify(friendlyRound, opCollision);
    EXPECT_EQ(w.Messages("Friendly Fire"), 1);
    // Another airplane's touch is no hit.
    pilot->State = TAIState::Choosing;
    // The player's airplane has no ammunition volume, so the same collision notice must leave
    // State alone.
    self->Notify(w.World.FindMobile("Player"), opCollision);
    EXPECT_EQ(pilot->State, TAIState::Choosing);
}

TEST(AIPilotThreats, BurningSoldiersFightTheFireAndRecruitsDoNot) {
    for (TAILevel level : {alRecruit, alSoldier}) {
        TAIWorld w;
        TDVAirplane* self = w.Add("Blue 2", 0, TVector(0, 0, 1500, 1));
        TDVControlerAI* pilot = w.Pilot(self, {std::string("AILevel=") + AILevelText(level)});
        TDVControlerRecorder recorder;
        pilot->Recorder = &recorder;
        for (int i = 0; i < 3; ++i) {
            // The fire is lit again before each step, so every step gives the pilot a fresh reason
            // to act, and a Soldier must answer all three.
            self->FireIntensity = 1000;
            w.Steps(1);
        }
        int uses = 0;
        for (const TDVLogLine& line : recorder.Lines)
            for (size_t at = line.Text.find("FireControl=Y"); at != std::string::npos;
                 at = line.Text.find("FireControl=Y", at + 1))
                ++uses;
        EXPECT_EQ(uses, level == alSoldier ? 3 : 0) << recorder.Text();
        // The recorder is destroyed before the world and the pilot in it, so the pilot must let go
        // of it first.
        pilot->Recorder = nullptr;
    }
}

TEST(AIPilotTactics, ATargetLeavingTheWorldMidAttackSendsThePilotBackToChoosing) {
    TAIWorld w;
    TDVAirplane* self = w.Add("Blue 1", 0, TVector(0, 0, 1500, 1));
    TDVAirplane* enemy = w.Add("Red 1", 1, TVector(3000, 0, 1500, 1));
    TDVAirplane* second = w.Add("Red 2", 1, TVector(-6000, 0, 1500, 1));
    TDVControlerAI* pilot = w.Pilot(self, {"Order=EngageTarget", "OrderParam=Red 1"});
    w.Steps(2);
    EXPECT_EQ(pilot->State, TAIState::Engaging);
    EXPECT_EQ(self->Target, enemy);
    // Target is cleared while the mobile is being freed, but the pilot changes its State only on
    // its next step. From there it moves on one decision per step: choosing again, dropping the
    // order, then taking the remaining enemy.
    TMobile::Free(enemy);
    EXPECT_EQ(self->Target, nullptr);
    w.Steps(1);
    EXPECT_EQ(pilot->State, TAIState::Choosing);
    // The named target is gone: the order decays to hunting the others.
    w.Steps(1);
    EXPECT_EQ(pilot->Order, aoEngageEnemies);
    w.Steps(1);
    EXPECT_EQ(self->Target, second);
}

TEST(AIPilotTactics, AnUnguidedLauncherIsChosenButNeverFired) {
    TAIWorld w;
    TDVAirplane* self = w.Add("Blue 1", 0, TVector(0, 0, 1500, 1));
    // The standard weapons are removed so that the rocket launcher is the only thing the pilot can
    // choose.
    TArmedWorld::Strip(*self);
    auto* rocket = w.Equip<TDVEqptMissile>(
        *self, "TDVEqptMissile",
        TStringList{"Group=Rockets", "AmmoType=aim9.type", "MaxRange=3000", "OptimalRange=800",
                    "Controler=TDVControlerMissileTracker", "VoiceNotification=Fox One"});
    TDVAirplane* enemy = w.Add("Red 1", 1, TVector(800, 0, 1500, 1));
    TDVControlerAI* pilot = w.Pilot(self, {"Order=EngageTarget", "OrderParam=Red 1"});
    // A cool-down long over rules out waiting as the reason for not firing. The enemy also starts
    // at 800 units, exactly the launcher's optimal range.
    pilot->MissileCooldown = -100;
    w.Steps(100);
    EXPECT_EQ(pilot->State, TAIState::Engaging);
    EXPECT_EQ(self->Target, enemy);
    EXPECT_EQ(self->CurrentWeaponGroup, "Rockets");
    EXPECT_EQ(rocket->Ammo, rocket->AmmoMaxCapacity);
    EXPECT_EQ(w.World.Scoreboard().Teams[0].Missiles, 0);
}

// "EngageTarget" naming a mobile that is no airplane (a hoop, a balloon) is an order whose
// airplane is gone: it decays into EngageEnemies instead of stopping the match.
TEST(AIPilotTactics, EngagingAMobileThatIsNoAirplaneEngagesTheEnemiesInstead) {
    TAIWorld w;
    TDVAirplane* self = w.Add("Blue 1", 0, TVector(0, 0, 1500, 1));
    TDVAirplane* enemy = w.Add("Red 1", 1, TVector(2000, 0, 1500, 1));
    auto* decoy = new TMobile(&w.World);
    decoy->SetName("Balloon");
    auto* pilot = w.Pilot(self, {"Order=EngageTarget", "OrderParam=Balloon"});
    // Two steps cover both the decay of the order and the choice of a new target; an exception in
    // either ends the test here.
    ASSERT_NO_THROW(w.Steps(2));
    EXPECT_EQ(pilot->Order, aoEngageEnemies);
    EXPECT_EQ(self->Target, enemy);
}

TEST(AIPilotTactics, WithNoEnemyThePilotCruisesStraightAndLevelsItsWings) {
    // Banked at the start, and low: the wings come level, the heading stays, the pilot climbs
    // to 1000 units above the (flat) ground and holds it.
    TAIWorld w;
    TDVAirplane* self = w.Add("Blue 1", 0, TVector(0, 0, 600, 1), 230);
    // This banks the airplane by 30 degrees. The only other airplane is a friend, so there is
    // nothing to attack.
    self->Up = VectorNormalize(TVector(0, 0.5f, 0.866f, 0));
    w.Add("Blue 2", 0, TVector(0, 5000, 3000, 1));
    TDVControlerAI* pilot = w.Pilot(self, {});
    // 6000 steps are one minute, time enough to level the wings and climb from 600 to 1000.
    w.Steps(6000);
    EXPECT_EQ(pilot->State, TAIState::Choosing);
    EXPECT_EQ(self->Target, nullptr);
    // Above 0.98 the wings are within about 11 degrees of level. The heading below is measured on
    // the ground plane, so climbing does not affect it, and 0.9 allows about 26 degrees of drift.
    EXPECT_GT(self->Up.z, 0.98f);
    const TVector v = VectorNormalize(TVector(self->Velocity().x, self->Velocity().y, 0, 0));
    EXPECT_GT(v.x, 0.9f) << v.y; // still heading along +x
    EXPECT_NEAR(self->Position.z, 1000, 150);
    EXPECT_FLOAT_EQ(self->Throttle, 0.7f);
}

TEST(AIPilotTactics, GoToFliesToThePointAndCircles) {
    TAIWorld w;
    TDVAirplane* self = w.Add("Blue 1", 0, TVector(-4000, 0, 1500, 1));
    TDVControlerAI* pilot = w.Pilot(self, {"Order=GoTo", "OrderParam=0,0,3000"});
    float nearest = 1e9f;
    for (int i = 0; i < 6000; ++i) {
        w.Steps(1);
        // The first 30 s are left out as the flight to the point. Only passes after that count, so
        // nearest shows that the pilot comes back to the point, and the last check that it has not
        // flown off.
        if (i > 3000) nearest = std::min(nearest, VectorDistance(self->Position, TVector(0, 0, 3000, 1)));
    }
    EXPECT_EQ(pilot->State, TAIState::FlyingTo);
    EXPECT_FLOAT_EQ(self->Throttle, 0.8f);
    EXPECT_LT(nearest, 1500);
    EXPECT_LT(VectorDistance(self->Position, TVector(0, 0, 3000, 1)), 3000);
}

} // namespace
