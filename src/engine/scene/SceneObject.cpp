/*
 * Keeps the tree of scene objects: ownership, transformations, progression and the notices sent
 * when an object dies. Parents own their children through unique pointers. A changed coordinate or
 * parent only marks cached matrices invalid; they are computed again when next read, parents
 * first. DoProgress walks the tree with one static pass record shared by all objects, and Free and
 * the destructor consult it so that objects may vanish in mid-walk. Watch lists are kept on both
 * sides, so whichever of watcher and target dies first removes itself from the other.
 */
#include "engine/scene/SceneObject.h"

#include "engine/base/Cadencer.h"
#include "engine/base/Errors.h"

#include <algorithm>
#include <numbers>

namespace {

constexpr float DegToRad = std::numbers::pi_v<float> / 180.0f;

// Any unit vector perpendicular to d (d not null).
TVector AnyPerpendicular(const TVector& d) {
    // The helper must not be nearly parallel to d, or the cross product would be close to null.
    // For d = (0,0,1) it is the x axis, giving (0,-1,0).
    TVector helper = std::fabs(d.z) < 0.9f ? ZVector : XVector;
    return VectorNormalize(VectorCrossProduct(helper, d));
}

// An absent item is no error; RemoveFreeNotification may be called for a target that was never
// watched.
void EraseOne(std::vector<TGLBaseSceneObject*>& list, TGLBaseSceneObject* item) {
    auto it = std::find(list.begin(), list.end(), item);
    if (it != list.end()) list.erase(it);
}

// The progression pass in course (scene objects live on the user-interface thread): how deep
// it is, the children each level walks (kept as they were when the level began), and the
// objects freed during the pass, which die when it ends.
struct TProgressPass {
    int Depth = 0;
    std::vector<TGLBaseSceneObject*> Children;
    std::vector<std::unique_ptr<TGLBaseSceneObject>> Freed;
};

TProgressPass& ProgressPass() {
    static TProgressPass pass;
    return pass;
}

} // namespace

void TGLCoordinates::SetVector(const TVector& v) {
    FValue = v;
    FOwner->TransformationChanged();
}

void TGLCoordinates::SetCoordinate(int index, float value) {
    Assert(index >= 0 && index <= 3,
           [&] { return "Coordinate index out of range: " + std::to_string(index); });
    FValue[index] = value;
    FOwner->TransformationChanged();
}

// With these defaults Up x Direction is (1,0,0), so a new object's local matrix is the identity.
TGLBaseSceneObject::TGLBaseSceneObject()
    : Position(this, PointMake(0, 0, 0)), Direction(this, ZVector), Up(this, YVector),
      Scale(this, VectorMake(1, 1, 1)), Behaviours(this), Effects(this) {}

// Derived parts are already destroyed when this runs, so a watcher's Notification can compare the
// pointer it gets but must not use it as the derived type.
TGLBaseSceneObject::~TGLBaseSceneObject() {
    // Children first, last to first, so that each still finds a whole parent.
    DeleteChildren();
    Behaviours.Clear();
    Effects.Clear();
    // Whoever points at this object clears its pointer now.
    while (!FNotifyOnFree.empty()) {
        // The link is removed on both sides before the call, and the list is read afresh each
        // turn, because Notification may itself change watch lists.
        TGLBaseSceneObject* watcher = FNotifyOnFree.back();
        FNotifyOnFree.pop_back();
        EraseOne(watcher->FWatching, this);
        watcher->Notification(this);
    }
    // Otherwise a target that outlives this object would later notify a dead watcher.
    for (TGLBaseSceneObject* target : FWatching) EraseOne(target->FNotifyOnFree, this);
    // Destroyed by its owner while a progression pass walks it: the pass skips it.
    TProgressPass& pass = ProgressPass();
    // Entries are nulled, not erased, because the running levels hold indices into this list.
    if (pass.Depth > 0)
        std::replace(pass.Children.begin(), pass.Children.end(), this,
                     static_cast<TGLBaseSceneObject*>(nullptr));
    FWatching.clear();
}

// Only the root of a scene's tree carries the scene pointer (AdoptChild refuses a child that has
// one), so a detached tree yields nullptr.
TOrvane* TGLBaseSceneObject::Scene() const {
    const TGLBaseSceneObject* o = this;
    while (o->FParent) o = o->FParent;
    return o->FScene;
}

