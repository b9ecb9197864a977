// The weapon rule, the gun and its rounds, and the gun's reticle.

#include "EquipmentTestSupport.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Points.h"
#include "equipment/DVEqptGun.h"
#include "equipment/DVEqptWeapon.h"
#include "equipment/DVMissile.h"

#include <cmath>

namespace {

// A weapon that counts its launches.
class TCountingWeapon : public TDVEqptWeapon {
public:
    int Launches = 0;
    // Does nothing but count, so the ammunition, cool-down and dry clicks seen in the test come
    // from the base weapon alone.
    void Launch(bool) override { ++Launches; }
};

// Starts from the two range keys that a weapon cannot load without. Extra lines are appended and
// replace nothing, so they should not repeat MaxRange or OptimalRange.
TStringList Keys(std::initializer_list<std::string> extra) {
    TStringList keys{"MaxRange=1000", "OptimalRange=500"};
    for (const std::string& line : extra) keys.Lines.push_back(line);
    return keys;
}

} // namespace

// Ten rounds at three a shot go 10, 7, 4, 1. The last round is less than a shot costs, so it stays
// in the weapon and the trigger clicks.
TEST(WeaponRule, ThreeShotsOfThreeThenDryClicksAtMostEveryHalfSecond) {
    // Equip creates the weapon by its class name, so the class has to be registered first.
    RegisterEquipmentClass<TCountingWeapon>("TCountingWeapon");
    TArmedWorld t;
    TDVAirplane* me = t.Add("Player", 0, PointMake(0, 0, 1500));
    TArmedWorld::Strip(*me);
    auto* weapon = t.Equip<TCountingWeapon>(
        *me, "TCountingWeapon", Keys({"AmmoMaxCapacity=10", "PrimaryConsumption=3", "PrimaryCoolDown=0.2"}));
    std::vector<int> clicks, launches;
    for (int step = 0; step < 300; ++step) {
        // Comparing the counters before and after the trigger call dates each launch and each
        // click to its step.
        const int before = weapon->Launches, clicked = t.Played("Gun_Dry");
        me->Fire(true); // the trigger held
        if (weapon->Launches != before) launches.push_back(step);
        if (t.Played("Gun_Dry") != clicked) clicks.push_back(step);
        t.World.Progress(0.01);
    }
    EXPECT_EQ(weapon->Ammo, 1);
    // One shot at once, then one per cool-down of 0.2 s (21 steps: the cool-down must reach 0).
    ASSERT_EQ(launches.size(), 3u);
    EXPECT_EQ(launches[0], 0);
    EXPECT_NEAR(launches[1] - launches[0], 20, 1);
    EXPECT_NEAR(launches[2] - launches[1], 20, 1);
    // The first click comes once the last cool-down has run below 0, then every half second.
    ASSERT_GE(clicks.size(), 4u);
    EXPECT_GT(clicks[0], launches[2] + 19);
    EXPECT_LE(clicks[0], launches[2] + 22);
    // Half a second is 50 steps, and one more is needed for the timer to pass below 0, hence 51.
    for (size_t i = 1; i < clicks.size(); ++i) EXPECT_NEAR(clicks[i] - clicks[i - 1], 51, 1) << i;
    // Deplete and Replenish touch the ammunition only.
    weapon->CoolDownLeft = 0.3f;
    weapon->Deplete();
    EXPECT_EQ(weapon->Ammo, 0);
    weapon->Replenish();
    EXPECT_EQ(weapon->Ammo, 10);
    // The cool-down was set to 0.3 beforehand so that a Deplete or Replenish that reset it would
    // show here.
    EXPECT_EQ(weapon->CoolDownLeft, 0.3f);
}

