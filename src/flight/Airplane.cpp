#include "flight/Airplane.h"

#include "engine/base/Errors.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// A strict real key; the error names the key and its text.
float ReadStrictKey(const TStringList& list, const char* key) {
    std::string text = list.Value(key);
    double value = 0;
    if (!TryStrToFloat(text, value))
        throw EConvertError(std::string("\"") + key + "\": '" + text +
                            "' is not a valid floating point value");
    // The figure is kept in single precision: 1E39 would be an infinity that turns the whole
    // flight into NaNs.
    if (!std::isfinite(static_cast<float>(value)))
        throw EConvertError(std::string("\"") + key + "\": '" + text + "' is out of range");
    return static_cast<float>(value);
}

float Sign(float x) {
    return x > 0 ? 1.0f : x < 0 ? -1.0f : 0.0f;
}

// A value below lo becomes lo, then a value above hi becomes hi. Unlike std::clamp this is
// defined when a type file gives bounds the wrong way round (a negative StallAngle): hi wins.
float Bound(float x, float lo, float hi) {
    if (x < lo) x = lo;
    if (x > hi) x = hi;
    return x;
}

// The thin air: from ThinAirBase up, the nose is pushed down by one radian a step per
// ThinAirScale units of height, up to ThinAirDepth units above the base.
constexpr float ThinAirBase = 2000, ThinAirScale = 80000, ThinAirDepth = 8000;

// The right-hand rotation of v about the axis (normalised here) by theta radians.
TVector RotateAround(const TVector& v, const TVector& axis, float theta) {
    const TVector k = VectorNormalize(axis);
    const float c = std::cos(theta), s = std::sin(theta);
    TVector r = v * c + VectorCrossProduct(k, v) * s + k * (VectorDotProduct(k, v) * (1 - c));
    r.w = v.w;
    return r;
}

} // namespace

// --- Engine ----------------------------------------------------------------------

void TAirplaneEngine::Progress(double dt) {
    if (FuelLeft > 0) {
        const float delta = Throttle * MaxOutput - Output;
        const double factor = (Throttle > 1 || delta < 0) ? 5.0 : 1.0;
        const float rate = static_cast<float>(dt * OutputInertia * factor);
        Output += Sign(delta) * std::min(std::fabs(delta), rate);
        FuelLeft -= Throttle * dt;
    } else {
        // A fixed loss per step, not scaled by dt.
        Output = std::max(0.0f, Output - OutputInertia);
    }
}

void TAirplaneEngine::SaveToStrings(TStringList& list) const {
    TGameEngine3DObject::SaveToStrings(list);
    list.SetValue("MaxOutput", SingleToStr(MaxOutput));
    list.SetValue("OutputInertia", SingleToStr(OutputInertia));
    list.SetValue("Fuel", FloatToStr(Fuel));
}

void TAirplaneEngine::LoadFromStrings(const TStringList& list) {
    TGameEngine3DObject::LoadFromStrings(list);
    MaxOutput = ReadStrictKey(list, "MaxOutput");
    OutputInertia = ReadStrictKey(list, "OutputInertia");
    Fuel = StrToFloatDef(list.Value("Fuel"), 1e30);
    FuelLeft = Fuel;
}

// --- Airplane --------------------------------------------------------------------

TAirplane::TAirplane(TGameEngine* engine) : TMobile(engine) {}

TAirplane::~TAirplane() = default;

TAirplaneEngine* TAirplane::AddEngine() {
    FEngines.push_back(std::make_unique<TAirplaneEngine>());
    return FEngines.back().get();
}

void TAirplane::ClearEngines() {
    FEngines.clear();
}

void TAirplane::SetThrottle(float value) {
    Throttle = value;
    for (auto& engine : FEngines) engine->Throttle = value;
}

void TAirplane::Refuel() {
    for (auto& engine : FEngines) engine->FuelLeft = engine->Fuel;
}

float TAirplane::ThinAirPitch(float z) {
    return Bound(z - ThinAirBase, 0, ThinAirDepth) / ThinAirScale;
}

float TAirplane::ThinAirHeight(float pitch) {
    return ThinAirBase + Bound(pitch * ThinAirScale, 0, ThinAirDepth);
}

void TAirplane::Progress(double dt) {
    const TStepStart start = StartOfStep();
    const TVector thrust = ProgressEngines(dt);
    SmoothRates(start);
    Turn();
    Accelerate(start, thrust, dt);
    FollowTheNose(start);
    TMobile::Progress(dt);
}

TAirplane::TStepStart TAirplane::StartOfStep() const {
    TStepStart start;
    start.V = FVelocity;
    start.s = FSpeed;
    start.s2 = FSpeed * FSpeed;
    if (start.s != 0) {
        const TVector vHat = VectorNormalize(FVelocity);
        start.cosD = VectorDotProduct(Direction, vHat);
        start.cosU = VectorDotProduct(Up, vHat);
    }
    start.stalled = start.s < StallVelocity;
    return start;
}

TVector TAirplane::ProgressEngines(double dt) {
    TVector thrust = NullVector;
    for (auto& engine : FEngines) {
        engine->Progress(dt);
        thrust = VectorCombine(thrust, Direction, engine->Output);
    }
    return thrust;
}