int TGLBaseSceneObject::Index() const {
    if (!FParent) return -1;
    for (size_t i = 0; i < FParent->FChildren.size(); ++i)
        if (FParent->FChildren[i].get() == this) return static_cast<int>(i);
    return -1;
}

void TGLBaseSceneObject::AdoptChild(std::unique_ptr<TGLBaseSceneObject> child) {
    Assert(child != nullptr, "Cannot add a null scene object");
    // A cycle of owners would never be released, and every walk up the parents would run forever.
    for (const TGLBaseSceneObject* p = this; p; p = p->FParent)
        Assert(p != child.get(), "Scene object added below itself: ", child->Name);
    Assert(child->FScene == nullptr, "A scene's root cannot become a child: ", child->Name);
    child->FParent = this;
    // The local coordinates are kept, so the object's absolute place changes with its new parent.
    child->InvalidateAbsolute();
    FChildren.push_back(std::move(child));
}

// Hands ownership to the caller; nullptr when the object is not a direct child. Dropping the
// result destroys the object.
std::unique_ptr<TGLBaseSceneObject> TGLBaseSceneObject::ExtractChild(TGLBaseSceneObject* child) {
    for (size_t i = 0; i < FChildren.size(); ++i)
        if (FChildren[i].get() == child) {
            std::unique_ptr<TGLBaseSceneObject> taken = std::move(FChildren[i]);
            FChildren.erase(FChildren.begin() + static_cast<std::ptrdiff_t>(i));
            taken->FParent = nullptr;
            taken->InvalidateAbsolute();
            return taken;
        }
    return nullptr;
}

// The checks come before the extraction: once extracted, the object is held only by a temporary
// and would die with it if AdoptChild raised. Moving to the present parent puts the object last in
// the list.
void TGLBaseSceneObject::MoveTo(TGLBaseSceneObject* newParent) {
    Assert(newParent != nullptr, "Cannot move a scene object to no parent: ", Name);
    Assert(FParent != nullptr, "Cannot move a scene object without parent: ", Name);
    for (const TGLBaseSceneObject* p = newParent; p; p = p->FParent)
        Assert(p != this, "Scene object moved below itself: ", Name);
    newParent->AdoptChild(FParent->ExtractChild(this));
}

void TGLBaseSceneObject::DeleteChildren() {
    while (!FChildren.empty()) {
        std::unique_ptr<TGLBaseSceneObject> last = std::move(FChildren.back());
        // Removed from the list before it dies, so code run by its destructor does not find a
        // half-destroyed child here.
        FChildren.pop_back();
        last.reset();
    }
}

void TGLBaseSceneObject::Free(TGLBaseSceneObject* object) {
    if (!object) return;
    Assert(object->FParent != nullptr, "Cannot free a scene object without parent: ", object->Name);
    std::unique_ptr<TGLBaseSceneObject> taken = object->FParent->ExtractChild(object);
    TProgressPass& pass = ProgressPass();
    // During a pass the object's own DoProgress may still be on the call stack, so it is parked
    // until the outermost level ends. Outside a pass it dies on return.
    if (pass.Depth > 0) {
        taken->FFreedInPass = true;
        pass.Freed.push_back(std::move(taken));
    }
}

// Depth first, a child before its own descendants; the first match wins, and the object itself is
// not tested.
TGLBaseSceneObject* TGLBaseSceneObject::FindChild(const std::string& name) const {
    for (auto& c : FChildren) {
        if (c->Name == name) return c.get();
        if (TGLBaseSceneObject* found = c->FindChild(name)) return found;
    }
    return nullptr;
}

void TGLBaseSceneObject::TransformationChanged() {
    MatrixChanged();
}

void TGLBaseSceneObject::MatrixChanged() {
    FLocalValid = false;
    InvalidateAbsolute();
}

// The early return rests on AbsoluteMatrix validating every ancestor first: a valid object never
// lies below an invalid one. Code that sets these flags must keep that.
void TGLBaseSceneObject::InvalidateAbsolute() {
    // A subtree whose root is already invalid is invalid throughout.
    if (!FAbsoluteValid && !FInvAbsoluteValid) return;
    FAbsoluteValid = false;
    FInvAbsoluteValid = false;
    for (auto& c : FChildren) c->InvalidateAbsolute();
}