// Primary values must be read before the alternate ones, since each missing alternate key takes
// what its primary counterpart has just become and not that key's fixed default. The bare gun
// shows the fixed defaults.
TEST(WeaponRule, AlternateValuesDefaultToThePrimaryValuesJustRead) {
    TDVEqptGun gun;
    gun.LoadFromStrings(Keys({"PrimaryConsumption=4", "PrimaryCoolDown=0.7", "PrimaryDamage=9",
                              "PrimarySalvoCount=3", "PrimarySalvoInterval=0.25"}));
    EXPECT_EQ(gun.AlternateConsumption, 4);
    EXPECT_FLOAT_EQ(gun.AlternateCoolDown, 0.7f);
    EXPECT_EQ(gun.AlternateDamage, 9);
    EXPECT_EQ(gun.AlternateSalvoCount, 3);
    EXPECT_FLOAT_EQ(gun.AlternateSalvoInterval, 0.25f);
    EXPECT_EQ(gun.Ammo, 1); // AmmoMaxCapacity's default
    // Without its key TargetingAssist is -1. The reticle test has to set it to 0 to get a cross
    // drawn.
    EXPECT_EQ(gun.TargetingAssist, -1);
    TDVEqptGun bare;
    bare.LoadFromStrings(Keys({}));
    EXPECT_EQ(bare.AlternateConsumption, 1);
    EXPECT_EQ(bare.AlternateCoolDown, 0);
    EXPECT_EQ(bare.PrimaryDamage, 5);
    EXPECT_FLOAT_EQ(bare.TimeToLive, 5);
}

TEST(WeaponKeys, MissingStrictAndAbsurdValuesNameTheKey) {
    struct TCase {
        std::vector<std::string> Lines;
        const char* Key;
    };
    const TCase cases[] = {
        {{"OptimalRange=1"}, "MaxRange"},
        {{"MaxRange=1", "OptimalRange=far"}, "OptimalRange"},
        {{"MaxRange=-5", "OptimalRange=1"}, "MaxRange"},
        {{"MaxRange=1", "OptimalRange=1", "AmmoMaxCapacity=-3"}, "AmmoMaxCapacity"},
        {{"MaxRange=1", "OptimalRange=1", "PrimaryConsumption=-1"}, "PrimaryConsumption"},
        {{"MaxRange=1", "OptimalRange=1", "PrimaryCoolDown=1e9"}, "PrimaryCoolDown"},
        {{"MaxRange=1", "OptimalRange=1", "AlternateCoolDown=-1"}, "AlternateCoolDown"},
        {{"MaxRange=1", "OptimalRange=1", "TimeToLive=-1"}, "TimeToLive"},
        {{"MaxRange=1", "OptimalRange=1", "PrimarySalvoCount=0"}, "PrimarySalvoCount"},
        {{"MaxRange=1", "OptimalRange=1", "PrimaryDamage=-2"}, "PrimaryDamage"},
        {{"MaxRange=1", "OptimalRange=1", "InitialVelocity=0,0,1e9"}, "InitialVelocity"},
        {{"MaxRange=1", "OptimalRange=1", "InitialVelocity=8000,8000,0"}, "InitialVelocity"},
        // Beyond 32 bits or single range is out of range, never read as the default.
        {{"MaxRange=1", "OptimalRange=1", "PrimaryConsumption=-2147483648"},
         "\"PrimaryConsumption\": '-2147483648' is out of range (0 to 1000000)"},
        {{"MaxRange=1", "OptimalRange=1", "AmmoMaxCapacity=99999999999"}, "\"AmmoMaxCapacity\""},
        {{"MaxRange=1e300", "OptimalRange=1"}, "\"MaxRange\": '1e300' is out of range"},
    };
    for (const TCase& c : cases) {
        TDVEqptGun gun;
        try {
            // The lines go in as they are and not through Keys, which would supply the range keys
            // and hide the case where MaxRange is missing.
            gun.LoadFromStrings(TStringList(c.Lines));
            ADD_FAILURE() << c.Key << ": no error";
        } catch (const EConvertError& e) {
            // The text sought is usually just the key. Some cases quote more of the message, to
            // make sure the rejected value and its allowed range are reported as well.
            EXPECT_NE(std::string(e.what()).find(c.Key), std::string::npos) << e.what();
        }
    }
}

// --- The gun ------------------------------------------------------------------------------

struct TGunnery : TArmedWorld {
    TDVAirplane* Me;
    TDVEqptGun* Gun;
    explicit TGunnery(const TStringList& gunKeys) {
        Me = Add("Player", 0, PointMake(0, 0, 1500));
        Strip(*Me);
        Gun = Equip<TDVEqptGun>(*Me, "TDVEqptGun", gunKeys);
    }
    // Collected anew from the world at each call, oldest first, so back() is the round just fired.
    // A round that has hit stays listed until the next world step.
    std::vector<TDVMobileAmmo*> Rounds() const { return Mobiles<TDVMobileAmmo>(); }
};

