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

// Conditions of the parameter form "NAME VALUE": the value is the text after the last blank,
// the name everything before it, so names with blanks ("Red 2") work. Without a blank the
// name is empty.
struct TDVNameAndValue {
    std::string Name, Value;
    static TDVNameAndValue Split(const std::string& parameter);
};

// "AirplaneSpeed NAME SPEED": true while the mobile named NAME (letter case ignored) flies
// faster than SPEED, units per second (strict: EConvertError); false once it is gone.
class TDVECAirplaneSpeed : public TDVEventCondition {
public:
    TDVECAirplaneSpeed(TDravexEngine* world, const std::string& parameter);
    std::string MobileName;
    float MinSpeed = 0;
    bool IsTrue() override;
};

// "WeaponSelected NAME GROUP": true while the airplane named NAME has the weapon group GROUP
// ("!Guns", "AIM-9" ..., letter case ignored) selected; false once it is gone.
class TDVECWeaponSelected : public TDVEventCondition {
public:
    TDVECWeaponSelected(TDravexEngine* world, const std::string& parameter);
    std::string AirplaneName, Group;
    bool IsTrue() override;
};

// "CameraMode INDEX MODE": true while the world's viewer camera INDEX (from 0) shows MODE, one
// of the camera mode names ("Cockpit", "Chase Camera" ...). INDEX is a strict integer
// (EConvertError) and MODE must be a mode name (EAssertionFailed "Unknown CamMode "); a camera
// that does not exist (yet) makes it false, as cameras are added after the mission loads.
class TDVECCameraMode : public TDVEventCondition {
public:
    TDVECCameraMode(TDravexEngine* world, const std::string& parameter);
    int CameraIndex = 0;
    int Mode = 0;
    bool IsTrue() override;
};
