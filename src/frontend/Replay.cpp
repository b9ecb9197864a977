/*
 * Records the key and wheel changes of a match as text lines by tick, and reads such files back
 * together with the mission and options they need. A recording runs from Start through one Step
 * per tick to Save or Discard. With a folder, the file is opened at once and grows by flushes,
 * each ending in a tick mark, so an interrupted match leaves a readable part; without one, the
 * input stays in memory until Save. The closing end mark tells a finished recording from a cut
 * one.
 */
#include "frontend/Replay.h"

#include "engine/base/Errors.h"
#include "engine/base/FileService.h"
#include "pilots/KeyBoard.h"
#include "world/DravexEngine.h"

#include <algorithm>
#include <ctime>
#include <filesystem>

#include <unistd.h>

#ifndef DRAVEX_VERSION
#define DRAVEX_VERSION "unknown"
#endif

// ParseReplay compares this text exactly, so a build without a defined version accepts only
// replays that say "unknown".
std::string GameVersion() {
    return DRAVEX_VERSION;
}

namespace {

// The options are packed into one line because ParseReplay reads the header line by line up to
// "Input:".
std::string ReplayHeader(const TReplay& replay) {
    return "Dravex replay\nVersion=" + replay.Version + "\nMission=" + replay.Mission +
           "\nOptions=" + replay.Options.CommaText() + "\nInput:\n";
}

// The N of a "# tick N" or "# end N" line, or -1.
int64_t MarkTick(const std::string& line, const char* mark) {
    // With the mark "tick", "# tick 1200" gives 1200 and "# end 1200" gives -1. Input lines such
    // as "1200 down 32" lack the prefix and give -1 too.
    const std::string prefix = std::string("# ") + mark + " ";
    if (line.rfind(prefix, 0) != 0) return -1;
    int32_t tick = 0;
    if (!TryStrToInt(Trim(line.substr(prefix.size())), tick) || tick < 0) return -1;
    return tick;
}

// "DATE TIME MISSION": the name of a replay started now.
std::string ReplayStem(const std::string& mission) {
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    // Year to second, each with leading zeros, makes the order of names the order of time, which
    // KeepNewest relies on. The 19 characters and the terminator fit the buffer.
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H-%M-%S", std::localtime(&now));
    return std::string(stamp) + " " + std::filesystem::path(mission).stem().string();
}

// The newest keep replays of the folder stay (the newest first by name: the date leads it).
void KeepNewest(const std::string& folder, size_t keep, const std::string& current) {
    namespace fs = std::filesystem;
    // The current file is left out of the list, so it survives even if the clock was set back and
    // its name sorts as older. Paths are compared as spelled, so current must start with the
    // folder as it is given here.
    std::vector<fs::path> replays;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().extension() == ".replay" && it->path() != fs::path(current))
            replays.push_back(it->path());
    std::sort(replays.begin(), replays.end(), std::greater<>());
    // The current file takes one of the kept places: with keep 10 and 12 others, indexes 9 to 11
    // are removed and 9 others stay. A keep of 0 removes all the others but not the current one.
    // Failed removals are ignored.
    for (size_t i = keep > 0 ? keep - 1 : 0; i < replays.size(); ++i) fs::remove(replays[i], ec);
}

} // namespace

std::string ReplayText(const TReplay& replay, int64_t endTick) {
    std::string text = ReplayHeader(replay);
    for (const std::string& line : replay.Input) text += line + "\n";
    return text + "# end " + IntToStr(endTick) + "\n";
}

// Header lines may come in any order before "Input:". A different version is refused before the
// mission is looked at. The input lines are kept whole, marks included; their events are not
// checked here.
TReplay ParseReplay(const std::vector<std::string>& lines, const std::string& fileName) {
    const auto fail = [&](const std::string& problem) { throw EConvertError(fileName + ": " + problem); };
    if (lines.empty() || lines[0] != "Dravex replay") fail("not a Dravex replay");
    TReplay replay;
    size_t i = 1;
    TStringList header;
    for (; i < lines.size() && lines[i] != "Input:"; ++i) header.Add(lines[i]);
    if (i == lines.size()) fail("no \"Input:\" line");
    replay.Version = header.Value("Version");
    replay.Mission = header.Value("Mission");
    replay.Options.SetCommaText(header.Value("Options"));
    replay.Input.assign(lines.begin() + static_cast<std::ptrdiff_t>(i + 1), lines.end());
    if (replay.Version != GameVersion())
        fail("recorded by Dravex " +
             (replay.Version.empty() ? std::string("of no version") : replay.Version) + "; this is Dravex " +
             GameVersion() + ", which would not play it the same");
    if (replay.Mission.empty()) fail("no mission");
    for (const std::string& line : replay.Input) {
        const std::string text = Trim(line);
        if (text.empty()) continue;
        // Each line that is not blank withdraws completeness until an end mark restores it, so
        // input after an end mark makes the replay incomplete again. With "# tick 500" and then
        // "600 down 32", the replay is incomplete and RecordedTicks is 500.
        replay.Complete = false;
        if (const int64_t tick = MarkTick(text, "tick"); tick >= 0) replay.RecordedTicks = tick;
        if (const int64_t tick = MarkTick(text, "end"); tick >= 0) {
            replay.RecordedTicks = tick;
            replay.Complete = true;
        }
    }
    return replay;
}

TReplay LoadReplay(const std::string& fileName) {
    return ParseReplay(LoadLinesFromFile(fileName, MaxRecordingFileBytes), fileName);
}