// The pull costs one unit of ammunition and counts as one on the scoreboard, though five rounds
// leave. The first carries PrimaryDamage and the four that follow carry AlternateDamage.
TEST(Gun, OnePullSpendsOnceAndLaunchesTheWholeSalvo) {
    TGunnery t(Keys({"AmmoMaxCapacity=20", "PrimaryConsumption=1", "PrimaryCoolDown=1", "PrimarySalvoCount=5",
                     "PrimarySalvoInterval=0.1", "PrimaryDamage=7", "AlternateDamage=3",
                     "InitialVelocity=0,0,800"}));
    t.Me->Fire(true);
    EXPECT_EQ(t.Gun->Ammo, 19);
    EXPECT_EQ(t.World.Scoreboard().Teams[0].Rounds, 1);
    EXPECT_EQ(t.Played("MGun_Short"), 1);
    std::vector<int> launchSteps{0};
    size_t seen = t.Rounds().size();
    ASSERT_EQ(seen, 1u);
    // The last round is due after 4 x 0.1 s, at about step 40. 60 steps leave room for it and
    // would expose a sixth, while the trigger is not pulled again.
    for (int step = 1; step <= 60; ++step) {
        t.World.Progress(0.01);
        const size_t now = t.Rounds().size();
        EXPECT_LE(now, seen + 1) << "at most one round per step";
        if (now > seen) launchSteps.push_back(step);
        seen = now;
    }
    ASSERT_EQ(launchSteps.size(), 5u);
    for (size_t i = 1; i < launchSteps.size(); ++i) EXPECT_NEAR(launchSteps[i] - launchSteps[i - 1], 10, 1);
    const auto rounds = t.Rounds();
    EXPECT_EQ(rounds[0]->Damage, 7);
    for (size_t i = 1; i < rounds.size(); ++i) EXPECT_EQ(rounds[i]->Damage, 3) << i;
    EXPECT_EQ(t.Gun->Ammo, 19) << "the later rounds of a salvo cost nothing";
    EXPECT_EQ(t.Gun->RoundsInFlight, 5);
    // The rounds fly ahead at the airplane's speed plus 800, and fall.
    EXPECT_NEAR(rounds[0]->Velocity().x, 1000, 20);
    EXPECT_LT(rounds[0]->Velocity().z, 0);
    EXPECT_EQ(t.Gun->RoundPoints()->Positions.size(), 5u);
}

// The collisions are reported by hand, so the result depends on the round's rule and not on its
// aim. A round passes through its own team, stops at an enemy airplane or missile with damage, and
// stops at the ground, which is a collision with no mobile.
TEST(Gun, RoundsHitOtherTeamsAirplanesAndMissilesAndTheGround) {
    TGunnery t(Keys({"AmmoMaxCapacity=20", "PrimaryDamage=7"}));
    TDVAirplane* enemy = t.Add("Enemy", 1, PointMake(500, 0, 1500));
    TDVAirplane* friendly = t.Add("Friend", 0, PointMake(500, 100, 1500));
    auto* missile = new TDVMissile(&t.World);
    missile->LoadFromFile("aim9.type");
    missile->Team = 1;
    missile->Position = PointMake(800, 300, 1500);
    const float enemyHull = enemy->Hull, friendHull = friendly->Hull, missileHull = missile->Hull;
    struct TCase {
        TMobile* Other;
        bool Stops;
    } cases[] = {{friendly, false}, {enemy, true}, {missile, true}, {nullptr, true}};
    for (const TCase& c : cases) {
        t.Me->Fire(true);
        TDVMobileAmmo* round = t.Rounds().back();
        round->Notify(c.Other, opCollision);
        EXPECT_EQ(round->Terminated, c.Stops) << (c.Other ? c.Other->Name() : "ground");
        t.Gun->CoolDownLeft = 0;
    }
    EXPECT_EQ(friendly->Hull, friendHull);
    EXPECT_EQ(enemy->Hull, enemyHull - 7);
    EXPECT_EQ(enemy->LastHitTeam, 0);
    EXPECT_EQ(missile->Hull, missileHull - 7);
    // A round that has hit hits nothing more.
    TDVMobileAmmo* spent = t.Rounds()[1];
    spent->Notify(enemy, opCollision);
    EXPECT_EQ(enemy->Hull, enemyHull - 7);
    t.World.Progress(0.01);
    // What remains is the round that passed through the friend.
    EXPECT_EQ(t.Rounds().size(), 1u) << "the three rounds that hit are gone";
}

