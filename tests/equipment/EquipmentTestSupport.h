#pragma once
// Shared set-up of the equipment tests: a world over the game's data with the game's equipment
// and controller classes, two teams, and airplanes of the shipped types.

#include "core/DataPaths.h"
#include "core/GameEngineObject.h"
#include "core/Random.h"
#include "engine/base/Errors.h"
#include "engine/canvas/Canvas.h"
#include "game/GameSetUp.h"
#include "world/DVAirplane.h"
#include "world/DVEquipment.h"
#include "world/DravexEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

inline const std::string GameDir = DRAVEX_GAME_DIR;

// Hands the world its scene with one part changed (nullptr: the world's headless part again).
template <class T, class V> void SetScenePart(TDravexEngine& world, T TDVScene::*part, V value) {
    TDVScene scene = world.Scene();
    scene.*part = value;
    world.SetScene(scene);
}

struct TArmedWorld {
    TDravexEngine World;

    // The game's random sequence starts afresh, as at a mission load, so that what a scene draws
    // does not depend on the tests run before it in the same process.
    TArmedWorld() {
        SetRandSeed(0);
        InstallDataFolderHooks(GameDir);
        SetUpGameWorld(World, World.Scene());
        World.Settings().SetOptions(TStringList{"Difficulty=2", "Speed=0"});
        World.ApplyOptions();
        World.Sound().Recording = true;
        World.Scoreboard().Recording = true;
        World.Scoreboard().AddTeam("Player", 0);
        World.Scoreboard().AddTeam("Red", 0);
    }
    ~TArmedWorld() { World.Clear(); }

    // An airplane of the type at position, flying along +x at speed.
    TDVAirplane* Add(const std::string& name, int team, const TVector& position, float speed = 200,
                     const std::string& type = "Kestrel.type") {
        TDVAirplane* airplane = World.LoadAirplane(TStringList{
            "Type=" + type, "Name=" + name, "Team=" + std::to_string(team),
            "Position=" + FormatVector(position), "Velocity=" + FormatVector(TVector(speed, 0, 0, 0))});
        return airplane;
    }
    // Without its shipped equipment.
    static void Strip(TDVAirplane& airplane) {
        for (auto& equipment : airplane.Equipments) equipment->ReleaseVisual();
        airplane.Equipments.clear();
        airplane.UpdateWeaponGroups();
    }
    // A new equipment of the class read from the keys, with its visual built.
    template <class T>
    T* Equip(TDVAirplane& airplane, const std::string& className, const TStringList& keys) {
        auto* equipment = dynamic_cast<T*>(airplane.AddEquipment(className));
        EXPECT_NE(equipment, nullptr);
        equipment->LoadFromStrings(keys);
        if (airplane.Visual()) equipment->BuildVisual();
        airplane.UpdateWeaponGroups();
        return equipment;
    }
    // How often the sound was played so far.
    int Played(const std::string& sound) const {
        return static_cast<int>(std::count_if(World.Sound().SoundLog.begin(), World.Sound().SoundLog.end(),
                                              [&](const TDVSoundRecord& r) { return r.Name == sound; }));
    }
    template <class T> std::vector<T*> Mobiles() const {
        std::vector<T*> list;
        World.CollectMobiles(list);
        return list;
    }
};

// Keeps the commands of every canvas made while it lives.
struct TCanvasRecorder {
    struct TCanvas : TGLCanvas {
        TCanvas(std::vector<TCanvasCommand>& out, int w, int h, float lw, float lh)
            : TGLCanvas(w, h, lw, lh), Out(out) {}
        std::vector<TCanvasCommand>& Out;
        void Execute(const TCanvasCommand& command) override { Out.push_back(command); }
    };
    std::vector<TCanvasCommand> Commands;
    TCanvasRecorder() {
        SetCanvasMaker([this](int w, int h, float lw, float lh) -> std::unique_ptr<TGLCanvas> {
            return std::make_unique<TCanvas>(Commands, w, h, lw, lh);
        });
    }
    ~TCanvasRecorder() { SetCanvasMaker(nullptr); }
    std::vector<TCanvasCommand> Lines() const {
        std::vector<TCanvasCommand> lines;
        for (const auto& c : Commands)
            if (c.Op == TCanvasOp::coLine) lines.push_back(c);
        return lines;
    }
};