const TMatrix& TGLBaseSceneObject::LocalMatrix() const {
    if (!FLocalValid) {
        TVector z = VectorNormalize(Direction.AsVector());
        if (VectorIsNull(z)) z = ZVector;
        // Up need not be perpendicular to Direction; only its perpendicular part counts. Direction
        // (0,0,1) with Up (0,1,1) gives x = (1,0,0) and y = (0,1,0). The stored Up is left alone.
        TVector x = VectorNormalize(VectorCrossProduct(Up.AsVector(), z));
        if (VectorIsNull(x)) x = AnyPerpendicular(z);
        TVector y = VectorCrossProduct(z, x);
        const TVector& s = Scale.AsVector();
        const TVector& p = Position.AsVector();
        FLocalMatrix.v[0] = x * s.x;
        FLocalMatrix.v[1] = y * s.y;
        FLocalMatrix.v[2] = z * s.z;
        FLocalMatrix.v[3] = {p.x, p.y, p.z, 1};
        FLocalValid = true;
    }
    return FLocalMatrix;
}

const TMatrix& TGLBaseSceneObject::AbsoluteMatrix() const {
    if (!FAbsoluteValid) {
        // Vectors are rows, so the local matrix stands on the left and is applied first.
        FAbsoluteMatrix = FParent ? LocalMatrix() * FParent->AbsoluteMatrix() : LocalMatrix();
        FAbsoluteValid = true;
        FInvAbsoluteValid = false;
    }
    return FAbsoluteMatrix;
}

const TMatrix& TGLBaseSceneObject::InvAbsoluteMatrix() const {
    // Must come before the flag is tested, because recomputing the absolute matrix marks the
    // inverse stale.
    const TMatrix& m = AbsoluteMatrix();
    if (!FInvAbsoluteValid) {
        FInvAbsoluteMatrix = InvertMatrix(m);
        FInvAbsoluteValid = true;
    }
    return FInvAbsoluteMatrix;
}

TVector TGLBaseSceneObject::AbsolutePosition() const {
    const TVector& t = AbsoluteMatrix().v[3];
    return {t.x, t.y, t.z, 1};
}

void TGLBaseSceneObject::SetAbsolutePosition(const TVector& p) {
    TVector point{p.x, p.y, p.z, 1};
    // With an unrotated, unscaled parent at (10,0,0), the absolute point (12,0,0) is stored as
    // (2,0,0).
    Position.SetVector(FParent ? VectorTransform(point, FParent->InvAbsoluteMatrix()) : point);
}

TVector TGLBaseSceneObject::AbsoluteDirection() const {
    return VectorNormalize(AbsoluteMatrix().v[2]);
}

void TGLBaseSceneObject::SetAbsoluteDirection(const TVector& d) {
    // w = 0 keeps the parent's translation out; the normalizing below removes the length its scale
    // brings in.
    TVector v{d.x, d.y, d.z, 0};
    Direction.SetVector(VectorNormalize(FParent ? VectorTransform(v, FParent->InvAbsoluteMatrix()) : v));
}

TVector TGLBaseSceneObject::AbsoluteUp() const {
    return VectorNormalize(AbsoluteMatrix().v[1]);
}

// Up is stored as given, even when not perpendicular to Direction, so AbsoluteUp may return a
// different vector.
void TGLBaseSceneObject::SetAbsoluteUp(const TVector& u) {
    TVector v{u.x, u.y, u.z, 0};
    Up.SetVector(VectorNormalize(FParent ? VectorTransform(v, FParent->InvAbsoluteMatrix()) : v));
}

TVector TGLBaseSceneObject::LocalToAbsolute(const TVector& v) const {
    return VectorTransform(v, AbsoluteMatrix());
}

TVector TGLBaseSceneObject::AbsoluteToLocal(const TVector& v) const {
    return VectorTransform(v, InvAbsoluteMatrix());
}

float TGLBaseSceneObject::DistanceTo(const TVector& p) const {
    return VectorDistance(AbsolutePosition(), p);
}