// Rounds at about 200 + 900 meet an airplane coming at 250, so they close at some 1350 a second,
// or 13.5 in a step of 0.01 s. Hits must be found even though both sides move that far between two
// steps.
TEST(Gun, RoundsFiredHeadOnAtAnOncomingAirplaneHitIt) {
    for (float gameSpeed : {1.0f, 1.5f}) {
        TGunnery t(Keys({"AmmoMaxCapacity=100", "PrimaryDamage=5", "PrimaryCoolDown=0.1",
                         "InitialVelocity=0,0,900", "Position=0,0,0", "TimeToLive=3"}));
        t.World.GameSpeed = gameSpeed;
        TDVAirplane* enemy = t.Add("Enemy", 1, PointMake(2000, 0, 1500), -250, "Vulture.type");
        // The negative speed makes the enemy fly towards the player; its nose has to be turned to
        // match.
        enemy->Direction = TVector(-1, 0, 0, 0);
        const float hull = enemy->Hull;
        for (int step = 0; step < 200 && enemy->GameEngine(); ++step) {
            t.Me->Fire(true);
            // Both fly straight and level: only the rounds matter.
            t.Me->RollInput = t.Me->PitchInput = t.Me->YawInput = 0;
            t.World.Progress(0.01);
        }
        EXPECT_LT(enemy->Hull, hull) << "GameSpeed " << gameSpeed;
    }
}

// The second round is fired at 0.06 s, once the cool-down of 0.05 s is over and while the first
// still lives. Eight steps later the ages are 0.14 and 0.08 s, so with a life of 0.1 s only the
// first has expired. Ten more end the second.
TEST(Gun, RoundsExpireAndFlyOnWithoutTheirGun) {
    TGunnery t(Keys({"AmmoMaxCapacity=20", "TimeToLive=0.1", "PrimaryCoolDown=0.05"}));
    t.Me->Fire(true);
    t.World.Progress(0.01);
    t.World.Progress(0.01);
    t.World.Progress(0.01);
    t.World.Progress(0.01);
    t.World.Progress(0.01);
    t.World.Progress(0.01);
    t.Me->Fire(true);
    EXPECT_EQ(t.Gun->RoundsInFlight, 2);
    for (int step = 0; step < 8; ++step) t.World.Progress(0.01);
    EXPECT_EQ(t.Gun->RoundsInFlight, 1) << "the first round has expired";
    // An expired round's point is blacked out and kept in the list, so the points of later rounds
    // keep their index.
    EXPECT_EQ(t.Gun->RoundPoints()->Colors[0], TVector(0, 0, 0, 0));
    for (int step = 0; step < 10; ++step) t.World.Progress(0.01);
    EXPECT_EQ(t.Gun->RoundsInFlight, 0);
    EXPECT_TRUE(t.Gun->RoundList.empty()) << "no round alive: the slots are emptied";
    EXPECT_FALSE(t.Gun->RoundPoints()->Visible);

    // Rounds outlive their gun's visual.
    t.Gun->CoolDownLeft = 0;
    t.Me->Fire(true);
    TDVMobileAmmo* round = t.Rounds().back();
    t.Me->SetVisual(nullptr);
    // Losing the visual cuts the link from the round to its gun. The round then flies on by itself
    // and no longer counts as one of this airplane's.
    EXPECT_EQ(round->Gun, nullptr);
    const TVector before = round->Position;
    t.World.Progress(0.01);
    ASSERT_EQ(t.Rounds().size(), 1u);
    EXPECT_NE(t.Rounds()[0]->Position.x, before.x);
    EXPECT_FALSE(IsRoundOf(round, t.Me));
}

