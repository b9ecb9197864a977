#pragma once
// Recorded matches. The world is deterministic, so a match is its mission, its options and the
// player's keys by world tick: a replay file holds those and the game's version,
//   Dravex replay
//   Version=0.1
//   Mission=1vs1.mis
//   Options=<the options as comma text>
//   Input:
//   TICK down KEY / TICK up KEY / TICK wheel DELTA   (the input file format, world ticks)
//   # tick N      every few seconds: the keys up to world tick N are all above
//   # end N       the match was recorded to its end, at tick N
// The file is written as the match goes, so that a game killed in the middle leaves a replay up
// to its last "# tick" line; without "# end" it is cut short and plays as far as it goes. The
// marks are comments to the input file format. The joystick is not recorded.

#include "core/PropertyText.h"

#include <cstdint>
#include <string>
#include <vector>

class TDravexEngine;

// The game's version, written into replays.
std::string GameVersion();

struct TReplay {
    std::string Version;
    std::string Mission;
    TStringList Options;
    std::vector<std::string> Input; // input file lines
    // Read back: whether the file has its "# end" line, and the last tick its marks vouch for
    // (the end's, or the last "# tick"; -1 with no mark at all).
    bool Complete = false;
    int64_t RecordedTicks = -1;
};

// The whole replay, its end mark at tick endTick after the input.
std::string ReplayText(const TReplay& replay, int64_t endTick = 0);
// Reads a replay; EConvertError "FILE: problem" when it is none, and when another version of
// the game recorded it (a replay plays the same only with the same game).
TReplay ParseReplay(const std::vector<std::string>& lines, const std::string& fileName);
// Reads the replay file (at most MaxRecordingFileBytes): EFileError or EConvertError naming it.
TReplay LoadReplay(const std::string& fileName);
// Gives the world the replay's options and applies them; an option the world refuses raises
// EConvertError naming the replay.
void ApplyReplayOptions(TDravexEngine& world, const TReplay& replay, const std::string& fileName);
// What a cut replay says once it has played as far as it goes.
std::string ReplayCutMessage(const std::string& fileName, int64_t recordedTicks);

// Records the keys and the wheel the player's controller sees, step by step.
class TReplayRecorder {
public:
    // Every this many ticks (5 s of the match) the recording goes to its file.
    static constexpr int64_t FlushTicks = 500;

    TReplayRecorder() = default;
    TReplayRecorder(const TReplayRecorder&) = delete;
    TReplayRecorder& operator=(const TReplayRecorder&) = delete;
    // An open file is closed as it stands: a cut replay.
    ~TReplayRecorder();

    // Starts a new recording (dropping one not saved). With a folder, the file
    // "DATE TIME MISSION.replay" (a free name: " (2)" and on within one second) is created there
    // at once and written as the match goes; EFileError when it cannot be. Without, the
    // recording stays in memory until Save.
    void Start(const std::string& mission, const TStringList& options, const std::string& folder = {});
    bool Recording() const { return FRecording; }
    // Before the world step of that tick: the keys that went down or up since the last step, and
    // the wheel movement the step will consume. Every FlushTicks the file gets what is new.
    void Step(int64_t tick);
    // Writes what is new to the file, with its "# tick" mark (at a pause and before a quit); no
    // file, nothing. EFileError when the disk refuses.
    void Flush();
    // Ends the recording and keeps the newest keep replays of the folder. The file written as
    // the match went gets its end mark; a recording in memory is written into folder. Returns
    // the file; EFileError when it cannot be written.
    std::string Save(const std::string& folder, size_t keep = 20);
    // Ends the recording and deletes its file: a mission that never started is no match.
    void Discard();
    // Input lines recorded in the match so far.
    size_t EventCount() const { return FEventCount; }
    // The header and the input lines not yet written to the file (all of them without a file).
    const TReplay& Replay() const { return FReplay; }
    // The file written as the match goes; empty without one.
    const std::string& FileName() const { return FFileName; }

private:
    void Close();
    TReplay FReplay;
    bool FRecording = false;
    bool FDown[256] = {};
    int FFile = -1;
    std::string FFileName;
    int64_t FLastTick = 0, FFlushedTick = 0;
    size_t FEventCount = 0;
};
