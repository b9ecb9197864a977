#include "frontend/Replay.h"

#include "engine/base/Errors.h"
#include "engine/base/FileService.h"
#include "pilots/KeyBoard.h"

#include <algorithm>
#include <ctime>
#include <filesystem>

#ifndef DRAVEX_VERSION
#define DRAVEX_VERSION "unknown"
#endif

std::string GameVersion() {
    return DRAVEX_VERSION;
}

std::string ReplayText(const TReplay& replay) {
    std::string text = "Dravex replay\nVersion=" + replay.Version + "\nMission=" + replay.Mission +
                       "\nOptions=" + replay.Options.CommaText() + "\nInput:\n";
    for (const std::string& line : replay.Input) text += line + "\n";
    return text;
}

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
    return replay;
}

void TReplayRecorder::Start(const std::string& mission, const TStringList& options) {
    FReplay = TReplay();
    FReplay.Version = GameVersion();
    FReplay.Mission = mission;
    FReplay.Options = options;
    std::fill(std::begin(FDown), std::end(FDown), false);
    FRecording = true;
}

void TReplayRecorder::Step(int64_t tick) {
    if (!FRecording) return;
    for (int code = 1; code < 256; ++code) {
        const bool down = IsKeyDown(code);
        if (down == FDown[code]) continue;
        FDown[code] = down;
        FReplay.Input.push_back(IntToStr(tick) + (down ? " down " : " up ") + IntToStr(code));
    }
    if (WheelDelta != 0) FReplay.Input.push_back(IntToStr(tick) + " wheel " + IntToStr(WheelDelta));
}

std::string TReplayRecorder::Save(const std::string& folder, size_t keep) {
    FRecording = false;
    namespace fs = std::filesystem;
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H-%M-%S", std::localtime(&now));
    std::string mission = fs::path(FReplay.Mission).stem().string();
    const std::string file = (fs::path(folder) / (std::string(stamp) + " " + mission + ".replay")).string();
    WriteFileAtomically(file, ReplayText(FReplay));
    // The newest first by name (the date leads it); older ones beyond keep go.
    std::vector<fs::path> replays;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().extension() == ".replay") replays.push_back(it->path());
    std::sort(replays.begin(), replays.end(), std::greater<>());
    for (size_t i = keep; i < replays.size(); ++i) fs::remove(replays[i], ec);
    return file;
}
