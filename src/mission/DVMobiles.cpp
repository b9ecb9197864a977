/*
 * Gives missions objects that react to airplanes or burn on the ground. A collision reaches
 * Notify, which passes it to Bumped; bonuses and hoops first check their own state there, and the
 * base then runs the action text through RunOwnActions. Bonuses, hoops and fires each keep a
 * pointer to one scene object, which they free themselves, and a null pointer means that nothing
 * is shown. Loading comes first: it sets the sizes and positions from which the visuals are built
 * later.
 */
#include "mission/DVMobiles.h"

#include "core/GameEngine.h"
#include "core/Random.h"
#include "engine/base/Errors.h"
#include "engine/particles/ParticleFX.h"
#include "engine/scene/FreeForm.h"
#include "engine/scene/MaterialLibrary.h"
#include "engine/scene/Proxy.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Sphere.h"
#include "mission/DVActions.h"
#include "world/DVAirplane.h"
#include "world/DravexEngine.h"
#include "world/MissionLimits.h"

#include <cmath>
#include <cstdio>
#include <typeinfo>
#include <vector>

namespace {

// The bumpables use FWorld without testing it for null, which relies on this check in their
// constructor.
TDravexEngine* WorldOf(TGameEngine* engine) {
    auto* world = dynamic_cast<TDravexEngine*>(engine);
    Assert(world != nullptr, "Invalid class typecast");
    return world;
}

constexpr float BonusSpin = 50; // degrees per second

// The gate: a grey, a little see-through, glowing yellow while active and blue while not.
const TVector GateDiffuse{0.5f, 0.5f, 0.5f, 0.8f};
const TVector GateActiveEmission{1, 1, 0, 1};
const TVector GateInactiveEmission{0, 0, 1, 1};

// Red is in the lowest byte and blue in the third: 0xFF3030 gives red 48/255, about 0.19, the same
// green, and blue 1.
TVector ColorFromWin(uint32_t color, float alpha) {
    return TVector(static_cast<float>(color & 0xFF) / 255, static_cast<float>((color >> 8) & 0xFF) / 255,
                   static_cast<float>((color >> 16) & 0xFF) / 255, alpha);
}

// A colour proxy of the model file, whose master the world loads once.
std::unique_ptr<TGLColorProxy> CreateColorProxy(TDravexEngine& world, const std::string& modelFile) {
    // Made to get at the shared master object and dropped when the function returns; the colour
    // proxy then refers to the same master.
    std::unique_ptr<TGLProxyObject> plain = world.CreateModelProxy(modelFile);
    auto proxy = std::make_unique<TGLColorProxy>();
    proxy->SetMasterObject(plain->MasterObject());
    return proxy;
}

// Some up vector at right angles to the direction, for scene objects that need a frame.
TVector UpFor(const TVector& direction, const TVector& up) {
    const TVector d = VectorNormalize(direction);
    TVector u = up;
    u.w = 0;
    // The cross product of two unit vectors is as long as the sine of their angle, so below 0.001
    // they are nearly parallel and span no frame. With direction and up both (0,0,1), z is ruled
    // out too and the x axis is taken.
    if (VectorIsNull(u) || VectorLength(VectorCrossProduct(d, VectorNormalize(u))) < 1e-3f)
        u = std::fabs(d.z) < 0.99f ? TVector(0, 0, 1, 0) : TVector(1, 0, 0, 0);
    return u;
}

} // namespace

// Reads "$" with hexadecimal digits, or a decimal integer. On false, value is left as it was, so a
// caller's default survives.
bool ParseColorValue(const std::string& text, uint32_t& value) {
    if (!text.empty() && text[0] == '$') {
        // Eight digits fill the 32 bits, so with the "$" nine characters are the most; a lone "$"
        // is refused.
        if (text.size() < 2 || text.size() > 9) return false;
        uint32_t v = 0;
        for (size_t i = 1; i < text.size(); ++i) {
            const char c = text[i];
            int digit;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            else
                return false;
            // "$FF" goes from 15 to 15 * 16 + 15 = 255.
            v = v * 16 + static_cast<uint32_t>(digit);
        }
        value = v;
        return true;
    }
    int32_t decimal = 0;
    if (!TryStrToInt(text, decimal)) return false;
    // A negative decimal keeps its bit pattern: -1 becomes 0xFFFFFFFF.
    value = static_cast<uint32_t>(decimal);
    return true;
}

