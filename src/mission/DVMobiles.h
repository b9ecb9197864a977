#pragma once
// The mission's own mobiles: objects that run actions when an airplane touches them, bonuses
// to pick up, hoops to fly through in order, and fires burning on the ground.

#include "core/Mobile.h"

#include <cstdint>
#include <string>

class TDravexEngine;
class TDVAirplane;
class TGLDummyCube;
class TGLColorProxy;

// Runs its "BumpActions" (with the variable CurrentAirplane) when an airplane touches it.
class TDVBumpable : public TMobile {
public:
    // EAssertionFailed when engine is not a TDravexEngine.
    explicit TDVBumpable(TGameEngine* engine);

    TDravexEngine* World() const { return FWorld; }
    std::string BumpActions; // comma text of action lines

    // A collision with an airplane of class exactly TDVAirplane (not a missile, not the
    // ground) bumps the object.
    void Notify(TMobile* other, unsigned char operation) override;
    virtual void Bumped(TDVAirplane& airplane);

    void SaveToStrings(TStringList& list) const override;
    void LoadFromStrings(const TStringList& list) override;

protected:
    // Runs actions for this object; errors are reported and the match goes on.
    void RunOwnActions(const std::string& actions, const std::string& currentAirplane);

    TDravexEngine* FWorld;
};

// A glowing pick-up: hidden until its respawn delay has passed, then placed on the ground at
// random within RespawnDispersion of where the mission put it; touched, it vanishes, runs its
// bump actions and comes back after the delay.
class TDVBonus : public TDVBumpable {
public:
    using TDVBumpable::TDVBumpable;
    ~TDVBonus() override;

    // The bonus's scene objects while it is present; none while it waits.
    TGLDummyCube* Visual() const { return FVisual; }
    std::string ModelName;          // empty: a pair of missile models
    float RespawnDelay = 0;         // seconds between pick-up and the next placing
    TVector SpawnCentre;            // where the mission put it
    float RespawnTimer = 0;         // seconds left before it is placed again
    float RespawnDispersion = 0;    // half side of the square it is placed in
    std::string RespawnActions;     // run each time it is placed
    uint32_t BonusColor = 0xFF3030; // $00BBGGRR of the glow sphere

    // Spins while present; counts down and places itself while waiting.
    void Progress(double dt) override;
    void Bumped(TDVAirplane& airplane) override;
    // Places the bonus (position, visual) and runs its respawn actions.
    void Respawn();

    void SaveToStrings(TStringList& list) const override;
    // "RespawnDelay" and "RespawnDispersion" are required (EConvertError).
    void LoadFromStrings(const TStringList& list) override;

private:
    TGLDummyCube* FVisual = nullptr; // owned through the world's SortedRootCube
};

// A gate to fly through. Passing an active hoop runs its bump actions, puts it out and lights
// the hoop named NextHoop.
class TDVHoop : public TDVBumpable {
public:
    using TDVBumpable::TDVBumpable;
    ~TDVHoop() override;

    TGLColorProxy* GateProxy() const { return FGateProxy; }
    std::string NextHoop;
    bool Active = false;

    // Yellow when active, blue when not.
    void SetActive(bool value);
    void Bumped(TDVAirplane& airplane) override;
    // Faces along the course when the mission gave no direction, then builds the gate.
    void Loaded() override;
    // The gate model as a coloured proxy under the world's SortedRootCube.
    void BuildGate();

    void SaveToStrings(TStringList& list) const override;
    // "HoopSize" is required (EConvertError); the collision type is always "Immaterial".
    void LoadFromStrings(const TStringList& list) override;

private:
    TGLColorProxy* FGateProxy = nullptr; // owned through the world's SortedRootCube
};

// "$" followed by hexadecimal digits, or a decimal integer; false for anything else.
bool ParseColorValue(const std::string& text, uint32_t& value);

// The largest "Intensity" of a ground fire (its flames' rate grows with it).
constexpr float MaxFireIntensity = 10;

// A fire burning on the ground, scenery of a mission ("fire" sections): flames and a column of
// smoke at its position's point of the terrain (the z of "Position" is replaced by the ground
// height). It never collides. Disabled, it is put out; enabled again, it burns again.
class TDVGroundFire : public TMobile {
public:
    // EAssertionFailed when engine is not a TDravexEngine.
    explicit TDVGroundFire(TGameEngine* engine);
    ~TDVGroundFire() override;

    float Intensity = 1; // "Intensity": scales the rate of flames and smoke, above 0, at most 10
    // The fire's scene objects while it burns (owned through the world's RootCube), else none.
    TGLDummyCube* Source() const { return FSource; }

    // Lights the fire on its first step (and after it was put out and enabled again).
    void Progress(double dt) override;
    void SetDisabled(bool value) override;

    void SaveToStrings(TStringList& list) const override;
    // "Intensity" is a strict real above 0 and at most MaxFireIntensity (EConvertError), default 1.
    void LoadFromStrings(const TStringList& list) override;

private:
    void Light();
    void PutOut();
    TDravexEngine* FWorld;
    TGLDummyCube* FSource = nullptr;
};
