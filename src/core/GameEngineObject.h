#pragma once
// The root of the game object tree: a name, a disabled flag, and the object's
// settings read and written as a property list.

#include "core/PropertyText.h"
#include "engine/base/VectorGeometry.h"

#include <string>

class TMobile;

// Every coordinate read from a file (positions, directions, sizes) lies within -MaxCoordinate to
// MaxCoordinate: a thousand kilometres, far beyond the desert, and small enough that squared
// distances stay finite in single precision.
constexpr float MaxCoordinate = 1e6f;

// Notification operations passed to Notify (other, operation).
enum : unsigned char {
    opInserted = 0,  // the object was inserted into the engine
    opRemoved = 1,   // the object is being removed from the engine
    opCollision = 2, // collision with the other party, or with the ground when there is none
    opTargeted = 3,  // a guided weapon (the other party) was launched at the receiver
};

class TGameEngineObject {
public:
    TGameEngineObject() = default;
    TGameEngineObject(const TGameEngineObject&) = delete;
    TGameEngineObject& operator=(const TGameEngineObject&) = delete;
    virtual ~TGameEngineObject() = default;

    const std::string& Name() const { return FName; }
    virtual void SetName(const std::string& name);
    // A disabled object is skipped by the engine loop.
    bool Disabled() const { return FDisabled; }
    virtual void SetDisabled(bool value);
    // One step of dt seconds; called by the owner (the engine loop for mobiles and controllers).
    virtual void Progress(double dt);

    // Writes or reads the object's keys; every class handles its base class's keys first
    // (see the overrides for the exceptions).
    virtual void SaveToStrings(TStringList& list) const;
    virtual void LoadFromStrings(const TStringList& list);
    // Called once every object of a mission has been read, to resolve names of other objects.
    virtual void Loaded() {}

    // Reads the file through the file service, runs the script reader over it and loads the result.
    // Errors met in the file's text (the game's EDravexError kinds) carry "FILE: " in front.
    void LoadFromFile(const std::string& fileName);
    // Loads lines already read and preprocessed from the file (a type file kept by the engine,
    // TGameEngine::TypeFile); errors carry "FILE: " in front as LoadFromFile's do.
    void LoadFromFileLines(const TStringList& lines, const std::string& fileName);

protected:
    std::string FName;
    bool FDisabled = false;
};

// A fresh list, SaveToStrings, and its comma text.
std::string SaveToCommaText(const TGameEngineObject& object);
// A fresh list from the comma text, then LoadFromStrings.
void LoadFromCommaText(TGameEngineObject& object, std::string_view text);

// An object placed in the world.
class TGameEngine3DObject : public TGameEngineObject {
public:
    TVector Position;  // point, w = 1 once read
    TVector Direction; // unit nose direction, w = 0
    TVector Up;        // unit up vector, w = 0

    void SaveToStrings(TStringList& list) const override;
    void LoadFromStrings(const TStringList& list) override;

    // Whether the other position lies ahead: Direction . (other - Position) > 0.
    bool IsInFront(const TGameEngine3DObject& other) const { return IsInFront(other.Position); }
    bool IsInFront(const TVector& point) const;
    float DistanceTo(const TGameEngine3DObject& other) const;
    // Direction x Up and Up x Direction (w = 0). The left side is +Y for a level flight along +X.
    TVector RightVector() const;
    TVector LeftVector() const;
    // (forward, left, up, 1) distances of the point from this object.
    TVector LocalCoordinates(const TVector& point) const;
    // Radians to the point: yaw = atan2(left, forward) clamped to -3..3 (positive to the left),
    // pitch = atan2(up, forward).
    void AnglesTo(const TVector& point, float& yaw, float& pitch) const;
};

// The square of the distance between two objects' positions.
float SquareDistance(const TGameEngine3DObject& a, const TGameEngine3DObject& b);
