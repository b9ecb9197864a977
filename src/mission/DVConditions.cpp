/*
 * Turns the parameter text of each condition line into a test against the running world. The
 * constructors parse the text once and throw on numbers or mode names they refuse, while IsTrue
 * looks at the world afresh on every call. Mobiles and cameras are looked up again by name or
 * index each time, so one that has gone gives false. A spawn point is held by pointer instead, and
 * is used after the world confirms that it still lists it.
 */
#include "mission/DVConditions.h"

#include "engine/base/Errors.h"
#include "engine/scene/Sphere.h"
#include "world/DVAirplane.h"
#include "world/DVSpawnPoint.h"
#include "world/DVViewerCam.h"
#include "world/DravexEngine.h"
#include "world/MissionLimits.h"

TDVECSpawnPointExhausted::TDVECSpawnPointExhausted(TDravexEngine* world, const std::string& parameter)
    : TDVEventCondition(world), SpawnPoint(world ? world->FindSpawnPoint(parameter) : nullptr) {}

bool TDVECSpawnPointExhausted::IsTrue() {
    // A spawn point removed by the mission since is gone from the world's list: it counts as
    // exhausted, as an unknown one does.
    if (!SpawnPoint || !GameEngine || !GameEngine->HasSpawnPoint(SpawnPoint)) return true;
    return SpawnPoint->IsExhausted();
}

TDVECAirplaneDamage::TDVECAirplaneDamage(TDravexEngine* world, const std::string& parameter)
    : TDVEventCondition(world) {
    // Without a blank the parameter is the airplane's name and the share its default: an
    // author who writes "AirplaneDamage Boss" means the airplane Boss at half its hull.
    const size_t blank = parameter.find(' ');
    AirplaneName = parameter.substr(0, blank);
    const std::string percent = blank == std::string::npos ? std::string() : parameter.substr(blank + 1);
    // "Boss 25" gives a fraction of 0.25; an empty share, as in "Boss", gives 0.5.
    HullFraction =
        static_cast<float>((percent.empty() ? 50 : CheckRealRange("AirplaneDamage", percent, 0, 100)) * 0.01);
}

bool TDVECAirplaneDamage::IsTrue() {
    auto* airplane = dynamic_cast<TDVAirplane*>(GameEngine ? GameEngine->FindMobile(AirplaneName) : nullptr);
    // Multiplying instead of dividing allows a hull resistance of 0. With 200 and a fraction of
    // 0.5 the hull must be below 100; exactly 100 is still false.
    return airplane && static_cast<float>(airplane->HullResistance) * HullFraction > airplane->Hull;
}

TDVECMobileAtWaypoint::TDVECMobileAtWaypoint(TDravexEngine* world, const std::string& parameter)
    : TDVEventCondition(world) {
    TStringList keys;
    keys.SetCommaText(parameter);
    MobileName = keys.Value("Mobile");
    Position = ReadVectorKey(keys, "Position", MaxCoordinate);
    Position.w = 1;
    BumpRadius = ReadStrictRealKey(keys, "BumpRadius", 0, MaxCoordinate);
    // Squared once here so that each test can do without a square root: a radius of 50 is kept as
    // 2500, and a mobile exactly 50 away still counts.
    SquareBumpRadius = BumpRadius * BumpRadius;
}

bool TDVECMobileAtWaypoint::IsTrue() {
    const TMobile* mobile = GameEngine ? GameEngine->FindMobile(MobileName) : nullptr;
    return mobile && VectorDistance2(mobile->Position, Position) <= SquareBumpRadius;
}

void TDVECMobileAtWaypoint::ShowMarker() {
    if (!GameEngine || !GameEngine->Scene().RootCube) return;
    auto* sphere = GameEngine->Scene().RootCube->AddNewChild<TGLSphere>();
    sphere->Radius = BumpRadius;
    sphere->Slices = 9;
    sphere->Stacks = 7;
    sphere->PolygonMode = pmLines;
    sphere->Position.SetPoint(Position.x, Position.y, Position.z);
}

TDVNameAndValue TDVNameAndValue::Split(const std::string& parameter) {
    const std::string text = Trim(parameter);
    // Searched from the end because names may hold blanks: "Red 2 350" splits into "Red 2" and
    // "350". The trim before it keeps a trailing blank from being taken as the separator.
    const size_t blank = text.rfind(' ');
    if (blank == std::string::npos) return {std::string(), text};
    return {Trim(text.substr(0, blank)), text.substr(blank + 1)};
}

TDVECAirplaneSpeed::TDVECAirplaneSpeed(TDravexEngine* world, const std::string& parameter)
    : TDVEventCondition(world) {
    const TDVNameAndValue split = TDVNameAndValue::Split(parameter);
    MobileName = split.Name;
    MinSpeed = static_cast<float>(CheckRealRange("AirplaneSpeed", split.Value, 0, MaxCoordinate));
}

bool TDVECAirplaneSpeed::IsTrue() {
    const TMobile* mobile = GameEngine ? GameEngine->FindMobile(MobileName) : nullptr;
    // The limit itself does not count: at exactly MinSpeed the condition is false.
    return mobile && mobile->Speed() > MinSpeed;
}

TDVECWeaponSelected::TDVECWeaponSelected(TDravexEngine* world, const std::string& parameter)
    : TDVEventCondition(world) {
    const TDVNameAndValue split = TDVNameAndValue::Split(parameter);
    AirplaneName = split.Name;
    Group = split.Value;
}

bool TDVECWeaponSelected::IsTrue() {
    auto* airplane = dynamic_cast<TDVAirplane*>(GameEngine ? GameEngine->FindMobile(AirplaneName) : nullptr);
    return airplane && SameText(airplane->CurrentWeaponGroup, Group);
}

TDVECCameraMode::TDVECCameraMode(TDravexEngine* world, const std::string& parameter)
    : TDVEventCondition(world) {
    const std::string text = Trim(parameter);
    // Split at the first blank, since mode names hold blanks themselves: "0 Chase Camera" is
    // camera 0 and "Chase Camera".
    const size_t blank = text.find(' ');
    CameraIndex = StrToInt(text.substr(0, blank));
    const std::string mode = blank == std::string::npos ? std::string() : Trim(text.substr(blank + 1));
    Mode = -1;
    // The loop ends before cmDeath, so that mode cannot be asked for. Letter case must match here.
    for (int i = 0; i < cmDeath; ++i)
        if (mode == DVCamModeNames[i]) Mode = i;
    if (Mode < 0) throw EAssertionFailed("Unknown CamMode " + mode);
}

bool TDVECCameraMode::IsTrue() {
    // The constructor accepts any integer, so a negative index is caught here as well as one
    // beyond the present cameras.
    if (!GameEngine || CameraIndex < 0 || CameraIndex >= GameEngine->ViewerCamCount()) return false;
    return GameEngine->ViewerCam(CameraIndex)->Mode == Mode;
}
