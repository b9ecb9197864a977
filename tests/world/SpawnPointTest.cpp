// Spawn points: amounts, simultaneous airplanes, delays, names, exhaustion and their keys.

#include "WorldTestSupport.h"
#include "world/DVAirplane.h"
#include "world/DVSpawnPoint.h"

#include <gtest/gtest.h>

namespace {

struct TSpawning : TTestWorld {
    std::vector<std::pair<int, std::string>> Spawns; // tick and name of each airplane built

    explicit TSpawning(const std::string& entity) {
        World.OnAirplaneLoaded = [this](TDravexEngine& world, TDVAirplane&) {
            Spawns.emplace_back(world.Tick, "");
        };
        Load("spawnpoint:Name=SP,\"Position=10,20,3000\",\"SpawnEntity0=Name=E,Type=Airplane," + entity +
             ",\"\"Data=Type=Kestrel.type,Name=Bandit,Team=1\"\"\"\n");
        World.Start();
    }
    TDVSpawnPoint& Point() { return *World.SpawnPoint(0); }
    TDVSpawnEntity& Entity() { return *Point().Entities[0]; }
    // Steps until the tick; names the spawns made meanwhile.
    void StepTo(int tick) {
        while (World.Tick < tick) {
            const size_t before = Spawns.size();
            World.Progress(0.01);
            for (size_t i = before; i < Spawns.size(); ++i)
                Spawns[i].second = World.MobileByIndex(World.MobileCount() - 1)->Name();
        }
    }
    void Kill(const std::string& name) {
        ASSERT_NE(World.FindMobile(name), nullptr) << name;
        World.FindMobile(name)->Terminated = true;
    }
};

TEST(SpawnPoint, OneAtATimeWithADelayAfterEachHasLeft) {
    TSpawning t("Amount=3,MaxSimultaneous=1,SpawnDelay=5,InitialSpawnDelay=0");
    t.StepTo(1);
    ASSERT_EQ(t.Spawns.size(), 1u);
    EXPECT_EQ(t.Spawns[0], (std::pair<int, std::string>{1, "Bandit"}));
    TMobile* first = t.World.FindMobile("Bandit");
    EXPECT_EQ(first->Position, TVector(10, 20, 3000, 1));
    t.StepTo(1000);
    EXPECT_EQ(t.Spawns.size(), 1u); // no room while it lives
    t.Kill("Bandit");
    t.StepTo(1001); // it leaves in this step; the timer starts
    t.StepTo(1600);
    ASSERT_EQ(t.Spawns.size(), 2u);
    EXPECT_NEAR(t.Spawns[1].first, 1500, 1);
    EXPECT_EQ(t.Spawns[1].second, "Bandit");
    EXPECT_FALSE(t.Point().IsExhausted());
    t.Kill("Bandit");
    t.StepTo(2200);
    ASSERT_EQ(t.Spawns.size(), 3u);
    EXPECT_NEAR(t.Spawns[2].first, 1600 + 500, 1);
    EXPECT_FALSE(t.Point().IsExhausted()); // the third still flies
    t.Kill("Bandit");
    t.StepTo(2300);
    EXPECT_TRUE(t.Point().IsExhausted());
    EXPECT_EQ(t.Spawns.size(), 3u);

    // Writing it keeps the total and drops the initial delay.
    TStringList keys;
    t.Point().SaveToStrings(keys);
    TStringList entity;
    entity.SetCommaText(keys.Value("SpawnEntity0"));
    EXPECT_EQ(entity.Value("Amount"), "3");
    EXPECT_EQ(entity.IndexOfName("InitialSpawnDelay"), -1);

    // Replenishing makes it spawn again once the timer has run out.
    t.Point().Replenish();
    EXPECT_FALSE(t.Point().IsExhausted());
    t.StepTo(2800);
    EXPECT_EQ(t.Spawns.size(), 4u);
}

TEST(SpawnPoint, SeveralAtOnceGetNumberedNames) {
    TSpawning t("Amount=4,MaxSimultaneous=2");
    t.StepTo(250);
    ASSERT_EQ(t.Spawns.size(), 2u);
    EXPECT_NEAR(t.Spawns[0].first, 100, 1);
    EXPECT_EQ(t.Spawns[0].second, "Bandit-1");
    // The single-precision timer reaches 0 one step late now and then.
    EXPECT_NEAR(t.Spawns[1].first - t.Spawns[0].first, 100, 1);
    EXPECT_EQ(t.Spawns[1].second, "Bandit-2");
    t.Kill("Bandit-1");
    t.StepTo(400);
    ASSERT_EQ(t.Spawns.size(), 3u);
    EXPECT_NEAR(t.Spawns[2].first, 351, 1); // 1 s after it left, in step 251
    EXPECT_EQ(t.Spawns[2].second, "Bandit-3");
    t.Kill("Bandit-2");
    t.StepTo(600);
    ASSERT_EQ(t.Spawns.size(), 4u);
    EXPECT_EQ(t.Spawns[3].second, "Bandit-4");
    EXPECT_FALSE(t.Point().IsExhausted()); // two alive
    t.Kill("Bandit-3");
    t.StepTo(601);
    EXPECT_TRUE(t.Point().IsExhausted()); // fewer than two, though one still flies
    EXPECT_EQ(t.Entity().Spawned.size(), 1u);
}

TEST(SpawnPoint, NothingSpawnsWhilePausedDisabledOrWithoutRoom) {
    struct TCase {
        const char* Entity;
        int Setup; // 0 none, 1 paused, 2 entry disabled, 3 spawn point disabled
        size_t Spawns;
    };
    const TCase cases[] = {
        {"Amount=1,InitialSpawnDelay=0.5", 0, 1}, {"Amount=1,InitialSpawnDelay=0.5", 1, 0},
        {"Amount=1,InitialSpawnDelay=0.5", 2, 0}, {"Amount=1,InitialSpawnDelay=0.5", 3, 0},
        {"Amount=0,InitialSpawnDelay=0.5", 0, 0}, {"Amount=2,MaxSimultaneous=0,InitialSpawnDelay=0", 0, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Entity) + " setup " + std::to_string(c.Setup));
        TSpawning t(c.Entity);
        if (c.Setup == 1) t.World.Pause();
        if (c.Setup == 2) t.Entity().SetDisabled(true);
        if (c.Setup == 3) t.Point().SetDisabled(true);
        for (int i = 0; i < 100; ++i) t.World.Progress(0.01);
        EXPECT_EQ(t.Spawns.size(), c.Spawns);
        if (c.Setup == 1) {
            EXPECT_FLOAT_EQ(t.Entity().SpawnTimer, 0.5f); // the timer did not run
            t.World.Resume();
            for (int i = 0; i < 60; ++i) t.World.Progress(0.01);
            EXPECT_EQ(t.Spawns.size(), 1u);
        }
    }
}

