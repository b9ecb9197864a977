#pragma once
// The conditions missions wait for.

#include "mission/DVEvents.h"

#include "engine/base/VectorGeometry.h"

class TDVSpawnPoint;

// "SpawnPointExhausted NAME": true once the spawn point has nothing left to spawn. The spawn
// point is looked up by exact name when the condition is made; unknown then: always true.
class TDVECSpawnPointExhausted : public TDVEventCondition {
public:
    TDVECSpawnPointExhausted(TDravexEngine* world, const std::string& parameter);
    TDVSpawnPoint* SpawnPoint = nullptr; // not owned
    bool IsTrue() override;
};

// "AirplaneDamage NAME PERCENT": true while the airplane's hull is below that share of its hull
// resistance (default 50). The name is the text before the first blank (the whole parameter
// when there is none); a removed airplane makes it false.
class TDVECAirplaneDamage : public TDVEventCondition {
public:
    TDVECAirplaneDamage(TDravexEngine* world, const std::string& parameter);
    std::string AirplaneName;
    float HullFraction = 0.5f;
    bool IsTrue() override;
};

// "MobileAtWaypoint Mobile=NAME,Position=X,Y,Z,BumpRadius=R" (comma text): true while the
// mobile is within BumpRadius of Position. Position and BumpRadius are strict (EConvertError).
class TDVECMobileAtWaypoint : public TDVEventCondition {
public:
    TDVECMobileAtWaypoint(TDravexEngine* world, const std::string& parameter);
    std::string MobileName;
    TVector Position;
    float BumpRadius = 0;
    float SquareBumpRadius = 0;
    bool IsTrue() override;
    // A wireframe sphere of BumpRadius at Position under the world's RootCube.
    void ShowMarker() override;
};
