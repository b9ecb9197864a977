#pragma once
// A world with mission scripting, and helpers to run action lines and read the messages.

#include "core/ScriptReader.h"
#include "mission/DVActions.h"
#include "mission/DVEvents.h"
#include "mission/DVMobiles.h"
#include "mission/MissionScript.h"
#include "world/WorldTestSupport.h"

#include <string>
#include <vector>

struct TMissionWorld : TTestWorld {
    TMissionWorld() { InstallMissionScript(World); }

    // Loads mission text as written by an author (through the script reader).
    void Load(const std::string& text) {
        TStringList lines(SplitLines(text));
        Preprocess(lines);
        World.LoadFromStrings(lines);
    }

    // Runs one action line (as from an event with no variables).
    void Run(const std::string& line, TStringList* variables = nullptr) {
        TStringList own;
        RunActionList(World, TStringList{line}, variables ? *variables : own);
    }
    // The texts of the world's messages, oldest first.
    std::vector<std::string> Messages() const {
        std::vector<std::string> texts;
        for (const TGameMessage& message : World.Messages()) texts.push_back(message.Text);
        return texts;
    }
    void Steps(int n) {
        for (int i = 0; i < n; ++i) World.Progress(0.01);
    }
};
