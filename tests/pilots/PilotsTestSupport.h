#pragma once
// Shared set-up of the pilots' tests: a keyboard and joysticks the tests press by hand, and a
// world with one Kestrel over flat ground.

#include "core/DataPaths.h"
#include "core/GameEngineObject.h"
#include "pilots/DVControler.h"
#include "pilots/KeyBoard.h"
#include "support/EquipmentStandIns.h"
#include "support/TestFiles.h"
#include "world/DVAirplane.h"
#include "world/DravexEngine.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <string>

inline const std::string GameDir = DRAVEX_GAME_DIR;

// Keys held by the test; installed as the process-wide keyboard while it lives.
class TTestKeyboard : public TKeyboardState {
public:
    TTestKeyboard() { SetKeyboardState(this); }
    ~TTestKeyboard() override {
        SetKeyboardState(nullptr);
        ReportWheelDelta(0);
    }
    bool KeyDown(int code) const override {
        return code > 0 && code < 256 && Down[static_cast<size_t>(code)];
    }
    void Press(int code) { Down[static_cast<size_t>(code)] = true; }
    void Release(int code) { Down[static_cast<size_t>(code)] = false; }
    std::array<bool, 256> Down{};
};

// Joystick 1 with the given capabilities and position; installed while it lives.
class TTestJoystick : public TJoystickState {
public:
    TTestJoystick() { SetJoystickState(this); }
    ~TTestJoystick() override { SetJoystickState(nullptr); }
    bool Position(int device, TJoystickPosition& position) const override {
        if (device != 0) return false;
        position = Pos;
        return true;
    }
    bool Caps(int device, TJoystickCaps& caps) const override {
        if (device != 0) return false;
        caps = Capabilities;
        return true;
    }
    TJoystickCaps Capabilities;
    TJoystickPosition Pos;
};

// A world over the game's data with one airplane of the Kestrel type, level at 1500 m.
struct TTestFlight {
    TDravexEngine World;
    TDVAirplane* Airplane = nullptr;

    TTestFlight() {
        InstallDataFolderHooks(GameDir);
        // The trackers by name; the shipped fighters' equipment as stand-ins.
        RegisterDravexControlers();
        RegisterEquipmentStandIns();
        World.Settings().SetOptions(TStringList{"Difficulty=2", "Speed=0"});
        World.ApplyOptions();
        Airplane = World.LoadAirplane(TStringList{"Type=Kestrel.type", "Name=Player", "Position=0,0,1500",
                                                  "Velocity=200,0,0", "Throttle=0.5"});
    }
    ~TTestFlight() { World.Clear(); }
};
