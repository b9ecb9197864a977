#pragma once
// The pilots' one command interface: every pilot of a game airplane, human or computer, is a
// TDVControler and flies only through its eleven commands. Each command is first passed on to
// the Recorder (when that is a TDVControler too), then acts on the airplane, so whatever flies
// an airplane can be recorded by a TDVControlerRecorder attached as its Recorder.

#include "core/Controler.h"
#include "engine/base/VectorGeometry.h"
#include "world/DVPilot.h"

#include <cstdint>
#include <string>
#include <vector>

class TDVAirplane;

class TDVControler : public TControler, public TDVPilot {
public:
    // The controlled game airplane, or none (a recorder flies nothing).
    TDVAirplane* Airplane() const;

    // As a pilot seen by the world: no player's input or settings, no orders taken.
    void EnableInput(bool) override {}
    void ApplyOptions(const TDVSettings&) override {}
    bool TakesOrders() const override { return false; }
    void ReceiveOrder(int, float) override {}

    // Flight inputs in -1..1, set as given (nothing is clamped): positive roll banks left,
    // positive pitch raises the nose, positive yaw turns the nose right. They stay until the
    // next Steer.
    virtual void Steer(float roll, float pitch, float yaw);
    // 0..1 for the normal range, 3 for the afterburner.
    virtual void Throttle(float value);
    virtual void Fire(bool primary);
    virtual void CycleTargets(bool next);
    virtual void TargetNearestEnemy();
    virtual void TargetAimed();
    virtual void CycleWeapons(bool next);
    virtual void DropDecoy();
    virtual void FireControl();
    virtual void AirBrake();
    // 0 "Follow Me", 1 "Engage My Target", 2 "Cover Me".
    virtual void WingLeaderOrder(int order);

    // Whether the airplane, flying straight on at its present velocity, comes closer to the
    // ground than 3 collision radii + half its speed within limit seconds. Samples at t = 0,
    // 0.5, 1.05, ... (the step grows by a tenth each time). False without an airplane.
    bool TerrainAhead(float limit) const;
    // The height above the ground TerrainAhead keeps: 3 collision radii + half the speed.
    float GroundClearance() const;

private:
    TDVControler* RecorderCommands() const;
    template <class... TArgs>
    void Pass(void (TDVControler::*command)(TArgs...), void (TDVAirplane::*operation)(TArgs...),
              TArgs... args);
};

// The samples of TerrainAhead: calls sample (t) for t = 0, then t += step with step starting
// at 0.5 and growing by a factor 1.1, while t <= limit; stops at the first sample that
// answers true and returns true, or returns false. A limit below 0 samples nothing.
template <class Sample> bool SampleTerrainAhead(float limit, Sample&& sample) {
    float t = 0;
    float step = 0.5f;
    while (t <= limit) {
        if (sample(t)) return true;
        t = t + step;
        step = step * 1.1f;
    }
    return false;
}

// One line of a transcript with the step number it belongs to.
struct TDVLogLine {
    std::string Text;
    int32_t Tag = 0;
};

// A transcript keeper: numbers the steps it receives and appends entries to the line of the
// current step.
class TDVControlerLog : public TDVControler {
public:
    TDVControlerLog();

    int32_t StepCount = -1;        // the current engine step; -1 before the first
    std::vector<TDVLogLine> Lines; // the transcript, owned; grows until Reset

    // Starts over: StepCount := -1.
    virtual void Reset();
    // One engine step: StepCount + 1, then the base (passes it to this log's own Recorder).
    void Progress(double dt) override;
    // Appends "," + text to the last line when it belongs to the current step, else a new
    // line "StepCount:text".
    void AddEntry(const std::string& text);
    // The transcript, one line each followed by "\n".
    std::string Text() const;
};

// Writes one entry per command ("Steer=0.5,-1,0", "Fire=Primary", ...): attach it as the
// Recorder of the controller to record. It neither owns nor is owned by that controller.
class TDVControlerRecorder : public TDVControlerLog {
public:
    TDVControlerRecorder();

    float LastSteer[3] = {0, 0, 0}; // roll, pitch and yaw last written
    float LastThrottle = 0;         // throttle last written

    // A new transcript: the first line is "0:Start" with tag 0.
    void Reset() override;

    void Steer(float roll, float pitch, float yaw) override;
    void Throttle(float value) override;
    void Fire(bool primary) override;
    void CycleTargets(bool next) override;
    void TargetNearestEnemy() override;
    void TargetAimed() override;
    void CycleWeapons(bool next) override;
    void DropDecoy() override;
    void FireControl() override;
    void AirBrake() override;
    void WingLeaderOrder(int order) override;
};

// The text of a wing leader order: "Follow Me", "Engage My Target", "Cover Me"; "" otherwise.
std::string WingLeaderOrderText(int order);

// Registers the pilots' controller classes ("UI", the trackers, "TDVControlerAI"); may be
// called more than once.
void RegisterDravexControlers();
