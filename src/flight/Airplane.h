#pragma once
// The arcade flight model shared by everything that flies with engines (fighters and
// missiles derive from TAirplane). Rotations are angles per step with first-order smoothing;
// thrust and weight change the velocity, which is then forced along the nose and reduced by a
// drag that grows with the angle between the nose and the flight path. All per-step constants
// assume the engine loop's fixed 10 ms step.

#include "core/Mobile.h"

#include <memory>
#include <vector>

// One engine: thrust that follows the throttle at a limited rate, and fuel. Its Position,
// Direction and Up place it on the airplane for the visual effects.
class TAirplaneEngine : public TGameEngine3DObject {
public:
    double FuelLeft = 0;     // seconds of running at throttle 1
    double Fuel = 0;         // capacity, seconds at throttle 1; key "Fuel"
    float MaxOutput = 0;     // thrust at throttle 1; key "MaxOutput"
    float OutputInertia = 0; // thrust change per second while spooling up; key "OutputInertia"
    float Output = 0;        // current thrust
    float Throttle = 0;      // current throttle, normally 0 to 1; above 1 is afterburner

    // One engine step of dt seconds; called only by the airplane's step. Thrust falls five
    // times as fast as it rises (and rises that fast above throttle 1); without fuel it falls
    // by OutputInertia per call whatever dt is.
    void Progress(double dt) override;

    // The 3D object keys, then "MaxOutput", "OutputInertia" and "Fuel" (the capacity).
    void SaveToStrings(TStringList& list) const override;
    // "MaxOutput" and "OutputInertia" are strict (EConvertError naming the key); "Fuel" defaults
    // to 1E30, practically unlimited. Fills the tank: FuelLeft := Fuel.
    void LoadFromStrings(const TStringList& list) override;
};

// The engines of an airplane, in key order; owned by the airplane.
using TAirplaneEngines = std::vector<std::unique_ptr<TAirplaneEngine>>;

class TAirplane : public TMobile {
public:
    // A new airplane without engines, attached at once to the engine loop when one is given.
    explicit TAirplane(TGameEngine* engine);
    // Free it with TMobile::Free so that its removal is announced while it is whole.
    ~TAirplane() override;

    float Mass = 0;                      // divides all forces; key "Mass", always > 0 once loaded
    float LiftPerMSec = 0;               // nose-up tendency per unit of speed; 0 or less: wingless
    float StallVelocity = 0;             // below this speed the airplane is stalled
    float StallAngle = 0;                // bound of the lift factor
    float StallManeuverabilityRatio = 0; // control authority factor while stalled
    float MaxRoll = 0;                   // radians per step at full roll input
    float MaxPitch = 0;                  // radians per step at full pitch input
    float MaxYaw = 0;                    // radians per step at full yaw input
    // Control inputs, normally -1 to 1, set by the controller: positive roll lowers the left
    // wing, positive pitch raises the nose, positive yaw turns the nose to the right.
    float RollInput = 0;
    float PitchInput = 0;
    float YawInput = 0;
    float Throttle = 0; // the last value given to SetThrottle
    // Smoothed rotation angles per step (radians); they persist from step to step.
    float RollRate = 0;
    float PitchRate = 0;
    float YawRate = 0;
    float AirFrictionMin = 0; // base-10 exponent of the drag factor with the nose on the flight path
    float AirFrictionMax = 0; // base-10 exponent of the drag factor with the nose across it

    // One step of the flight model (dt seconds, the loop's fixed 0.01), ending with the
    // mobile's own movement. Allocates nothing.
    void Progress(double dt) override;

    // The thin air above 2000 units pushes the nose of an airplane with level wings down by
    // ThinAirPitch (z) radians a step; ThinAirHeight (pitch) is the height where that push
    // reaches pitch, so that a pull of pitch radians a step no longer raises the nose.
    static float ThinAirPitch(float z);
    static float ThinAirHeight(float pitch);

    // Throttle := value, and every engine's Throttle := value (3 is the afterburner).
    void SetThrottle(float value);
    // Fills every engine's tank: FuelLeft := Fuel.
    void Refuel();
    // Appends a new engine with no keys set and returns it (owned by the airplane).
    TAirplaneEngine* AddEngine();
    int EngineCount() const { return static_cast<int>(FEngines.size()); }
    // The engine at index i, 0 <= i < EngineCount (not owned by the caller).
    TAirplaneEngine* Engine(int i) const { return FEngines[static_cast<size_t>(i)].get(); }
    const TAirplaneEngines& Engines() const { return FEngines; }
    // Frees all engines.
    void ClearEngines();

    // The mobile keys, "Engine0".."Engine9" (each the comma text of one engine), then "Mass",
    // "LiftPerMSec", "StallVelocity", "StallAngle", "StallManeuverabilityRatio", "MaxRoll",
    // "MaxPitch", "MaxYaw", "AirFrictionMin" and "AirFrictionMax".
    void SaveToStrings(TStringList& list) const override;
    // Replaces the engines by those of "Engine0" onwards (at most ten, stopping at the first
    // missing index), then reads the ten keys above strictly: a missing or malformed one raises
    // EConvertError naming the key, a Mass of 0 or less EAssertionFailed.
    void LoadFromStrings(const TStringList& list) override;

private:
    // The figures of the start of a step that the later parts of the step use.
    struct TStepStart {
        TVector V;           // velocity
        float s = 0, s2 = 0; // speed and its square
        float cosD = 0;      // cosine between the nose and the flight path (0 when not moving)
        float cosU = 0;      // cosine between Up and the flight path (0 when not moving)
        bool stalled = false;
    };
    // The parts of Progress, in their order.
    TStepStart StartOfStep() const;
    // Steps the engines; returns their summed thrust along the nose.
    TVector ProgressEngines(double dt);
    // Commanded angles plus the airplane's tendencies, smoothed into the three rates.
    void SmoothRates(const TStepStart& start);
    // Yaw about Up, roll about the new Direction, pitch about the new right wing.
    void Turn();
    // Thrust, weight and lift change the velocity (10 units/s^2 of gravity).
    void Accelerate(const TStepStart& start, const TVector& thrust, double dt);
    // The velocity is forced along the nose and reduced by drag.
    void FollowTheNose(const TStepStart& start);

    TAirplaneEngines FEngines;
};
