/*
 * Ties each equipment class to the text name under which type files ask for it; a new class needs
 * its own line here, and a changed name would no longer match existing files.
 */
#include "equipment/Equipments.h"

#include "equipment/DVEqptDecoys.h"
#include "equipment/DVEqptGun.h"
#include "equipment/DVEqptInstruments.h"
#include "equipment/DVEqptMissile.h"
#include "equipment/DVEqptWeapon.h"

void RegisterDravexEquipment() {
    RegisterEquipmentClass<TDVEqptGun>("TDVEqptGun");
    RegisterEquipmentClass<TDVEqptMissile>("TDVEqptMissile");
    RegisterEquipmentClass<TDVEqptGuidedMissile>("TDVEqptGuidedMissile");
    RegisterEquipmentClass<TDVEqptDecoyLauncher>("TDVEqptDecoyLauncher");
    RegisterEquipmentClass<TDVEqptDamageControl>("TDVEqptDamageControl");
    RegisterEquipmentClass<TDVEqptInstruments>("TDVEqptInstruments");
}