// --- Bumpable ----------------------------------------------------------------------------

TDVBumpable::TDVBumpable(TGameEngine* engine) : TMobile(engine), FWorld(WorldOf(engine)) {}

void TDVBumpable::Notify(TMobile* other, unsigned char operation) {
    TMobile::Notify(other, operation);
    // The exact type is compared, so an object of a class derived from TDVAirplane does not bump.
    // The match is also what makes the static_cast below valid.
    if (operation == opCollision && other && typeid(*other) == typeid(TDVAirplane))
        Bumped(*static_cast<TDVAirplane*>(other));
}

void TDVBumpable::Bumped(TDVAirplane& airplane) {
    RunOwnActions(BumpActions, airplane.Name());
}

void TDVBumpable::RunOwnActions(const std::string& actions, const std::string& currentAirplane) {
    if (actions.empty()) return;
    TStringList variables;
    // The action text can name the airplane as %CurrentAirplane%. When no airplane is involved, as
    // in a respawn, the variable is missing and expands to nothing.
    if (!currentAirplane.empty()) variables.SetValue("CurrentAirplane", currentAirplane);
    // Errors end here as a report, so a faulty action text does not break off the collision or
    // step that ran it.
    try {
        RunActions(*FWorld, actions, variables, this);
    } catch (const std::exception& e) {
        ReportActionError(*FWorld, DescribeRunner(this), e.what());
    }
}

void TDVBumpable::SaveToStrings(TStringList& list) const {
    TMobile::SaveToStrings(list);
    list.SetValue("BumpActions", BumpActions);
}

void TDVBumpable::LoadFromStrings(const TStringList& list) {
    TMobile::LoadFromStrings(list);
    BumpActions = list.Value("BumpActions");
}

// --- Bonus -------------------------------------------------------------------------------

TDVBonus::~TDVBonus() {
    if (FVisual) TGLBaseSceneObject::Free(FVisual);
}

void TDVBonus::Progress(double dt) {
    TMobile::Progress(dt);
    // FVisual doubles as the state: while it exists the bonus is there to be taken and spins, and
    // without it the timer runs.
    if (FVisual) {
        FVisual->Roll(static_cast<float>(dt) * BonusSpin);
    } else {
        RespawnTimer -= static_cast<float>(dt);
        // The timer has to pass below 0: with a delay of 2 and steps of 0.5 it reaches 0 on the
        // fourth step and the bonus appears on the fifth.
        if (RespawnTimer < 0) Respawn();
    }
}

