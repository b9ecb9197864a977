#pragma once
// A flying missile: a complete airplane of its own (type file, engines, smoke trail, hull)
// steered by a controller, that explodes when it ends, from whatever cause, and damages every
// airplane within its blast radius, its own team's and itself included.

#include "world/DVAirplane.h"

class TDVMissile : public TDVAirplane {
public:
    using TDVAirplane::TDVAirplane;

    float DecoyResistance = 1; // "DecoyResistance": multiplies a decoy's chance to lure it
    float DamageRadius = 0;    // "DamageRadius": blast radius, world units
    float DamageMin = 0;       // "DamageMin": damage at the edge of the blast
    float DamageMax = 0;       // "DamageMax": damage at the centre

    // The world's blast damage and a missile explosion (15 puffs, no debris), then the
    // airplane's end: no wreck, and its KillScore is 0.
    void Terminate() override;

    void SaveToStrings(TStringList& list) const override;
    // The airplane's keys, then "DecoyResistance" (default 1) and the strict "DamageRadius",
    // "DamageMin" and "DamageMax" (EConvertError naming the key, also when out of range).
    void LoadFromStrings(const TStringList& list) override;
};

// Checks a missile type's keys as a launcher reads them when its airplane is loaded: a model,
// and the blast keys and decoy resistance within range. EConvertError naming the key.
void CheckMissileType(const TStringList& list);
