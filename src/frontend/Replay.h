#pragma once
// Recorded matches. The world is deterministic, so a match is its mission, its options and the
// player's keys by world tick: a replay file holds those and the game's version,
//   Dravex replay
//   Version=0.1
//   Mission=1vs1.mis
//   Options=<the options as comma text>
//   Input:
//   TICK down KEY / TICK up KEY / TICK wheel DELTA   (the input file format, world ticks)
// The joystick is not recorded.

#include "core/PropertyText.h"

#include <cstdint>
#include <string>
#include <vector>

// The game's version, written into replays.
std::string GameVersion();

struct TReplay {
    std::string Version;
    std::string Mission;
    TStringList Options;
    std::vector<std::string> Input; // input file lines
};

std::string ReplayText(const TReplay& replay);
// Reads a replay; EConvertError "FILE: problem" when it is none, and when another version of
// the game recorded it (a replay plays the same only with the same game).
TReplay ParseReplay(const std::vector<std::string>& lines, const std::string& fileName);

// Records the keys and the wheel the player's controller sees, step by step.
class TReplayRecorder {
public:
    // Starts a new recording (dropping one not saved).
    void Start(const std::string& mission, const TStringList& options);
    bool Recording() const { return FRecording; }
    // Before the world step of that tick: the keys that went down or up since the last step, and
    // the wheel movement the step will consume.
    void Step(int64_t tick);
    // Writes the recording into folder as "DATE TIME MISSION.replay" and keeps the newest keep
    // replays there; the recording ends. Returns the file; EFileError when it cannot be written.
    std::string Save(const std::string& folder, size_t keep = 20);
    const TReplay& Replay() const { return FReplay; }

private:
    TReplay FReplay;
    bool FRecording = false;
    bool FDown[256] = {};
};
