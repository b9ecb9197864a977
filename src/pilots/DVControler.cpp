/*
 * Carries a pilot's commands to the airplane and, on the way, to a recorder that turns them into a
 * text transcript. A command goes to the Recorder first and then to the controlled airplane;
 * either may be absent. The recorder overrides the commands to write an entry and then calls the
 * base, which hands the command to a recorder of its own, so recorders can be chained. Entries are
 * grouped by step, so Progress has to run once per engine step for the numbers to be right.
 */
#include "pilots/DVControler.h"

#include "core/Mobile.h"
#include "core/PropertyText.h"
#include "pilots/DVControlerAI.h"
#include "pilots/DVControlerTrackers.h"
#include "pilots/DVControlerUI.h"
#include "world/DVAirplane.h"
#include "world/DravexEngine.h"

// --- TDVControler ---------------------------------------------------------------------------

TDVAirplane* TDVControler::Airplane() const {
    // Null both when nothing is controlled and when the controlled object is not a TDVAirplane;
    // the commands then skip the airplane.
    return dynamic_cast<TDVAirplane*>(Controlled());
}

TDVControler* TDVControler::RecorderCommands() const {
    return dynamic_cast<TDVControler*>(Recorder);
}

// Written out instead of using Pass, because the airplane takes these inputs as three fields and
// not through one operation.
void TDVControler::Steer(float roll, float pitch, float yaw) {
    if (TDVControler* recorder = RecorderCommands()) recorder->Steer(roll, pitch, yaw);
    if (TDVAirplane* airplane = Airplane()) {
        airplane->RollInput = roll;
        airplane->PitchInput = pitch;
        airplane->YawInput = yaw;
    }
}

void TDVControler::Throttle(float value) {
    if (TDVControler* recorder = RecorderCommands()) recorder->Throttle(value);
    if (TDVAirplane* airplane = Airplane()) airplane->SetThrottle(value);
}

// The recorder first, then the airplane's operation of the same name.
template <class... TArgs>
void TDVControler::Pass(void (TDVControler::*command)(TArgs...), void (TDVAirplane::*operation)(TArgs...),
                        TArgs... args) {
    // A call through a pointer to a virtual member still picks the override, so
    // &TDVControler::Fire on a TDVControlerRecorder runs the version that writes the entry.
    if (TDVControler* recorder = RecorderCommands()) (recorder->*command)(args...);
    if (TDVAirplane* airplane = Airplane()) (airplane->*operation)(args...);
}

void TDVControler::Fire(bool primary) {
    Pass(&TDVControler::Fire, &TDVAirplane::Fire, primary);
}
void TDVControler::CycleTargets(bool next) {
    Pass(&TDVControler::CycleTargets, &TDVAirplane::CycleTargets, next);
}
void TDVControler::TargetNearestEnemy() {
    Pass(&TDVControler::TargetNearestEnemy, &TDVAirplane::TargetNearestEnemy);
}
void TDVControler::TargetAimed() {
    Pass(&TDVControler::TargetAimed, &TDVAirplane::TargetAimed);
}
void TDVControler::CycleWeapons(bool next) {
    Pass(&TDVControler::CycleWeapons, &TDVAirplane::CycleWeapons, next);
}
void TDVControler::DropDecoy() {
    Pass(&TDVControler::DropDecoy, &TDVAirplane::DropDecoy);
}
void TDVControler::FireControl() {
    Pass(&TDVControler::FireControl, &TDVAirplane::FireControl);
}
void TDVControler::AirBrake() {
    Pass(&TDVControler::AirBrake, &TDVAirplane::AirBrake);
}
void TDVControler::WingLeaderOrder(int order) {
    Pass(&TDVControler::WingLeaderOrder, &TDVAirplane::WingLeaderOrder, order);
}

float TDVControler::GroundClearance() const {
    const TDVAirplane* airplane = Airplane();
    if (!airplane) return 0;
    const TCollisionVolume* volume = airplane->CollisionVolume();
    // With a collision radius of 5 and a speed of 100 this is 3 * 5 + 0.5 * 100 = 65. An airplane
    // without a collision volume counts as radius 0.
    return 3 * (volume ? volume->Radius() : 0.0f) + 0.5f * airplane->Speed();
}

bool TDVControler::TerrainAhead(float limit) const {
    const TDVAirplane* airplane = Airplane();
    if (!airplane) return false;
    // Worked out once, since the prediction keeps the present velocity for its whole length.
    const float clearance = GroundClearance();
    const TDravexEngine* world = airplane->World();
    const TVector position = airplane->Position;
    const TVector velocity = airplane->Velocity();
    // The ground is looked up below each predicted point, or taken as 0 without a world. Example:
    // height 200 over flat ground at 0, sinking 50 a second, clearance 65. The sample at t = 2.32
    // leaves 84 and passes; the one at about 3.05 leaves 47 and answers true. With a limit of 3
    // that last sample is not taken and the result is false.
    return SampleTerrainAhead(limit, [&](float t) {
        const TVector p = position + velocity * t;
        const float ground = world ? world->GroundHeight(p) : 0.0f;
        return p.z - ground - clearance <= 0;
    });
}

// --- TDVControlerLog ------------------------------------------------------------------------

TDVControlerLog::TDVControlerLog() {
    // Named with its class because a virtual call in a constructor does not reach a derived
    // override; TDVControlerRecorder therefore resets itself again in its own constructor.
    TDVControlerLog::Reset();
}

void TDVControlerLog::Reset() {
    // Only the counter goes back here; clearing Lines is left to the recorder's override.
    StepCount = -1;
}

