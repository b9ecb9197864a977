#include "flight/Airplane.h"

#include "engine/Errors.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// A strict real key; the error names the key and its text.
float ReadStrictKey(const TStringList& list, const char* key) {
    std::string text = list.Value(key);
    double value = 0;
    if (!TryStrToFloat(text, value))
        throw EConvertError(std::string("\"") + key + "\": '" + text + "' is not a valid floating point value");
    return static_cast<float>(value);
}

float Sign(float x) { return x > 0 ? 1.0f : x < 0 ? -1.0f : 0.0f; }

} // namespace

TVector RotateAround(const TVector& v, const TVector& axis, float theta) {
    const TVector k = VectorNormalize(axis);
    const float c = std::cos(theta), s = std::sin(theta);
    TVector r = v * c + VectorCrossProduct(k, v) * s + k * (VectorDotProduct(k, v) * (1 - c));
    r.w = v.w;
    return r;
}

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

void TAirplane::ClearEngines() { FEngines.clear(); }

void TAirplane::SetThrottle(float value) {
    Throttle = value;
    for (auto& engine : FEngines) engine->Throttle = value;
}

void TAirplane::Refuel() {
    for (auto& engine : FEngines) engine->FuelLeft = engine->Fuel;
}

void TAirplane::Progress(double dt) {
    // The state at the start of the step.
    const TVector V = FVelocity;
    const float s = FSpeed;
    const float s2 = s * s;
    float cosD = 0, cosU = 0;
    if (s != 0) {
        const TVector vHat = VectorNormalize(V);
        cosD = VectorDotProduct(Direction, vHat);
        cosU = VectorDotProduct(Up, vHat);
    }
    const bool stalled = s < StallVelocity;
    TVector R = VectorCrossProduct(Direction, Up);

    // Thrust along the nose.
    TVector T = NullVector;
    for (auto& engine : FEngines) {
        engine->Progress(dt);
        T = VectorCombine(T, Direction, engine->Output);
    }

    // Commanded angles, then the airplane's own tendencies.
    float roll = RollInput * MaxRoll, pitch = PitchInput * MaxPitch, yaw = YawInput * MaxYaw;
    if (stalled) {
        roll *= StallManeuverabilityRatio;
        pitch *= StallManeuverabilityRatio;
        yaw *= StallManeuverabilityRatio;
    }
    pitch += std::clamp(cosD, 0.0f, 1.0f) * LiftPerMSec * s * 0.0001f;
    const float h = std::clamp(Position.z - 2000.0f, 0.0f, 8000.0f);
    pitch -= (h / 80000.0f + Direction.z / (1 + s2)) * Up.z;
    yaw -= R.z / (1 + s2);

    // First-order smoothing.
    RollRate += (roll - RollRate) * 0.05f;
    PitchRate += (pitch - PitchRate) * 0.05f;
    YawRate += (yaw - YawRate) * 0.05f;
    roll = RollRate;
    pitch = PitchRate;
    yaw = YawRate;

    if (yaw != 0) Direction = RotateAround(Direction, Up, -yaw);
    if (roll != 0) Up = RotateAround(Up, Direction, -roll);
    R = VectorCrossProduct(Direction, Up);
    if (pitch != 0) {
        Direction = RotateAround(Direction, R, pitch);
        Up = RotateAround(Up, R, pitch);
    }

    // Weight, and lift while flying.
    TVector G = VectorMake(0, 0, -Mass);
    if (!stalled) {
        const float L = std::clamp(-cosU, -StallAngle, StallAngle) * s2 * Mass * 0.0133333f;
        if (LiftPerMSec > 0)
            G = VectorCombine(G, Up, L);
        else if (!VectorIsNull(T))
            G.z = 0;
    }

    const float k = static_cast<float>(10.0 * dt / Mass);
    SetVelocity(VectorCombine(VectorCombine(V, T, k), G, k));

    // Forced along the nose, less the drag of flying off the flight path.
    const float vf = VectorDotProduct(FVelocity, Direction);
    const float f = AirFrictionMax + (AirFrictionMin - AirFrictionMax) * std::fabs(cosD);
    const float F = std::pow(10.0f, f);
    float drag = vf * vf * F;
    if (drag < 0) drag = 0;
    if (drag > vf) drag = vf;
    SetVelocity(Direction * (vf - drag));

    TMobile::Progress(dt);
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
