#pragma once
// Shared set-up of the world tests: the game's data folders of the build, the test missions,
// and a world with the default options and no scene.

#include "core/DataPaths.h"
#include "core/GameEngineObject.h"
#include "core/Random.h"
#include "engine/base/Errors.h"
#include "engine/base/FileService.h"
#include "engine/scene/Proxy.h"
#include "engine/scene/SceneObject.h"
#include "voice/Voice.h"
#include "world/DravexEngine.h"

#include "support/EquipmentStandIns.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

inline const std::string GameDir = DRAVEX_GAME_DIR;
inline const std::string MissionDir = std::string(DRAVEX_TEST_DATA) + "/missions";

inline std::string MissionPath(const std::string& name) {
    return MissionDir + "/" + name;
}

// Hands the world its scene with one part changed (nullptr: the world's headless part again).
template <class T, class V> void SetScenePart(TDravexEngine& world, T TDVScene::*part, V value) {
    TDVScene scene = world.Scene();
    scene.*part = value;
    world.SetScene(scene);
}

// A world over the game's data folders with the shipped options applied.
struct TTestWorld {
    TDravexEngine World;

    TTestWorld() {
        InstallDataFolderHooks(GameDir);
        RegisterEquipmentStandIns();
        World.Settings().SetOptions(TStringList{"Difficulty=2", "Speed=0"});
        World.ApplyOptions();
        World.Sound().Recording = true;
        World.Scoreboard().Recording = true;
    }
    ~TTestWorld() { World.Clear(); }
    // Loads mission text (lines as after the script reader).
    void Load(const std::string& text) {
        TStringList lines(SplitLines(text));
        World.LoadFromStrings(lines);
    }
};