void TDVBonus::Respawn() {
    if (!CollisionVolume()) new TCollisionVolume(this); // installed as the bonus's own
    // Offsets start from SpawnCentre and not from the last Position, so the bonus does not wander
    // off over many respawns. With a dispersion of 100, a Random() of 0.75 puts it 50 from the
    // centre on that axis. The area is a square, as x and y are drawn separately.
    Position.x = SpawnCentre.x + static_cast<float>((Random() - 0.5) * 2 * RespawnDispersion);
    Position.y = SpawnCentre.y + static_cast<float>((Random() - 0.5) * 2 * RespawnDispersion);
    Position.w = 1;
    // Comes after x and y, because the ground height depends on them.
    Position.z = FWorld->GroundHeight(Position);

    if (FVisual) TGLBaseSceneObject::Free(FVisual);
    FVisual = FWorld->Scene().SortedRootCube->AddNewChild<TGLDummyCube>();
    FVisual->ObjectsSorting = osNone;
    FVisual->Position.SetPoint(Position.x, Position.y, Position.z);
    FVisual->Direction.SetVector(0, 0, 1);
    FVisual->Up.SetVector(0, 1, 0);

    const float radius = CollisionVolume()->Radius();
    auto addModel = [&](const std::string& file, float height) {
        TGLProxyObject* proxy = FVisual->AddChild(FWorld->CreateModelProxy(file));
        proxy->Position.SetPoint(0, 0, height * radius);
        const float bounding = proxy->BoundingRadius();
        // Brings each model to a bounding radius of 0.3 of the bonus's radius, whatever its own
        // size: with radius 10 and a bounding of 2 the scale is 1.5. A model without extent keeps
        // scale 1, which avoids a division by 0.
        const float scale = bounding > 0 ? 0.3f * radius / bounding : 1;
        proxy->Scale.SetVector(scale, scale, scale);
        proxy->SetTurnAngle(60);
    };
    if (!ModelName.empty()) {
        addModel(ModelName, 0.4f);
    } else {
        addModel("aaram.3ds", 0.3f);
        addModel("aim9.3ds", 0.6f);
    }
    auto* sphere = FVisual->AddNewChild<TGLSphere>();
    sphere->Radius = radius;
    sphere->Slices = 12;
    sphere->Stacks = 9;
    sphere->Up.SetVector(0, 0, 1);
    sphere->Material.BlendingMode = TBlendingMode::bmAdditive;
    sphere->Material.FrontProperties.Diffuse = ColorFromWin(BonusColor, 1);

    // Runs last, when position and visual are complete, since the actions may act on this bonus or
    // remove it.
    RunOwnActions(RespawnActions, std::string());
}

void TDVBonus::Bumped(TDVAirplane& airplane) {
    // The collision volume remains while the bonus waits to respawn, so bumps in that time have to
    // be ignored here.
    if (!FVisual) return;
    TGLBaseSceneObject::Free(FVisual);
    FVisual = nullptr;
    // The bonus is put into its waiting state before the base runs the actions, so they already
    // find it taken.
    RespawnTimer = RespawnDelay;
    TDVBumpable::Bumped(airplane);
}

void TDVBonus::SaveToStrings(TStringList& list) const {
    TDVBumpable::SaveToStrings(list);
    list.SetValue("ModelName", ModelName);
    char color[16];
    // Six digits at least, in the form ParseColorValue reads back: "$FF3030".
    std::snprintf(color, sizeof color, "$%06X", BonusColor);
    list.SetValue("BonusColor", color);
    list.SetValue("RespawnDelay", SingleToStr(RespawnDelay));
    list.SetValue("RespawnDispersion", SingleToStr(RespawnDispersion));
    list.SetValue("RespawnActions", RespawnActions);
}

void TDVBonus::LoadFromStrings(const TStringList& list) {
    TDVBumpable::LoadFromStrings(list);
    ModelName = list.Value("ModelName");
    uint32_t color = 0xFF3030;
    if (!ParseColorValue(list.Value("BonusColor"), color)) color = 0xFF3030;
    BonusColor = color;
    RespawnDelay = ReadStrictRealKey(list, "RespawnDelay", 0, MaxSpawnDelay);
    RespawnDispersion = ReadStrictRealKey(list, "RespawnDispersion", 0, MaxCoordinate);
    RespawnActions = list.Value("RespawnActions");
    BumpActions = list.Value("BumpActions");
    // A newly loaded bonus is not visible yet; it first appears after a full delay.
    RespawnTimer = RespawnDelay;
    // Has to follow the base's loading, which comes before it, and precede the first Respawn,
    // which overwrites Position.
    SpawnCentre = Position;
}

// --- Hoop --------------------------------------------------------------------------------

TDVHoop::~TDVHoop() {
    if (FGateProxy) TGLBaseSceneObject::Free(FGateProxy);
}

