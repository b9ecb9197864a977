/*
 * Gives a missile its blast and decoy figures and turns its end into an explosion.
 * CheckMissileType and LoadFromStrings go through the same two readers, so a type is held to the
 * same ranges when checked as when loaded.
 */
#include "equipment/DVMissile.h"

#include "engine/base/Errors.h"
#include "equipment/DVEqptWeapon.h"
#include "world/DravexEngine.h"

namespace {

constexpr float MaxBlast = 1000000;

float ReadBlastKey(const TStringList& list, const char* key) {
    return ReadStrictRealKey(list, key, 0, MaxBlast);
}

float ReadDecoyResistance(const TStringList& list) {
    return ReadRealKey(list, "DecoyResistance", 1, 0, 1000);
}

} // namespace

void CheckMissileType(const TStringList& list) {
    if (list.Value("Model").empty()) throw EConvertError("Model: a missile needs a model file");
    // The readers are called for their exceptions alone; the values they return are dropped.
    ReadDecoyResistance(list);
    ReadBlastKey(list, "DamageRadius");
    ReadBlastKey(list, "DamageMin");
    ReadBlastKey(list, "DamageMax");
}

void TDVMissile::Terminate() {
    TDravexEngine* world = World();
    // The blast reads Position and Team before the base class ends the airplane. The centre damage
    // is passed ahead of the edge damage.
    world->Effects().BlastDamage(Position, Team, DamageRadius, DamageMax, DamageMin);
    world->Effects().Explosion(Position, 15, 0);
    TDVAirplane::Terminate();
}

void TDVMissile::SaveToStrings(TStringList& list) const {
    TDVAirplane::SaveToStrings(list);
    list.SetValue("DecoyResistance", SingleToStr(DecoyResistance));
    list.SetValue("DamageRadius", SingleToStr(DamageRadius));
    list.SetValue("DamageMin", SingleToStr(DamageMin));
    list.SetValue("DamageMax", SingleToStr(DamageMax));
}

void TDVMissile::LoadFromStrings(const TStringList& list) {
    TDVAirplane::LoadFromStrings(list);
    DecoyResistance = ReadDecoyResistance(list);
    DamageRadius = ReadBlastKey(list, "DamageRadius");
    DamageMin = ReadBlastKey(list, "DamageMin");
    DamageMax = ReadBlastKey(list, "DamageMax");
}