// Changes the chosen vectors first and reports once, so the subtree is invalidated a single time.
// A null axis leaves the frame alone.
void TGLBaseSceneObject::RotateFrame(const TVector& axis, float degrees, bool turnDirection, bool turnUp) {
    if (VectorIsNull(axis)) return;
    float a = degrees * DegToRad;
    if (turnDirection) Direction.DirectVector() = VectorRotateAroundAxis(Direction.AsVector(), axis, a);
    if (turnUp) Up.DirectVector() = VectorRotateAroundAxis(Up.AsVector(), axis, a);
    TransformationChanged();
}

void TGLBaseSceneObject::Turn(float degrees) {
    RotateFrame(VectorNormalize(Up.AsVector()), -degrees, true, true);
}

void TGLBaseSceneObject::Pitch(float degrees) {
    TVector right = VectorNormalize(VectorCrossProduct(Direction.AsVector(), Up.AsVector()));
    // Direction and Up are parallel here and define no right side, so any perpendicular axis
    // serves.
    if (VectorIsNull(right)) right = AnyPerpendicular(VectorNormalize(Direction.AsVector()));
    RotateFrame(right, degrees, true, true);
}

// Direction is the axis itself, so only Up has to move.
void TGLBaseSceneObject::Roll(float degrees) {
    RotateFrame(VectorNormalize(Direction.AsVector()), -degrees, false, true);
}

// Applies only the difference: going from 30 to 45 turns by 15 about the present Up. Direct calls
// of Turn are not counted in FTurnAngle; pitch and roll work the same way.
void TGLBaseSceneObject::SetTurnAngle(float degrees) {
    if (degrees == FTurnAngle) return;
    Turn(degrees - FTurnAngle);
    FTurnAngle = degrees;
}

void TGLBaseSceneObject::SetPitchAngle(float degrees) {
    if (degrees == FPitchAngle) return;
    Pitch(degrees - FPitchAngle);
    FPitchAngle = degrees;
}

void TGLBaseSceneObject::SetRollAngle(float degrees) {
    if (degrees == FRollAngle) return;
    Roll(degrees - FRollAngle);
    FRollAngle = degrees;
}

void TGLBaseSceneObject::DoProgress(const TProgressTimes& times) {
    TProgressPass& pass = ProgressPass();
    // Also when an event throws: the level's list goes, and the freed die with the pass.
    struct TLevel {
        TProgressPass& Pass;
        size_t First;
        ~TLevel() {
            // Cuts the shared list back to what the outer levels put there. With children A and B
            // it holds A, B; while A runs, its child C is appended, then cut off again before B.
            Pass.Children.resize(First);
            if (--Pass.Depth == 0) Pass.Freed.clear();
        }
    } level{pass, pass.Children.size()};
    ++pass.Depth;
    Behaviours.DoProgress(times);
    Effects.DoProgress(times);
    if (OnProgress) OnProgress(*this, times);
    // Freed by its own behaviour, effect or event: its children are not progressed any more.
    if (FFreedInPass) return;
    // The children as they were before any of them ran: those added during the pass wait
    // for the next frame, those freed or moved away are skipped, none is missed.
    for (const auto& child : FChildren) pass.Children.push_back(child.get());
    const size_t end = pass.Children.size();
    // Walks by index because deeper levels append to the same vector, which may move its storage.
    for (size_t i = level.First; i < end; ++i) {
        TGLBaseSceneObject* child = pass.Children[i];
        if (child && child->FParent == this && !child->FFreedInPass) child->DoProgress(times);
    }
}

// A target is entered once however often it is asked for, so its death brings one Notification.
void TGLBaseSceneObject::FreeNotification(TGLBaseSceneObject* target) {
    if (!target || target == this) return;
    if (std::find(FWatching.begin(), FWatching.end(), target) != FWatching.end()) return;
    FWatching.push_back(target);
    target->FNotifyOnFree.push_back(this);
}

void TGLBaseSceneObject::RemoveFreeNotification(TGLBaseSceneObject* target) {
    if (!target) return;
    EraseOne(FWatching, target);
    EraseOne(target->FNotifyOnFree, this);
}

// Looked up by name on each call, so no material pointer is kept here that could go stale.
TGLLibMaterial* TGLCustomSceneObject::LibMaterial() const {
    if (!MaterialLibrary || LibMaterialName.empty()) return nullptr;
    return MaterialLibrary->LibMaterialByName(LibMaterialName);
}
