/*
 * Keeps an object's settings as a list of KEY=VALUE lines and adds the geometry of objects placed
 * in the world. Each way of loading ends in the virtual LoadFromStrings, so the class's own
 * override runs whether the lines come from a file, from a list the caller kept or from comma
 * text. The two file loaders share a wrapper that names the file in errors. The geometry takes
 * Direction and Up as perpendicular unit vectors and does not normalise them itself.
 */
#include "core/GameEngineObject.h"

#include "core/ScriptReader.h"
#include "engine/base/Errors.h"
#include "engine/base/FileService.h"

#include <algorithm>
#include <cmath>

void TGameEngineObject::SetName(const std::string& name) {
    FName = name;
}
void TGameEngineObject::SetDisabled(bool value) {
    FDisabled = value;
}
void TGameEngineObject::Progress(double) {}

void TGameEngineObject::SaveToStrings(TStringList& list) const {
    // An empty name removes the key instead of writing "Name=", and a missing key loads as an
    // empty name again.
    list.SetValue("Name", FName);
    list.SetValue("Disabled", BoolToStr(FDisabled));
}

void TGameEngineObject::LoadFromStrings(const TStringList& list) {
    // The virtual setters are called rather than the fields written, because overrides do more
    // than store: a mobile updates its engine's name index, an event re-bases its Time.
    SetName(list.Value("Name"));
    SetDisabled(list.Value("Enabled") == "N" || list.Value("Disabled") == "Y");
}

namespace {

// Runs the reading with the file's name put in front of the errors met in its text.
template <class Read> void NamingFile(const std::string& fileName, Read read) {
    try {
        read();
    } catch (const EConvertError& e) {
        // Rethrown as the same kind, so a caller that catches EConvertError still gets it. The
        // general kind is caught last because handlers are tried in order.
        throw EConvertError(fileName + ": " + e.what());
    } catch (const EAssertionFailed& e) {
        throw EAssertionFailed(fileName + ": " + e.what());
    } catch (const EFileError& e) {
        throw EFileError(fileName + ": " + e.what());
    } catch (const EDravexError& e) {
        throw EDravexError(fileName + ": " + e.what());
    }
}

} // namespace

void TGameEngineObject::LoadFromFile(const std::string& fileName) {
    TStringList lines(LoadLinesFromFile(fileName));
    // Whatever goes wrong in the file's text is reported with the file's name in front.
    NamingFile(fileName, [&] {
        Preprocess(lines, fileName);
        LoadFromStrings(lines);
    });
}

void TGameEngineObject::LoadFromFileLines(const TStringList& lines, const std::string& fileName) {
    NamingFile(fileName, [&] { LoadFromStrings(lines); });
}

std::string SaveToCommaText(const TGameEngineObject& object) {
    TStringList list;
    object.SaveToStrings(list);
    return list.CommaText();
}

void LoadFromCommaText(TGameEngineObject& object, std::string_view text) {
    TStringList list;
    list.SetCommaText(text);
    object.LoadFromStrings(list);
}

void TGameEngine3DObject::SaveToStrings(TStringList& list) const {
    list.SetValue("Position", FormatVector(Position));
    list.SetValue("Direction", FormatVector(Direction));
    list.SetValue("Up", FormatVector(Up));
    TGameEngineObject::SaveToStrings(list);
}

void TGameEngine3DObject::LoadFromStrings(const TStringList& list) {
    Position = ReadVectorKey(list, "Position", MaxCoordinate);
    // The vector is read with w = 0, as a direction; a position is a point.
    Position.w = 1;
    Direction = ReadVectorKey(list, "Direction", MaxCoordinate);
    Up = ReadVectorKey(list, "Up", MaxCoordinate);
    TGameEngineObject::LoadFromStrings(list);
}

bool TGameEngine3DObject::IsInFront(const TVector& point) const {
    return VectorDotProduct(Direction, point - Position) > 0;
}

float TGameEngine3DObject::DistanceTo(const TGameEngine3DObject& other) const {
    return VectorDistance(Position, other.Position);
}

TVector TGameEngine3DObject::RightVector() const {
    return VectorCrossProduct(Direction, Up);
}
TVector TGameEngine3DObject::LeftVector() const {
    return VectorCrossProduct(Up, Direction);
}

TVector TGameEngine3DObject::LocalCoordinates(const TVector& point) const {
    TVector d = point - Position;
    return {VectorDotProduct(Direction, d), VectorDotProduct(LeftVector(), d), VectorDotProduct(Up, d), 1};
}

void TGameEngine3DObject::AnglesTo(const TVector& point, float& yaw, float& pitch) const {
    TVector local = LocalCoordinates(point);
    // Straight behind, atan2 gives pi, which is held to 3. Pitch is not clamped and passes a right
    // angle for points behind: forward -10 and up 10 give 3/4 pi.
    yaw = std::clamp(std::atan2(local.y, local.x), -3.0f, 3.0f);
    pitch = std::atan2(local.z, local.x);
}

float SquareDistance(const TGameEngine3DObject& a, const TGameEngine3DObject& b) {
    return VectorDistance2(a.Position, b.Position);
}
