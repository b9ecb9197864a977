#pragma once
// The burning wreck a destroyed airplane leaves: its model falls, spinning and nosing along
// its path, with fire and smoke on it, explodes where it hits the ground and is removed
// 15 s after the destruction.

#include "core/Mobile.h"

#include <vector>

class TDVAirplane;
class TDravexEngine;
class TGLDummyCube;
class TGLProxyObject;

class TDVAgonizingAirplane : public TMobile {
public:
    // A new wreck in the world (owned by it); EAssertionFailed when engine is not a
    // TDravexEngine.
    explicit TDVAgonizingAirplane(TGameEngine* engine);
    // Frees the model and the fire sources.
    ~TDVAgonizingAirplane() override;

    float LifeLeft = 0; // seconds until the wreck is removed
    float SpinRate = 0; // roll, degrees per second

    // The falling model under the world's RootCube, or none once crashed.
    TGLProxyObject* ModelProxy() const { return FModelProxy; }
    // Its fire sources (children of the model).
    const std::vector<TGLDummyCube*>& FireSources() const { return FFireSources; }

    // Takes the destroyed airplane's model, place, attitude, velocity and size; lights
    // round(2 / ParticleDensity) fire sources (at least 1) of the effect scale's rate
    // spread across the wings; a random spin and 15 s to live.
    void InitFromAirplane(const TDVAirplane& airplane, float effectScale);
    // Moves, falls (100 units/s^2 at 10 ms steps) with a little drag, spins; removed once
    // its life runs out.
    void Progress(double dt) override;
    // On ground contact while falling: an explosion, the effects go, the wreck stops.
    void Notify(TMobile* other, unsigned char operation) override;
    // Frees the fire sources and the model; particles already emitted live on.
    void ReleaseEffects();

private:
    TDravexEngine* FWorld;
    TGLProxyObject* FModelProxy = nullptr;
    std::vector<TGLDummyCube*> FFireSources;
};