TEST(SpawnPoint, OtherTypesUseUpTheAmountWithoutCreating) {
    TTestWorld t;
    t.Load("spawnpoint:Name=SP,\"SpawnEntity0=Type=bonus,Amount=2,InitialSpawnDelay=0,SpawnDelay=0.1\"\n");
    t.World.Start();
    for (int i = 0; i < 30; ++i) t.World.Progress(0.01);
    TDVSpawnEntity& entity = *t.World.SpawnPoint(0)->Entities[0];
    EXPECT_EQ(entity.Remaining, 0);
    EXPECT_EQ(entity.SpawnCount, 2);
    EXPECT_EQ(t.World.MobileCount(), 0);
    EXPECT_TRUE(t.World.SpawnPoint(0)->IsExhausted());
}

TEST(SpawnPoint, WithoutEntriesItIsExhaustedAndErrorsSurfaceAtTheSpawn) {
    TTestWorld t;
    t.Load("spawnpoint:Name=Empty\n"
           "spawnpoint:Name=Bad,\"SpawnEntity0=Type=airplane,InitialSpawnDelay=0,Data=Type=Missing.type\"\n");
    EXPECT_TRUE(t.World.FindSpawnPoint("Empty")->IsExhausted());
    t.World.Start();
    EXPECT_THROW(t.World.Progress(0.01), EFileError);
}

} // namespace

namespace {

// A spawn point taken out of the world is the caller's: no longer found, stepped or counted.
TEST(SpawnPoints, RemovedOnesAreTheCallersAndGoneFromTheWorld) {
    TTestWorld t;
    t.Load("spawnpoint:Name=A\nspawnpoint:Name=B\n");
    TDVSpawnPoint* a = t.World.FindSpawnPoint("A");
    ASSERT_NE(a, nullptr);
    std::unique_ptr<TDVSpawnPoint> removed = t.World.RemoveSpawnPoint(a);
    EXPECT_EQ(removed.get(), a);
    EXPECT_FALSE(t.World.HasSpawnPoint(a));
    EXPECT_EQ(t.World.FindObject("A"), nullptr);
    ASSERT_EQ(t.World.SpawnPointCount(), 1);
    EXPECT_EQ(t.World.SpawnPoint(0)->Name(), "B");
    // Not (or no longer) the world's: nothing changes.
    EXPECT_EQ(t.World.RemoveSpawnPoint(a), nullptr);
    TDVSpawnPoint stranger(&t.World);
    EXPECT_EQ(t.World.RemoveSpawnPoint(&stranger), nullptr);
    EXPECT_EQ(t.World.SpawnPointCount(), 1);
    t.World.Progress(0.01);
}

} // namespace
