#pragma once
// The scene graph's objects: a tree of frames with position, direction, up and scale,
// owned children, behaviours and effects. Plain data and math: no GL. The renderer
// (engine/gl) walks the tree; the world builds and steps it with no window at all.
//
// Frames: a local matrix is built from Scale, Direction (the local z axis), Up (the
// local y axis, made orthogonal to Direction) and x = Up x Direction, translated to
// Position. The absolute matrix is the local one followed by the parent's absolute one.

#include "engine/base/VectorGeometry.h"
#include "engine/scene/MaterialLibrary.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

struct TProgressTimes;
class TGLBaseSceneObject;
class TOrvane;

// A vector of a scene object (position, direction, up or scale). Every change marks the
// owner's matrices as changed.
class TGLCoordinates {
public:
    TGLCoordinates(TGLBaseSceneObject* owner, const TVector& initial) : FOwner(owner), FValue(initial) {}
    TGLCoordinates(const TGLCoordinates&) = delete;
    TGLCoordinates& operator=(const TGLCoordinates&) = delete;

    const TVector& AsVector() const { return FValue; }
    float X() const { return FValue.x; }
    float Y() const { return FValue.y; }
    float Z() const { return FValue.z; }
    float operator[](int i) const { return FValue[i]; }

    // The whole vector, w included.
    void SetVector(const TVector& v);
    // x, y and z; w kept.
    void SetVector(float x, float y, float z) { SetVector(TVector(x, y, z, FValue.w)); }
    // x, y, z and w = 1.
    void SetPoint(float x, float y, float z) { SetVector(TVector(x, y, z, 1)); }
    // One component by index (0 x, 1 y, 2 z, 3 w).
    void SetCoordinate(int index, float value);
    void SetX(float v) { SetCoordinate(0, v); }
    void SetY(float v) { SetCoordinate(1, v); }
    void SetZ(float v) { SetCoordinate(2, v); }

    // Direct access for hot paths; the writer calls the owner's TransformationChanged after.
    TVector& DirectVector() { return FValue; }

private:
    TGLBaseSceneObject* FOwner;
    TVector FValue;
};

// Something attached to a scene object that progresses with it every frame (inertia,
// sound emitters, particle sources). Owned by its object's Behaviours or Effects.
class TGLObjectAttachment {
public:
    TGLObjectAttachment() = default;
    TGLObjectAttachment(const TGLObjectAttachment&) = delete;
    TGLObjectAttachment& operator=(const TGLObjectAttachment&) = delete;
    virtual ~TGLObjectAttachment() = default;

    // The object this is attached to; nullptr while detached.
    TGLBaseSceneObject* OwnerBaseSceneObject() const { return FOwner; }
    // Advances by times.deltaTime seconds; called when the scene progresses.
    virtual void DoProgress(const TProgressTimes& times) { (void)times; }
    // Called after the attachment moved to another object (or to none).
    virtual void OwnerChanged() {}

    std::string Name;

private:
    template <class T> friend class TGLAttachments;
    TGLBaseSceneObject* FOwner = nullptr;
};

class TGLBehaviour : public TGLObjectAttachment {};
class TGLObjectEffect : public TGLObjectAttachment {};

// An owned, ordered collection of attachments of one scene object.
template <class T> class TGLAttachments {
public:
    explicit TGLAttachments(TGLBaseSceneObject* owner) : FOwner(owner) {}
    TGLAttachments(const TGLAttachments&) = delete;
    TGLAttachments& operator=(const TGLAttachments&) = delete;

    int Count() const { return static_cast<int>(FItems.size()); }
    T* Items(int i) const { return FItems.at(i).get(); }

    // Takes ownership of item and returns it.
    template <class U> U* Add(std::unique_ptr<U> item) {
        U* raw = item.get();
        raw->FOwner = FOwner;
        FItems.push_back(std::move(item));
        raw->OwnerChanged();
        return raw;
    }
    // Creates a U attached here (U(args...)) and returns it.
    template <class U, class... Args> U* AddNew(Args&&... args) {
        return Add(std::make_unique<U>(std::forward<Args>(args)...));
    }
    // The first item of class U (or derived), or nullptr.
    template <class U> U* GetByClass() const {
        for (auto& item : FItems)
            if (auto* u = dynamic_cast<U*>(item.get())) return u;
        return nullptr;
    }
    // Detaches item and gives it to the caller (nullptr when it is not here).
    std::unique_ptr<T> Extract(T* item) {
        for (size_t i = 0; i < FItems.size(); ++i)
            if (FItems[i].get() == item) {
                std::unique_ptr<T> taken = std::move(FItems[i]);
                FItems.erase(FItems.begin() + static_cast<std::ptrdiff_t>(i));
                taken->FOwner = nullptr;
                taken->OwnerChanged();
                return taken;
            }
        return nullptr;
    }
    // Frees item when it is here.
    void Remove(T* item) { Extract(item); }
    void Clear() {
        while (!FItems.empty()) {
            std::unique_ptr<T> last = std::move(FItems.back());
            FItems.pop_back();
        }
    }
    // Progresses every item; items added during the pass wait for the next one.
    void DoProgress(const TProgressTimes& times) {
        size_t n = FItems.size();
        for (size_t i = 0; i < n && i < FItems.size(); ++i) FItems[i]->DoProgress(times);
    }

private:
    TGLBaseSceneObject* FOwner;
    std::vector<std::unique_ptr<T>> FItems;
};