// May be called before the gate exists, as loading does: the flag is kept, and BuildGate calls
// this again to colour the new gate.
void TDVHoop::SetActive(bool value) {
    Active = value;
    if (!FGateProxy) return;
    FGateProxy->FrontColor = GateDiffuse;
    FGateProxy->FrontEmission = value ? GateActiveEmission : GateInactiveEmission;
}

void TDVHoop::Bumped(TDVAirplane& airplane) {
    if (!Active) return;
    TDVBumpable::Bumped(airplane);
    // Switched off before the next hoop is switched on, so a hoop that names itself as NextHoop
    // ends up active again. A name that finds no hoop ends the course.
    SetActive(false);
    // The actions may have removed hoops: look the next one up in the world afterwards.
    if (auto* next = dynamic_cast<TDVHoop*>(FWorld->FindMobile(NextHoop))) next->SetActive(true);
}

// Needs the other hoops to be in the world with their names and positions, since a hoop without a
// direction of its own takes it from its neighbours.
void TDVHoop::Loaded() {
    TDVBumpable::Loaded();
    if (VectorIsNull(TVector(Direction.x, Direction.y, Direction.z, 0))) {
        std::vector<TDVHoop*> hoops;
        FWorld->CollectMobiles(hoops);
        const TDVHoop* prev = nullptr;
        const TDVHoop* next = nullptr;
        for (const TDVHoop* hoop : hoops) {
            // When two hoops name each other, the other one matches both tests and counts as the
            // previous one.
            if (hoop->NextHoop == Name())
                prev = hoop;
            else if (hoop->Name() == NextHoop)
                next = hoop;
        }
        // With both neighbours the gate faces along the line from the previous to the next: from
        // (0,0,50) to (200,0,50) gives (1,0,0). With one neighbour the line to or from this hoop
        // is used, and with none the x axis.
        TVector d(1, 0, 0, 0);
        if (next && prev)
            d = next->Position - prev->Position;
        else if (next)
            d = next->Position - Position;
        else if (prev)
            d = Position - prev->Position;
        d.w = 0;
        // Neighbours at the same position leave no direction to normalize, so the x axis stands
        // in.
        Direction = VectorIsNull(d) ? TVector(1, 0, 0, 0) : VectorNormalize(d);
    }
    BuildGate();
}

void TDVHoop::BuildGate() {
    if (FGateProxy) TGLBaseSceneObject::Free(FGateProxy);
    FGateProxy = nullptr;
    std::unique_ptr<TGLColorProxy> proxy = CreateColorProxy(*FWorld, "gate.3ds");
    // The gate's own materials are see-through.
    if (TGLFreeForm* gate = proxy->MasterFreeForm())
        if (TGLMaterialLibrary* library = gate->MeshMaterialLibrary())
            for (const auto& mesh : gate->MeshObjects.Items)
                for (const auto& group : mesh->FaceGroups)
                    if (TGLLibMaterial* material = library->LibMaterialByName(group.MaterialName))
                        material->Material.BlendingMode = TBlendingMode::bmTransparency;
    // The proxy moves into the scene here; FGateProxy keeps a plain pointer to it for colouring
    // and freeing.
    FGateProxy = FWorld->Scene().SortedRootCube->AddChild(std::move(proxy));
    FGateProxy->Position.SetPoint(Position.x, Position.y, Position.z);
    const TVector d = VectorNormalize(TVector(Direction.x, Direction.y, Direction.z, 0));
    FGateProxy->Direction.SetVector(d.x, d.y, d.z);
    const TVector up = UpFor(d, Up);
    FGateProxy->Up.SetVector(up.x, up.y, up.z);
    const float radius = CollisionVolume() ? CollisionVolume()->Radius() : 1;
    FGateProxy->Scale.SetVector(radius, radius, radius);
    // Must follow the assignment of FGateProxy, because SetActive colours nothing without one.
    SetActive(Active);
}