// The camera sits on the player and looks along the nose, so straight ahead is the centre of the
// 1024 x 768 screen, at 512,384. The cross opens for a target ahead and in reach. It is full when
// there is no target, when the target is behind, or when it is 6000 away, beyond both MaxRange and
// the roughly 2000 a round covers in its 2 s.
TEST(Gun, ReticleOpenOrFullCrossInTheTargetsColours) {
    TCanvasRecorder canvas;
    TGunnery t(Keys({"AmmoMaxCapacity=20", "TargetingAssist=0", "InitialVelocity=0,0,800", "TimeToLive=2"}));
    t.Me->Direction = TVector(1, 0, 0, 0);
    t.Me->Up = TVector(0, 0, 1, 0);
    TGLCamera camera;
    camera.Position.DirectVector() = t.Me->Position;
    camera.Direction.DirectVector() = t.Me->Direction;
    camera.Up.DirectVector() = t.Me->Up;
    camera.DepthOfView = 100000;
    const TDVRenderInfo info{1024, 768, &camera};
    struct TCase {
        const char* Name;
        int Team;       // of the target; -1 none
        TVector Offset; // from the player
        bool Open;      // the open cross
        bool Centred;   // at the screen centre
        int Colour, Width;
    } cases[] = {
        {"no target", -1, {}, false, true, 0xFFFFFF, 1},
        {"enemy ahead", 1, VectorMake(800, 100, 0), true, false, 0x0000FF, 3},
        {"friend ahead", 0, VectorMake(800, -100, 50), true, false, 0x00FF00, 3},
        {"enemy behind", 1, VectorMake(-800, 0, 0), false, true, 0x0000FF, 3},
        {"enemy too far", 1, VectorMake(6000, 300, 0), false, false, 0x0000FF, 3},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TDVAirplane* target = nullptr;
        if (c.Team >= 0) {
            target = t.Add(c.Name, c.Team, t.Me->Position + c.Offset, 0);
            // The target stands still, so its own motion does not shift the aiming point.
            target->SetVelocity(NullVector);
        }
        t.Me->Target = target;
        // Drops what the previous case drew, so the line count below belongs to this call alone.
        canvas.Commands.clear();
        t.Me->RenderHUD(info);
        const auto lines = canvas.Lines();
        ASSERT_EQ(lines.size(), c.Open ? 4u : 2u);
        EXPECT_EQ(lines[0].PenColor, c.Colour);
        EXPECT_EQ(lines[0].PenWidth, c.Width);
        // The cross's centre is the middle of its first stroke (full) or lies 11.25 px from
        // the first stroke's middle along the diagonal (open).
        float x = (lines[0].X1 + lines[0].X2) / 2, y = (lines[0].Y1 + lines[0].Y2) / 2;
        // The full cross spans 30 px, 15 to each side. An open stroke covers the outer 7.5 of
        // those, so its middle lies 15 - 3.75 = 11.25 px from the centre in both x and y.
        if (c.Open) x += 11.25f, y += 11.25f;
        EXPECT_EQ(std::fabs(lines[0].X2 - lines[0].X1), c.Open ? 7.5f : 30.0f);
        const bool centred = std::fabs(x - 512) < 0.5f && std::fabs(y - 384) < 0.5f;
        EXPECT_EQ(centred, c.Centred) << x << "," << y;
        if (target) TMobile::Free(target);
    }
    // Not selected, or no assist: nothing.
    t.Me->CurrentWeaponGroup = "Other";
    canvas.Commands.clear();
    t.Me->RenderHUD(info);
    EXPECT_TRUE(canvas.Commands.empty());
}

// 10 s of fire with a shot every few hundredths of a second launch hundreds of rounds, of which
// only those of the last 0.5 s are alive. The slots of the dead ones must be given up while others
// still fly, because a held trigger never lets the list run empty.
TEST(Gun, AHeldTriggerKeepsTheSlotListShort) {
    TGunnery t(Keys({"AmmoMaxCapacity=100000", "PrimaryCoolDown=0.02", "TimeToLive=0.5"}));
    for (int step = 0; step < 1000; ++step) {
        t.Me->Fire(true);
        t.World.Progress(0.01);
    }
    EXPECT_GT(t.Gun->RoundsInFlight, 20);
    // With some 25 rounds alive, twice their number is below 64, so the limit in force here is 65
    // slots.
    EXPECT_LE(t.Gun->RoundList.size(),
              std::max<size_t>(64, 2 * static_cast<size_t>(t.Gun->RoundsInFlight)) + 1);
    // Every live round still owns its slot and point.
    for (size_t i = 0; i < t.Gun->RoundList.size(); ++i)
        if (const TDVMobileAmmo* round = t.Gun->RoundList[i]) {
            // Shortening the list moves rounds to new places, so each round's own Slot must be
            // updated with it. Otherwise a round would later move or black out another one's
            // point.
            EXPECT_EQ(round->Slot, static_cast<int32_t>(i));
            EXPECT_EQ(t.Gun->RoundPoints()->Colors[i], TVector(1, 1, 0, 1));
        }
    EXPECT_EQ(t.Gun->RoundPoints()->Positions.size(), t.Gun->RoundList.size());
}