using TGLBehaviours = TGLAttachments<TGLBehaviour>;
using TGLEffects = TGLAttachments<TGLObjectEffect>;

// How an object orders its children for drawing.
enum TGLObjectsSorting {
    osNone,                // list order
    osRenderFarthestFirst, // farthest from the camera first (transparent things)
    osRenderNearestFirst,
};

// The base of every scene object.
class TGLBaseSceneObject {
public:
    // An object with no parent; give it to a parent with AddChild, or own it yourself.
    TGLBaseSceneObject();
    // Frees children, behaviours and effects; tells the objects that refer to this one.
    virtual ~TGLBaseSceneObject();
    TGLBaseSceneObject(const TGLBaseSceneObject&) = delete;
    TGLBaseSceneObject& operator=(const TGLBaseSceneObject&) = delete;

    // --- tree ---
    TGLBaseSceneObject* Parent() const { return FParent; }
    // The scene of the tree's root, or nullptr for a tree outside any scene.
    TOrvane* Scene() const;
    int Count() const { return static_cast<int>(FChildren.size()); }
    TGLBaseSceneObject* Children(int i) const { return FChildren.at(i).get(); }
    // Index among the parent's children, -1 without parent.
    int Index() const;
    // Takes ownership of child (detached first from any parent) as the last child; returns it.
    template <class T> T* AddChild(std::unique_ptr<T> child) {
        T* raw = child.get();
        AdoptChild(std::unique_ptr<TGLBaseSceneObject>(child.release()));
        return raw;
    }
    // Creates a T as the last child and returns it (owned by this object).
    template <class T, class... Args> T* AddNewChild(Args&&... args) {
        return AddChild(std::make_unique<T>(std::forward<Args>(args)...));
    }
    // Detaches child and gives it to the caller; nullptr when it is not a child.
    std::unique_ptr<TGLBaseSceneObject> ExtractChild(TGLBaseSceneObject* child);
    // Moves this object (with its subtree) under newParent as its last child.
    void MoveTo(TGLBaseSceneObject* newParent);
    // Frees every child.
    void DeleteChildren();
    // Frees object through its parent. An object without parent is owned by whoever holds
    // its unique_ptr and is not touched here (an assertion error). During a progression pass
    // (from an OnProgress event, a behaviour or an effect) the object leaves the tree at once
    // and dies when the pass ends, so that it may free itself or its siblings there.
    static void Free(TGLBaseSceneObject* object);
    // Depth-first search of the subtree below this object for an exact name; nullptr if absent.
    TGLBaseSceneObject* FindChild(const std::string& name) const;

    // --- frame ---
    TGLCoordinates Position;  // point (w = 1), in the parent's frame
    TGLCoordinates Direction; // unit local z axis
    TGLCoordinates Up;        // local y axis
    TGLCoordinates Scale;     // per-axis scale, (1, 1, 1) by default

    // Degrees turned about Up since creation; setting it turns by the difference.
    float TurnAngle() const { return FTurnAngle; }
    void SetTurnAngle(float degrees);
    float PitchAngle() const { return FPitchAngle; }
    void SetPitchAngle(float degrees);
    float RollAngle() const { return FRollAngle; }
    void SetRollAngle(float degrees);

    // Turns Direction and Up to the right about Up by degrees (-degrees right-handed).
    void Turn(float degrees);
    // Raises the nose: Direction and Up turn about the right axis (Direction x Up) by degrees.
    void Pitch(float degrees);
    // Rolls left: Up turns about Direction by -degrees (right-handed).
    void Roll(float degrees);

    // Announces that Position, Direction, Up or Scale were written through DirectVector.
    void TransformationChanged();