void TDVControlerLog::Progress(double dt) {
    // Counted before the base runs, so what is entered from here on belongs to the new step. The
    // first call after a reset makes it 0.
    StepCount = StepCount + 1;
    TDVControler::Progress(dt);
}

void TDVControlerLog::AddEntry(const std::string& text) {
    // Two commands in step 12 share a line, as in "12:Fire=Primary,AirBrake=Y". Only the last line
    // is compared, which is enough because the step number does not fall between resets. Steps
    // without commands leave no line.
    if (!Lines.empty() && Lines.back().Tag == StepCount) {
        Lines.back().Text += ',';
        Lines.back().Text += text;
    } else {
        Lines.push_back(TDVLogLine{IntToStr(StepCount) + ":" + text, StepCount});
    }
}

std::string TDVControlerLog::Text() const {
    std::string text;
    for (const TDVLogLine& line : Lines) {
        text += line.Text;
        text += '\n';
    }
    return text;
}

// --- TDVControlerRecorder -------------------------------------------------------------------

namespace {
// "%g" of the single widened exactly: 15 significant digits, so 0.3 reads 0.300000011920929.
std::string G(float value) {
    return FloatToStr(static_cast<double>(value));
}
} // namespace

std::string WingLeaderOrderText(int order) {
    switch (order) {
    case 0:
        return "Follow Me";
    case 1:
        return "Engage My Target";
    case 2:
        return "Cover Me";
    default:
        return "";
    }
}

TDVControlerRecorder::TDVControlerRecorder() {
    TDVControlerRecorder::Reset();
}

void TDVControlerRecorder::Reset() {
    TDVControlerLog::Reset();
    // Zero is the assumed starting state, so a first Steer(0, 0, 0) or Throttle(0) writes nothing.
    LastSteer[0] = LastSteer[1] = LastSteer[2] = 0;
    LastThrottle = 0;
    Lines.clear();
    // Tagged 0 so that entries of the first step join it, as in "0:Start,DropDecoy=Y". A command
    // given before the first Progress still has step -1 and starts a line of its own.
    Lines.push_back(TDVLogLine{"0:Start", 0});
}

void TDVControlerRecorder::Steer(float roll, float pitch, float yaw) {
    // Written only on a change, compared exactly, because the inputs hold until the next Steer. A
    // change in one value writes all three. Their commas look like those between entries, so a
    // reader of the transcript must take three numbers after "Steer=".
    if (roll != LastSteer[0] || pitch != LastSteer[1] || yaw != LastSteer[2]) {
        AddEntry("Steer=" + G(roll) + "," + G(pitch) + "," + G(yaw));
        LastSteer[0] = roll;
        LastSteer[1] = pitch;
        LastSteer[2] = yaw;
    }
    // Passed on even when nothing was written, so a further recorder makes its own comparison.
    TDVControlerLog::Steer(roll, pitch, yaw);
}

void TDVControlerRecorder::Throttle(float value) {
    if (value != LastThrottle) {
        AddEntry("Throttle=" + G(value));
        LastThrottle = value;
    }
    TDVControlerLog::Throttle(value);
}

void TDVControlerRecorder::Fire(bool primary) {
    // Commands of this kind are single acts and not lasting states, so each call is written,
    // repeats included.
    AddEntry(primary ? "Fire=Primary" : "Fire=Alternate");
    TDVControlerLog::Fire(primary);
}

void TDVControlerRecorder::CycleTargets(bool next) {
    AddEntry(next ? "CycleTargets=Next" : "CycleTargets=Prev");
    TDVControlerLog::CycleTargets(next);
}

void TDVControlerRecorder::TargetNearestEnemy() {
    AddEntry("TargetNearestEnemy=Y");
    TDVControlerLog::TargetNearestEnemy();
}

void TDVControlerRecorder::TargetAimed() {
    AddEntry("TargetAimed=Y");
    TDVControlerLog::TargetAimed();
}

void TDVControlerRecorder::CycleWeapons(bool next) {
    AddEntry(next ? "CycleWeapons=Next" : "CycleWeapons=Prev");
    TDVControlerLog::CycleWeapons(next);
}

void TDVControlerRecorder::DropDecoy() {
    AddEntry("DropDecoy=Y");
    TDVControlerLog::DropDecoy();
}

void TDVControlerRecorder::FireControl() {
    AddEntry("FireControl=Y");
    TDVControlerLog::FireControl();
}

void TDVControlerRecorder::AirBrake() {
    AddEntry("AirBrake=Y");
    TDVControlerLog::AirBrake();
}

void TDVControlerRecorder::WingLeaderOrder(int order) {
    // An order outside 0 to 2 is written with nothing after the equals sign and is still passed on
    // with its number.
    AddEntry("WingLeaderOrder=" + WingLeaderOrderText(order));
    TDVControlerLog::WingLeaderOrder(order);
}

// --- Registration ---------------------------------------------------------------------------

void RegisterDravexControlers() {
    // This class is registered as "UI", while those below use their class names. The log and the
    // recorder are not registered here.
    RegisterControlerClass<TDVControlerUI>("UI");
    RegisterControlerClass<TDVControler>("TDVControler");
    RegisterControlerClass<TDVControlerTracker>("TDVControlerTracker");
    RegisterControlerClass<TDVControlerMobileTracker>("TDVControlerMobileTracker");
    RegisterControlerClass<TDVControlerWaypoints>("TDVControlerWaypoints");
    RegisterControlerClass<TDVControlerMissileTracker>("TDVControlerMissileTracker");
    RegisterControlerClass<TDVControlerAI>("TDVControlerAI");
}
