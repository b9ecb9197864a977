/*
 * Registers classes program-wide, as those calls take no world, then gives this world its script
 * and scene.
 */
#include "game/GameSetUp.h"

#include "equipment/Equipments.h"
#include "mission/MissionScript.h"
#include "pilots/DVControler.h"
#include "world/DravexEngine.h"

void SetUpGameWorld(TDravexEngine& world, const TDVScene& scene) {
    RegisterDravexControlers();
    RegisterDravexEquipment();
    InstallMissionScript(world);
    world.SetScene(scene);
}
