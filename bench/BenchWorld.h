#pragma once
// The world the headless benchmarks step: the game's terrain under it, its pilots and weapons
// registered, and airplanes of both teams loaded as a mission in rows, all flying east.

#include "core/DataPaths.h"
#include "core/GameEngineObject.h"
#include "engine/base/FileService.h"
#include "engine/terrain/HeightTileFileHDS.h"
#include "engine/terrain/TerrainHeight.h"
#include "game/GameSetUp.h"
#include "world/DVScene.h"
#include "world/DravexEngine.h"

#include <string>

struct TBenchWorld {
    TGLHeightTileFileHDS HeightSource;
    TTerrainHeight Terrain;
    TDravexEngine World;

    // airplanes in rows of perRow, spacing units apart, 1500 up; teamsByRow: the rows alternate
    // between the teams (else the airplanes do).
    explicit TBenchWorld(int airplanes, bool teamsByRow = false, int perRow = 10, int spacing = 300) {
        InstallDataFolderHooks(DRAVEX_GAME_DIR);
        HeightSource.SetHTFFileName(FindFileInPaths("desert.htf", DataFolderList(DRAVEX_GAME_DIR)));
        HeightSource.SetMaxPoolSize(DesertTilePoolBytes);
        PlaceAsDesert(Terrain, &HeightSource);
        TDVScene scene;
        scene.TerrainRenderer = &Terrain;
        SetUpGameWorld(World, scene);
        World.Settings().SetOptions(TStringList{"Speed=0", "Difficulty=2"});
        World.ApplyOptions();
        std::string mission = "team:Name=Player\nteam:Name=Enemies\n";
        for (int i = 0; i < airplanes; ++i) {
            const std::string type = i % 2 == 0 ? "Kestrel.type" : "Vulture.type";
            mission += "airplane:Type=" + type +
                       ",Name=" + (i == 0 ? std::string("Player") : "A" + std::to_string(i)) +
                       ",Team=" + std::to_string(teamsByRow ? (i / perRow) % 2 : i % 2) +
                       ",\"Position=" + std::to_string((i % perRow) * spacing) + "," +
                       std::to_string((i / perRow) * spacing) + ",1500\",\"Velocity=250,0,0\"\n";
        }
        TStringList lines(SplitLines(mission));
        World.LoadFromStrings(lines);
        World.Start();
    }
    ~TBenchWorld() {
        World.Clear();
        World.SetScene(TDVScene{});
    }
};