    // Scale, rotation and translation of this object in its parent's frame.
    const TMatrix& LocalMatrix() const;
    // Local to world (scene) coordinates.
    const TMatrix& AbsoluteMatrix() const;
    // World to local coordinates.
    const TMatrix& InvAbsoluteMatrix() const;

    TVector AbsolutePosition() const;
    // Places the object at a world point (converted through the parent's frame).
    void SetAbsolutePosition(const TVector& p);
    // Unit direction and up in world coordinates.
    TVector AbsoluteDirection() const;
    void SetAbsoluteDirection(const TVector& d);
    TVector AbsoluteUp() const;
    void SetAbsoluteUp(const TVector& u);
    // Points (w = 1) and vectors (w = 0) between this object's frame and world coordinates.
    TVector LocalToAbsolute(const TVector& v) const;
    TVector AbsoluteToLocal(const TVector& v) const;
    // Distance (world units) between the absolute positions of this object and p.
    float DistanceTo(const TVector& p) const;

    // --- state ---
    std::string Name;
    int Tag = 0;
    // An invisible object is not drawn, nor are its children (proxies still draw it).
    bool Visible = true;
    TGLObjectsSorting ObjectsSorting = osNone;
    TGLBehaviours Behaviours;
    TGLEffects Effects;
    // Called with the frame's step after the object's behaviours and effects progressed.
    std::function<void(TGLBaseSceneObject& sender, const TProgressTimes& times)> OnProgress;

    // Progresses behaviours, effects, OnProgress, then every child; called by the scene.
    virtual void DoProgress(const TProgressTimes& times);

    // Radius of a sphere around the local origin that holds what the object draws, in
    // local units (0: nothing of its own); used for sorting and views of models.
    virtual float BoundingRadius() const { return 0; }

    // --- references ---
    // Asks to be told (Notification) when target is destroyed; cleared when either dies.
    void FreeNotification(TGLBaseSceneObject* target);
    void RemoveFreeNotification(TGLBaseSceneObject* target);

    // The renderer's per-object data (vertex buffers and the like); owned, engine/gl only.
    class TRenderCache {
    public:
        virtual ~TRenderCache() = default;
    };
    std::unique_ptr<TRenderCache> RenderCache;
    // Counts changes of what the object draws (meshes, point lists); render caches compare it.
    unsigned StructureVersion() const { return FStructureVersion; }
    void StructureChanged() { ++FStructureVersion; }

protected:
    // A referenced object is being destroyed: clear the pointers to it.
    virtual void Notification(TGLBaseSceneObject* removed) { (void)removed; }

private:
    friend class TOrvane;
    void AdoptChild(std::unique_ptr<TGLBaseSceneObject> child);
    void MatrixChanged();
    void InvalidateAbsolute();
    void RotateFrame(const TVector& axis, float degrees, bool turnDirection, bool turnUp);

    TGLBaseSceneObject* FParent = nullptr;
    TOrvane* FScene = nullptr; // set on the root only
    std::vector<std::unique_ptr<TGLBaseSceneObject>> FChildren;
    float FTurnAngle = 0, FPitchAngle = 0, FRollAngle = 0;
    unsigned FStructureVersion = 0;

    mutable TMatrix FLocalMatrix, FAbsoluteMatrix, FInvAbsoluteMatrix;
    mutable bool FLocalValid = false, FAbsoluteValid = false, FInvAbsoluteValid = false;

    std::vector<TGLBaseSceneObject*> FNotifyOnFree; // told when this object dies
    bool FFreedInPass = false;                      // freed during a progression pass
    std::vector<TGLBaseSceneObject*> FWatching;     // objects this one asked to be told about
};

// An invisible grouping node; CubeSize only matters to editors.
class TGLDummyCube : public TGLBaseSceneObject {
public:
    float CubeSize = 1;
};

// How the faces of an object are filled: pmLines gives a wire look.
enum TGLPolygonMode { pmFill, pmLines, pmPoints };

// A scene object drawn with a material: its own Material, or the library material named
// LibMaterialName when that name is set and found in MaterialLibrary.
class TGLCustomSceneObject : public TGLBaseSceneObject {
public:
    TGLMaterial Material;
    // Not owned; the library outlives the objects that use it.
    TGLMaterialLibrary* MaterialLibrary = nullptr;
    std::string LibMaterialName;
    TGLPolygonMode PolygonMode = pmFill;

    // The library material the object is drawn with, or nullptr for its own Material.
    TGLLibMaterial* LibMaterial() const;
};
