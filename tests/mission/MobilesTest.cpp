// Bonuses and hoops: placing and respawning, bumps and their actions, the course order and
// the gates' directions.

#include "MissionTestSupport.h"
#include "engine/scene/Proxy.h"
#include "world/DVAirplane.h"
#include "world/MissionLimits.h"

#include <gtest/gtest.h>

namespace {

// A mission world with an airplane for touching things. Player is set by LoadWith and stays null
// before it; after an action removes the airplane the pointer must not be used any more.
struct TMissionObjects : TMissionWorld {
    TDVAirplane* Player = nullptr;
    // The airplane is written in front of the given sections, so it exists when they load and
    // counts as the first section. Each call reads the whole text into the same world and sets
    // Player again.
    void LoadWith(const std::string& sections) {
        Load("airplane:Type=Kestrel.type,Name=Player,\"Position=0,0,3000\"\n" + sections);
        Player = dynamic_cast<TDVAirplane*>(World.FindMobile("Player"));
    }
    // Gives null both for a name that is not found and for a mobile of another class, so callers
    // assert the result before using it.
    template <class T> T* Find(const std::string& name) { return dynamic_cast<T*>(World.FindMobile(name)); }
};

TEST(Bonus, HiddenUntilItsDelayThenOnTheGroundAtItsCentre) {
    TMissionObjects w;
    w.LoadWith(R"(bonus:begin
  Name=B
  Position=100,200,900
  RespawnDelay=1
  RespawnDispersion=0
  BonusColor=$00FF00
  Collision=begin
    Size=20,20,20
    Type=Static
  end
  BumpActions=begin
    repair %CurrentAirplane%
    logmessage picked
  end
  RespawnActions="logmessage placed"
end)");
    auto* bonus = w.Find<TDVBonus>("B");
    ASSERT_NE(bonus, nullptr);
    EXPECT_EQ(bonus->BonusColor, 0x00FF00u);
    // A delay of 1 second is 100 steps, and the bonus is still hidden after the hundredth. It
    // appears with the next one.
    w.Steps(100);
    EXPECT_EQ(bonus->Visual(), nullptr);
    w.Steps(1);
    ASSERT_NE(bonus->Visual(), nullptr);
    // With a dispersion of 0 there is no random offset, so x and y are exactly those of the
    // mission. The height of 900 is not kept: the bonus is put on the ground.
    EXPECT_FLOAT_EQ(bonus->Position.x, 100);
    EXPECT_FLOAT_EQ(bonus->Position.y, 200);
    EXPECT_FLOAT_EQ(bonus->Position.z, w.World.GroundHeight(bonus->Position));
    // Two missiles and the glow sphere.
    EXPECT_EQ(bonus->Visual()->Count(), 3);
    EXPECT_EQ(w.Messages(), std::vector<std::string>{"placed"});

    // Touched twice in a row: it counts once, and the toucher is repaired.
    w.Player->Hull = 0.5f;
    // The first touch hides the bonus and runs its actions with the toucher's name as
    // CurrentAirplane. The second finds it hidden and does nothing, hence a single "picked".
    bonus->Notify(w.Player, opCollision);
    bonus->Notify(w.Player, opCollision);
    EXPECT_EQ(bonus->Visual(), nullptr);
    EXPECT_EQ(w.Player->Hull, static_cast<float>(w.Player->HullResistance));
    EXPECT_EQ(w.Messages(), (std::vector<std::string>{"placed", "picked"}));
    // Back after its delay again.
    w.Steps(100);
    EXPECT_EQ(bonus->Visual(), nullptr);
    w.Steps(1);
    EXPECT_NE(bonus->Visual(), nullptr);
}

TEST(Bonus, KeysColoursAndRequiredValues) {
    struct TCase {
        const char* Color;
        uint32_t Value;
    };
    // A "$" introduces hexadecimal digits of any length shown here, and plain digits are decimal.
    // Anything unreadable gives the default colour $FF3030 and no error; "$12G" is rejected as a
    // whole and not read as $12.
    for (const TCase& c :
         {TCase{"$FF3030", 0xFF3030}, TCase{"$ff", 0xFF}, TCase{"255", 255}, TCase{"", 0xFF3030},
          TCase{"red", 0xFF3030}, TCase{"$", 0xFF3030}, TCase{"$12G", 0xFF3030}}) {
        TMissionObjects w;
        w.LoadWith(std::string("bonus:Name=B,RespawnDelay=0,RespawnDispersion=5,BonusColor=") + c.Color);
        EXPECT_EQ(w.Find<TDVBonus>("B")->BonusColor, c.Value) << c.Color;
    }
    TMissionObjects w;
    // Unlike the colour, the two respawn values have no default: leaving one out or giving a word
    // stops the load.
    EXPECT_THROW(w.LoadWith("bonus:Name=B,RespawnDispersion=5"), EConvertError);
    EXPECT_THROW(w.LoadWith("bonus:Name=B,RespawnDelay=1,RespawnDispersion=far"), EConvertError);
    w.LoadWith(R"(bonus:Name=B,RespawnDelay=0,RespawnDispersion=50,ModelName=aim9.3ds,"Position=10,20,30")");
    auto* bonus = w.Find<TDVBonus>("B");
    TStringList keys;
    // The colour was not given in this mission, yet it is saved with its default in the "$" form
    // that the loader reads.
    bonus->SaveToStrings(keys);
    EXPECT_EQ(keys.Value("BonusColor"), "$FF3030");
    EXPECT_EQ(keys.Value("ModelName"), "aim9.3ds");
    EXPECT_EQ(keys.Value("RespawnDispersion"), "50");
    // Delay 0: placed at the first step, within the square around its centre.
    w.Steps(1);
    ASSERT_NE(bonus->Visual(), nullptr);
    EXPECT_EQ(bonus->Visual()->Count(), 2); // its own model and the sphere
    // The offset is random, so the test checks its bound on each axis and not a fixed place: up to
    // 50 from the centre at (10, 20).
    EXPECT_LE(std::abs(bonus->Position.x - 10), 50);
    EXPECT_LE(std::abs(bonus->Position.y - 20), 50);
    ASSERT_NE(bonus->CollisionVolume(), nullptr); // a default one
}

TEST(Bonus, MissilesDoNotPickItUp) {
    TMissionObjects w;
    w.LoadWith("bonus:Name=B,RespawnDelay=0,RespawnDispersion=0");
    auto* bonus = w.Find<TDVBonus>("B");
    w.Steps(1);
    // A TMissile passes a dynamic_cast to TDVAirplane, so that cast alone is not enough for the
    // bonus to decide who may pick it up.
    class TMissile : public TDVAirplane {
    public:
        using TDVAirplane::TDVAirplane;
    };
    auto* missile = new TMissile(&w.World);
    bonus->Notify(missile, opCollision);
    // A touch with no toucher is ignored as well; the bonus has to test for null before asking
    // what touched it.
    bonus->Notify(nullptr, opCollision);
    EXPECT_NE(bonus->Visual(), nullptr);
}

TEST(Hoop, ACourseIsFlownInOrder) {
    TMissionObjects w;
    // Only A starts active. An active hoop that is touched goes out, runs its actions and lights
    // the one named by NextHoop, so the chain A, B, C sets the order of the course.
    w.LoadWith(
        R"(hoop:Name=A,"Position=0,0,1000",HoopSize=30,NextHoop=B,Active=Y,"BumpActions=""logmessage %CurrentAirplane% A"""
hoop:Name=B,"Position=500,0,1000",HoopSize=30,NextHoop=C,"BumpActions=""logmessage B"""
hoop:Name=C,"Position=1000,0,1000",HoopSize=30,"BumpActions=""logmessage C"",gameover")");
    auto* a = w.Find<TDVHoop>("A");
    auto* b = w.Find<TDVHoop>("B");
    auto* c = w.Find<TDVHoop>("C");
    ASSERT_TRUE(a && b && c);
    // Immaterial, so that an airplane can fly through while the touch is still noticed. HoopSize
    // is the radius of that volume.
    EXPECT_EQ(a->CollisionVolume()->CollisionType, ctImmaterial);
    EXPECT_FLOAT_EQ(a->CollisionVolume()->Radius(), 30);
    // Out of order: nothing happens.
    b->Notify(w.Player, opCollision);
    c->Notify(w.Player, opCollision);
    EXPECT_TRUE(w.Messages().empty());
    EXPECT_TRUE(a->Active);
    a->Notify(w.Player, opCollision);
    // The hoop went out at the first touch, so this second one must not log "Player A" again or
    // act on B.
    a->Notify(w.Player, opCollision);
    EXPECT_FALSE(a->Active);
    EXPECT_TRUE(b->Active);
    b->Notify(w.Player, opCollision);
    // C names no next hoop, so nothing is lit after it, and its own "gameover" ends the match.
    c->Notify(w.Player, opCollision);
    EXPECT_EQ(w.Messages(), (std::vector<std::string>{"Player A", "B", "C"}));
    EXPECT_EQ(w.World.State(), TGameState::Over);
    EXPECT_FALSE(c->Active);
    // A grey gate, a little see-through, glowing yellow while active and blue while not.
    ASSERT_NE(a->GateProxy(), nullptr);
    const auto expectColours = [](const TGLColorProxy& gate, const TVector& emission) {
        EXPECT_EQ(gate.FrontColor, TVector(0.5f, 0.5f, 0.5f, 0.8f));
        EXPECT_EQ(gate.FrontEmission, emission);
    };
    expectColours(*a->GateProxy(), TVector(0, 0, 1, 1));
    // The colour changes with the call itself; no step is needed before the gate shows it.
    a->SetActive(true);
    expectColours(*a->GateProxy(), TVector(1, 1, 0, 1));
}

TEST(Hoop, DirectionComesFromTheNeighboursWhenMissing) {
    TMissionObjects w;
    // P leads to M and M to N, while N and Loop2 lead to each other, so N is named by two hoops.
    // Nowhere does not exist, and "Given" brings its own direction, which has to be kept.
    w.LoadWith(R"(hoop:Name=P,"Position=0,0,1000",HoopSize=30,NextHoop=M
hoop:Name=M,"Position=100,0,1000",HoopSize=30,NextHoop=N
hoop:Name=N,"Position=100,100,1000",HoopSize=30,NextHoop=Loop2
hoop:Name=Loop2,"Position=100,100,1100",HoopSize=30,NextHoop=N
hoop:Name=Lone,"Position=0,0,500",HoopSize=30,NextHoop=Nowhere
hoop:Name=Given,"Position=0,0,500",HoopSize=30,"Direction=0,0,1")");
    struct TCase {
        const char* Name;
        TVector Direction;
    };
    // For M the way from P to N is (100, 100, 0), which at length 1 is (0.7071, 0.7071, 0).
    const float s = 1 / std::sqrt(2.0f);
    for (const TCase& c : {
             TCase{"P", TVector(1, 0, 0, 0)}, // next only
             TCase{"M", TVector(s, s, 0, 0)}, // prev and next
             // A loop of two: each is the other's prev only (the last match wins).
             TCase{"N", TVector(0, 0, -1, 0)}, TCase{"Loop2", TVector(0, 0, 1, 0)},
             TCase{"Lone", TVector(1, 0, 0, 0)},  // neither
             TCase{"Given", TVector(0, 0, 1, 0)}, // as the mission said
         }) {
        SCOPED_TRACE(c.Name);
        const TDVHoop* hoop = w.Find<TDVHoop>(c.Name);
        ASSERT_NE(hoop, nullptr);
        EXPECT_NEAR(hoop->Direction.x, c.Direction.x, 1e-5);
        EXPECT_NEAR(hoop->Direction.y, c.Direction.y, 1e-5);
        EXPECT_NEAR(hoop->Direction.z, c.Direction.z, 1e-5);
        // The visible gate has to be turned the same way as the hoop, so its proxy is compared
        // too.
        EXPECT_NEAR(hoop->GateProxy()->Direction.Z(), c.Direction.z, 1e-5);
    }
    // A hoop naming something that is not a hoop just goes out.
    auto* lone = w.Find<TDVHoop>("Lone");
    lone->SetActive(true);
    lone->Notify(w.Player, opCollision);
    EXPECT_FALSE(lone->Active);
    // HoopSize is required; there is no default size to fall back on.
    EXPECT_THROW(w.LoadWith(R"(hoop:Name=H,"Position=0,0,1000")"), EConvertError);
}

// A course of thousands of hoops is bounded with every other object: each hoop looks for its
// neighbours among all the others, so twenty thousand took ten seconds to load.
TEST(Hoop, AMissionMakesAtMostMaxWorldObjects) {
    std::string course;
    // The loop includes MaxWorldObjects itself, so it writes one hoop more than the world takes.
    // With numbering from 0, the refused one is H5000 in section 5001.
    for (int i = 0; i <= MaxWorldObjects; ++i)
        course += "hoop:Name=H" + std::to_string(i) + ",\"Position=" + std::to_string(i * 100) +
                  ",0,3000\",HoopSize=30,NextHoop=H" + std::to_string(i + 1) + "\n";
    // A plain TMissionWorld, because the airplane that LoadWith adds would take one of the places
    // and move the section number in the message.
    TMissionWorld w;
    try {
        w.Load(course);
        ADD_FAILURE() << "loaded";
    } catch (const EDravexError& e) {
        EXPECT_STREQ(e.what(), "section 5001 \"hoop\" (Name=H5000): the world holds at most 5000 objects at "
                               "once (airplanes, bonuses, hoops, fires)");
    }
}

TEST(Hoop, BumpActionsThatRemoveTheHoopOrTheAirplaneAreSafe) {
    TMissionObjects w;
    w.LoadWith(
        R"(hoop:Name=A,"Position=0,0,3000",HoopSize=30,NextHoop=B,Active=Y,"BumpActions=""remove A"",""remove %CurrentAirplane%"""
hoop:Name=B,"Position=500,0,3000",HoopSize=30)");
    // The airplane starts at the centre of hoop A, so the bump comes from the world's own step and
    // not from a direct Notify. Both objects are thus removed while the world is still dealing
    // with their collision.
    w.Player->SetVelocity(TVector(100, 0, 0, 0));
    w.World.Start();
    w.Steps(3);
    EXPECT_EQ(w.World.FindMobile("A"), nullptr);
    EXPECT_EQ(w.World.FindMobile("Player"), nullptr);
    // B is lit although A was removed by its own actions, so passing the turn on does not depend
    // on A still being in the world.
    EXPECT_TRUE(w.Find<TDVHoop>("B")->Active);
    // Further steps run after both objects are gone, which would expose a reference to either that
    // was left in the world.
    w.Steps(3);
}

} // namespace

TEST(GroundFire, BurnsOnTheGroundGoesOutWhenDisabledAndNeverCollides) {
    TMissionObjects w;
    // "Small" gives no Intensity and gets 1. The height of 2990 for "Well" is replaced by that of
    // the ground once the fire is lit.
    w.LoadWith(R"(fire:Name=Well,"Position=0,0,2990",Intensity=3
fire:Name=Small,"Position=500,0,0")");
    auto* well = w.Find<TDVGroundFire>("well");
    auto* small = w.Find<TDVGroundFire>("Small");
    ASSERT_NE(well, nullptr);
    ASSERT_NE(small, nullptr);
    EXPECT_FLOAT_EQ(well->Intensity, 3);
    EXPECT_FLOAT_EQ(small->Intensity, 1);
    EXPECT_EQ(well->Source(), nullptr); // lit by its first step
    EXPECT_EQ(well->CollisionVolume(), nullptr);
    w.World.Start();
    w.Steps(1);
    ASSERT_NE(well->Source(), nullptr);
    EXPECT_EQ(well->Position.z, w.World.GroundHeight(well->Position));
    EXPECT_EQ(well->Source()->Effects.Count(), 2); // smoke and flames

    // It stays where it burns: no gravity, no ground contact.
    w.Steps(100);
    ASSERT_EQ(w.Find<TDVGroundFire>("Well"), well);
    EXPECT_EQ(well->Position.z, w.World.GroundHeight(well->Position));

    // Disabling puts the fire out at once, before any step, and the step after it must not light
    // it again. Enabling does not light it by itself: that is left to the next step, as at the
    // start.
    w.Run("disable Well");
    EXPECT_EQ(well->Source(), nullptr);
    w.Steps(1);
    EXPECT_EQ(well->Source(), nullptr);
    w.Run("enable Well");
    w.Steps(1);
    EXPECT_NE(well->Source(), nullptr);
    w.Run("remove Small");
    w.Steps(1);
    EXPECT_EQ(w.Find<TDVGroundFire>("Small"), nullptr);

    TMissionWorld bad;
    // Zero and negative values, text and values that are too large are all refused while loading.
    // The 3 and the default 1 above are accepted and 11 is not, so the upper bound lies between.
    for (const char* intensity : {"0", "-1", "hot", "11", "1e300"})
        EXPECT_THROW(bad.Load(std::string("fire:Name=F,Intensity=") + intensity), EConvertError) << intensity;
}