void TDVHoop::SaveToStrings(TStringList& list) const {
    TDVBumpable::SaveToStrings(list);
    list.SetValue("NextHoop", NextHoop);
    list.SetValue("Active", BoolToStr(Active));
    if (CollisionVolume()) list.SetValue("HoopSize", SingleToStr(CollisionVolume()->Radius()));
}

void TDVHoop::LoadFromStrings(const TStringList& list) {
    TDVBumpable::LoadFromStrings(list);
    NextHoop = list.Value("NextHoop");
    SetActive(list.Value("Active") == "Y");
    // The volume has to exist before its size is set below; BuildGate later scales the gate by its
    // radius.
    if (!CollisionVolume()) new TCollisionVolume(this); // installed as the hoop's own
    const float size = ReadStrictRealKey(list, "HoopSize", 0, MaxCoordinate);
    CollisionVolume()->SetSize(TVector(size, size, size, 0));
    CollisionVolume()->CollisionType = ctImmaterial;
}

// --- Ground fire -------------------------------------------------------------------------

TDVGroundFire::TDVGroundFire(TGameEngine* engine)
    : TMobile(engine), FWorld(dynamic_cast<TDravexEngine*>(engine)) {
    Assert(FWorld != nullptr, "A ground fire needs the game world");
}

TDVGroundFire::~TDVGroundFire() {
    PutOut();
}

void TDVGroundFire::Progress(double dt) {
    TMobile::Progress(dt);
    // Lighting waits for the first step, and a fire put out by SetDisabled is lit again by the
    // next Progress that runs.
    if (!FSource) Light();
}

void TDVGroundFire::SetDisabled(bool value) {
    TMobile::SetDisabled(value);
    if (value) PutOut();
}

void TDVGroundFire::Light() {
    Position.z = FWorld->GroundHeight(Position);
    Position.w = 1;
    // An airplane's fire source, grown to a burning patch of ground: twice the particles of
    // its intensity, flames spread wider and the smoke rising in a column.
    FSource = FWorld->Effects().CreateFireSource(nullptr, true, 2 * Intensity);
    FSource->Position.SetPoint(Position.x, Position.y, Position.z);
    const int count = FSource->Effects.Count();
    for (int i = 0; i < count; ++i)
        if (auto* source = dynamic_cast<TGLSourcePFXEffect*>(FSource->Effects.Items(i))) {
            // With two effects, the first is smoke and rises at 30, the second is the fire and
            // rises at 10.
            const bool smoke = i + 1 < count; // the last effect is the fire
            // The spread grows with the intensity too: at 2 it is ten times that of the source as
            // created.
            source->PositionDispersion *= 5 * Intensity;
            source->InitialVelocity = {0, 0, smoke ? 30.0f : 10.0f, 0};
        }
}

void TDVGroundFire::PutOut() {
    if (FSource) TGLBaseSceneObject::Free(FSource);
    // Cleared so that PutOut can be called repeatedly, as by SetDisabled and then the destructor,
    // and so that Progress sees that no fire burns.
    FSource = nullptr;
}

void TDVGroundFire::SaveToStrings(TStringList& list) const {
    TMobile::SaveToStrings(list);
    list.SetValue("Intensity", FloatToStr(Intensity));
}

void TDVGroundFire::LoadFromStrings(const TStringList& list) {
    TMobile::LoadFromStrings(list);
    const std::string intensity = list.Value("Intensity");
    // Without the key the fire keeps the intensity it has.
    if (!intensity.empty()) {
        // The rate of flames grows with the intensity: ten times the usual fire is the most
        // the particle budget takes.
        Intensity = ReadStrictRealKey(list, "Intensity", 0, MaxFireIntensity);
        // The range check before it lets 0 through, which would leave a fire with no particle rate
        // and no spread. Written as a negated comparison, the test refuses NaN as well.
        if (!(Intensity > 0)) throw EConvertError("Intensity must be above 0: \"" + intensity + "\"");
    }
}