void TAirplane::SmoothRates(const TStepStart& start) {
    const float s = start.s, s2 = start.s2;
    float roll = RollInput * MaxRoll, pitch = PitchInput * MaxPitch, yaw = YawInput * MaxYaw;
    if (start.stalled) {
        roll *= StallManeuverabilityRatio;
        pitch *= StallManeuverabilityRatio;
        yaw *= StallManeuverabilityRatio;
    }
    // The wings lift the nose more the faster they fly along it.
    pitch += Bound(start.cosD, 0, 1) * LiftPerMSec * s * 0.0001f;
    // Thin air above 2000 and a slow climb both push the nose down.
    pitch -= (ThinAirPitch(Position.z) + Direction.z / (1 + s2)) * Up.z;
    // A bank turns the nose towards the lower wing.
    const TVector right = VectorCrossProduct(Direction, Up);
    yaw -= right.z / (1 + s2);

    RollRate += (roll - RollRate) * 0.05f;
    PitchRate += (pitch - PitchRate) * 0.05f;
    YawRate += (yaw - YawRate) * 0.05f;
}

void TAirplane::Turn() {
    if (YawRate != 0) Direction = RotateAround(Direction, Up, -YawRate);
    if (RollRate != 0) Up = RotateAround(Up, Direction, -RollRate);
    if (PitchRate != 0) {
        const TVector right = VectorCrossProduct(Direction, Up);
        Direction = RotateAround(Direction, right, PitchRate);
        Up = RotateAround(Up, right, PitchRate);
    }
}

void TAirplane::Accelerate(const TStepStart& start, const TVector& thrust, double dt) {
    TVector G = VectorMake(0, 0, -Mass);
    if (!start.stalled) {
        const float L = Bound(-start.cosU, -StallAngle, StallAngle) * start.s2 * Mass * 0.0133333f;
        if (LiftPerMSec > 0)
            G = VectorCombine(G, Up, L);
        else if (!VectorIsNull(thrust))
            G.z = 0; // a wingless body under power does not fall
    }
    const float k = static_cast<float>(10.0 * dt / Mass);
    SetVelocity(VectorCombine(VectorCombine(start.V, thrust, k), G, k));
}

void TAirplane::FollowTheNose(const TStepStart& start) {
    const float vf = VectorDotProduct(FVelocity, Direction);
    const float f = AirFrictionMax + (AirFrictionMin - AirFrictionMax) * std::fabs(start.cosD);
    const float F = std::pow(10.0f, f);
    // In this order, so that flying backwards (vf < 0) stops at once.
    float drag = vf * vf * F;
    if (drag < 0) drag = 0;
    if (drag > vf) drag = vf;
    SetVelocity(Direction * (vf - drag));
}

void TAirplane::SaveToStrings(TStringList& list) const {
    TMobile::SaveToStrings(list);
    for (size_t i = 0; i < FEngines.size(); ++i)
        list.SetValue("Engine" + std::to_string(i), SaveToCommaText(*FEngines[i]));
    list.SetValue("Mass", SingleToStr(Mass));
    list.SetValue("LiftPerMSec", SingleToStr(LiftPerMSec));
    list.SetValue("StallVelocity", SingleToStr(StallVelocity));
    list.SetValue("StallAngle", SingleToStr(StallAngle));
    list.SetValue("StallManeuverabilityRatio", SingleToStr(StallManeuverabilityRatio));
    list.SetValue("MaxRoll", SingleToStr(MaxRoll));
    list.SetValue("MaxPitch", SingleToStr(MaxPitch));
    list.SetValue("MaxYaw", SingleToStr(MaxYaw));
    list.SetValue("AirFrictionMin", SingleToStr(AirFrictionMin));
    list.SetValue("AirFrictionMax", SingleToStr(AirFrictionMax));
}

void TAirplane::LoadFromStrings(const TStringList& list) {
    TMobile::LoadFromStrings(list);
    ClearEngines();
    for (int n = 0; n < 10; ++n) {
        std::string value = list.Value("Engine" + std::to_string(n));
        if (value.empty()) break;
        LoadFromCommaText(*AddEngine(), value);
    }
    const float mass = ReadStrictKey(list, "Mass");
    // Every force is divided by the mass.
    if (!(mass > 0)) throw EConvertError("\"Mass\": '" + list.Value("Mass") + "' must be above 0");
    Mass = mass;
    LiftPerMSec = ReadStrictKey(list, "LiftPerMSec");
    StallVelocity = ReadStrictKey(list, "StallVelocity");
    StallAngle = ReadStrictKey(list, "StallAngle");
    StallManeuverabilityRatio = ReadStrictKey(list, "StallManeuverabilityRatio");
    MaxRoll = ReadStrictKey(list, "MaxRoll");
    MaxPitch = ReadStrictKey(list, "MaxPitch");
    MaxYaw = ReadStrictKey(list, "MaxYaw");
    AirFrictionMin = ReadStrictKey(list, "AirFrictionMin");
    AirFrictionMax = ReadStrictKey(list, "AirFrictionMax");
}
