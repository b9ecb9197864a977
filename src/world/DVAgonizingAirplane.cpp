/*
 * Turns a destroyed airplane into a falling, burning body. InitFromAirplane copies the airplane's
 * pose and hangs fire on a model proxy, Progress drives the fall, and Notify ends it with an
 * explosion at the ground. The proxy pointer doubles as the state: while it is set the wreck
 * falls, and once it is cleared only the remaining life counts down.
 */
#include "world/DVAgonizingAirplane.h"

#include "core/Random.h"
#include "engine/base/Errors.h"
#include "engine/scene/Proxy.h"
#include "engine/scene/SceneObject.h"
#include "world/DVAirplane.h"
#include "world/DravexEngine.h"

#include <algorithm>
#include <cmath>

namespace {

TDravexEngine* WorldOf(TGameEngine* engine) {
    auto* world = dynamic_cast<TDravexEngine*>(engine);
    Assert(world != nullptr, "Invalid class typecast");
    return world;
}

constexpr float WreckLife = 15;     // seconds
constexpr float WreckDrag = 0.999f; // velocity kept per step
constexpr float WreckFall = 1;      // units per second added downwards per step

} // namespace

TDVAgonizingAirplane::TDVAgonizingAirplane(TGameEngine* engine) : TMobile(engine), FWorld(WorldOf(engine)) {}

// The model hangs under the scene's RootCube, not under the wreck, so without this call it would
// stay in the scene.
TDVAgonizingAirplane::~TDVAgonizingAirplane() {
    ReleaseEffects();
}

void TDVAgonizingAirplane::InitFromAirplane(const TDVAirplane& airplane, float effectScale) {
    const float radius = airplane.CollisionVolume() ? airplane.CollisionVolume()->Radius() : 1;
    if (!airplane.Model.empty()) {
        FModelProxy = FWorld->Scene().RootCube->AddChild(FWorld->CreateModelProxy(airplane.Model));
        FModelProxy->Name = airplane.Name() + "-Agonizing";
        const float density = FWorld->Effects().ParticleDensity > 0 ? FWorld->Effects().ParticleDensity : 1;
        // A density of 0.5 gives 4 sources and 1 gives 2; 8 rounds to 0 and is raised to 1.
        const int n = std::max(1, static_cast<int>(std::lround(2 / density)));
        for (int i = 0; i < n; ++i) {
            TGLDummyCube* source = FWorld->Effects().CreateFireSource(FModelProxy, true, effectScale);
            source->Position.SetX(static_cast<float>(Random() - 0.5) * radius);
            FFireSources.push_back(source);
        }
    }
    Direction = airplane.Direction;
    Up = airplane.Up;
    Position = airplane.Position;
    SetVelocity(airplane.Velocity());
    SpinRate = static_cast<float>(Random() - 0.5) * 300;
    LifeLeft = WreckLife;
    auto* volume = new TCollisionVolume(this); // installed as this wreck's own volume
    volume->CollisionType = ctMobile;
    volume->SetSize(TVector(radius, radius, radius, 0));
    if (FModelProxy) {
        FModelProxy->Position.SetPoint(Position.x, Position.y, Position.z);
        FModelProxy->Direction.SetVector(Direction.x, Direction.y, Direction.z);
        FModelProxy->Up.SetVector(Up.x, Up.y, Up.z);
    }
}

void TDVAgonizingAirplane::Progress(double dt) {
    TMobile::Progress(dt);
    if (FModelProxy) {
        // Applied once per step, whatever dt is. The fall levels off near 1000 units per second,
        // where the drag of 0.001 x 1000 equals the 1 added.
        SetVelocity(Velocity() * WreckDrag - TVector(0, 0, WreckFall, 0));
        // A wreck without velocity keeps its last heading: a null vector has no direction.
        if (!VectorIsNull(Velocity())) {
            const TVector d = VectorNormalize(Velocity());
            FModelProxy->Direction.SetVector(d.x, d.y, d.z);
        }
        FModelProxy->Position.SetPoint(Position.x, Position.y, Position.z);
        FModelProxy->Roll(static_cast<float>(dt) * SpinRate);
    }
    LifeLeft -= static_cast<float>(dt);
    // Negated so that a NaN life ends the wreck too.
    if (!(LifeLeft > 0)) Terminated = true;
}

void TDVAgonizingAirplane::Notify(TMobile* other, unsigned char operation) {
    TMobile::Notify(other, operation);
    // ReleaseEffects clears the proxy, so a further contact does nothing and the wreck explodes
    // once.
    if (operation == opCollision && other == nullptr && FModelProxy) {
        FWorld->Effects().Explosion(Position, 12, 12);
        ReleaseEffects();
        SetVelocity(TVector(0, 0, 0, 0));
    }
}

void TDVAgonizingAirplane::ReleaseEffects() {
    // The fire sources are children of the model and go with it.
    FFireSources.clear();
    if (FModelProxy) TGLBaseSceneObject::Free(FModelProxy);
    FModelProxy = nullptr;
}