// Replaces the world's options before applying them and does not put the old ones back on failure.
// The error is rethrown with the file's name, so the message points to the replay.
void ApplyReplayOptions(TDravexEngine& world, const TReplay& replay, const std::string& fileName) {
    world.Settings().SetOptions(replay.Options);
    try {
        world.ApplyOptions();
    } catch (const EDravexError& e) {
        throw EConvertError(fileName + ": Options: " + e.what());
    }
}

std::string ReplayCutMessage(const std::string& fileName, int64_t recordedTicks) {
    // There are 100 ticks to a second, and the tenths are cut, not rounded: 1234 ticks read as
    // 12.3 s. A negative count reads as 0.0 s.
    const int64_t ticks = std::max<int64_t>(recordedTicks, 0);
    return fileName + ": the replay is cut short at " + IntToStr(ticks / 100) + "." +
           IntToStr(ticks / 10 % 10) +
           " s of the match (the game stopped while recording it); played as far as it goes";
}

// Writes the remaining input without an end mark, so a recording dropped without Save loads as cut
// short. A failed flush is swallowed because an exception must not leave a destructor.
TReplayRecorder::~TReplayRecorder() {
    try {
        Flush();
    } catch (const std::exception&) {
        // The file stays as far as it got.
    }
    Close();
}

void TReplayRecorder::Close() {
    if (FFile >= 0) ::close(FFile);
    // The value -1 means that no file is open; setting it keeps a second Close from closing a
    // descriptor that has since been reused.
    FFile = -1;
}

// Starting again closes an earlier file without flushing it, so Save or Discard should come first.
void TReplayRecorder::Start(const std::string& mission, const TStringList& options,
                            const std::string& folder) {
    Close();
    FReplay = TReplay();
    FReplay.Version = GameVersion();
    FReplay.Mission = mission;
    FReplay.Options = options;
    // All keys start as up, so a key already held when the match begins is recorded as pressed at
    // the first Step.
    std::fill(std::begin(FDown), std::end(FDown), false);
    FFileName.clear();
    FLastTick = FFlushedTick = 0;
    FEventCount = 0;
    FRecording = true;
    if (folder.empty()) return;
    RemoveStaleTempFiles(folder);
    FFile = CreateNewFile(folder, ReplayStem(mission), ".replay", FFileName);
    // The first mark makes the file readable from the start, as a replay of zero ticks.
    const std::string header = ReplayHeader(FReplay) + "# tick 0\n";
    if (!WriteAll(FFile, header.data(), header.size())) {
        Discard();
        throw EFileError("Cannot write file \"" + FFileName + "\"");
    }
}

void TReplayRecorder::Step(int64_t tick) {
    if (!FRecording) return;
    // Every few seconds the file gets the ticks recorded so far.
    if (FFile >= 0 && FLastTick - FFlushedTick >= FlushTicks) Flush();
    // Only changes are recorded: a key seen down from tick 10 to 14 gives "10 down" and "15 up"
    // with its code. Code 0 is left out.
    for (int code = 1; code < 256; ++code) {
        const bool down = IsKeyDown(code);
        if (down == FDown[code]) continue;
        FDown[code] = down;
        FReplay.Input.push_back(IntToStr(tick) + (down ? " down " : " up ") + IntToStr(code));
        ++FEventCount;
    }
    if (WheelDelta != 0) {
        FReplay.Input.push_back(IntToStr(tick) + " wheel " + IntToStr(WheelDelta));
        ++FEventCount;
    }
    // Advances on ticks without input too, so the marks still show how far the match got.
    FLastTick = tick;
}

void TReplayRecorder::Flush() {
    if (FFile < 0 || (FReplay.Input.empty() && FLastTick == FFlushedTick)) return;
    std::string text;
    for (const std::string& line : FReplay.Input) text += line + "\n";
    text += "# tick " + IntToStr(FLastTick) + "\n";
    // The data is forced to disk before the lines are dropped from memory; on failure they are
    // kept and FFlushedTick does not move.
    if (!WriteAll(FFile, text.data(), text.size()) || ::fdatasync(FFile) != 0)
        throw EFileError("Cannot write file \"" + FFileName + "\"");
    // With a file open, memory holds just the input since the last flush, so the next one appends
    // without repeating lines.
    FReplay.Input.clear();
    FFlushedTick = FLastTick;
}

// Ends the recording, so later Steps do nothing until Start. An open file needs only its unwritten
// input and the end mark; otherwise the whole replay is written now, named by the time of saving.
// Old replays are removed only after the new one is written.
std::string TReplayRecorder::Save(const std::string& folder, size_t keep) {
    FRecording = false;
    std::string file;
    if (FFile >= 0) {
        std::string text;
        for (const std::string& line : FReplay.Input) text += line + "\n";
        text += "# end " + IntToStr(FLastTick) + "\n";
        const bool ok = WriteAll(FFile, text.data(), text.size()) && ::fsync(FFile) == 0;
        // Closed before the result is tested, so a failed save leaves no descriptor open.
        Close();
        FReplay.Input.clear();
        if (!ok) throw EFileError("Cannot write file \"" + FFileName + "\"");
        file = FFileName;
    } else {
        file = WriteNewFile(folder, ReplayStem(FReplay.Mission), ".replay", ReplayText(FReplay, FLastTick));
    }
    KeepNewest(folder, keep, file);
    return file;
}

// Deletes the partly written file, if there is one. After Save it would delete the saved replay
// when that was recorded to a file, because FFileName still names it.
void TReplayRecorder::Discard() {
    FRecording = false;
    Close();
    if (!FFileName.empty()) {
        std::error_code ec;
        std::filesystem::remove(FFileName, ec);
    }
    FFileName.clear();
    FReplay.Input.clear();
}
