#include "voice/Voice.h"

#include "engine/base/FileService.h"
#include "voice/PlaybackChannels.h"

#include <cmath>
#include <filesystem>

int64_t RoundHalfEven(double value) {
    const double down = std::floor(value);
    const double fraction = value - down;
    auto result = static_cast<int64_t>(down);
    if (fraction > 0.5 || (fraction == 0.5 && (result & 1) != 0)) ++result;
    return result;
}

TVoice::TVoice(const std::string& indexFileName, TSoundChannels& channels) : FChannels(channels) {
    FIndex.Lines = LoadLinesFromFile(indexFileName);
    FFrequency = StrToIntDef(FIndex.Value("!Frequency"), 16000);
    const std::string soundName = std::filesystem::path(indexFileName).replace_extension(".mp3").string();
    auto stream = CreateFileStream(soundName);
    FData = ReadStreamText(*stream, soundName);
    FSample =
        FChannels.LoadSample(reinterpret_cast<const uint8_t*>(FData.data()), FData.size(), false, soundName);
}

TVoice::~TVoice() {
    if (FChannel != -1) FChannels.StopChannel(FChannel);
    FChannels.FreeSample(FSample);
}

void TVoice::Say(const std::string& phrase) {
    FQueue.push_back(phrase);
}

void TVoice::Progress() {
    const bool done = FChannel == -1 || !(FChannels.ChannelPlaying(FChannel) &&
                                          FChannels.ChannelPosition(FChannel) <= FEndPosition);
    if (FQueue.empty()) {
        if (FChannel != -1 && done) {
            FChannels.StopChannel(FChannel);
            FChannel = -1;
        }
        return;
    }
    if (FChannel != -1 && !done) return;

    const std::string phrase = std::move(FQueue.front());
    FQueue.pop_front();
    const std::string value = FIndex.Value(phrase);
    if (value.empty()) return;
    const size_t comma = value.find(',');
    const double start = StrToFloat(value.substr(0, comma));
    const double length = StrToFloat(comma == std::string::npos ? std::string() : value.substr(comma + 1));

    // While phrases follow each other the same channel keeps playing and is only repositioned.
    if (FChannel == -1) FChannel = FChannels.PlaySample(FSample);
    FChannels.SetChannelPosition(FChannel, RoundHalfEven(FFrequency * start));
    FChannels.SetChannelVolume(FChannel, static_cast<int>(RoundHalfEven(static_cast<double>(Volume) * 255)));
    FEndPosition = RoundHalfEven((start + length) * FFrequency);
}

void TVoice::Stop() {
    if (FChannel == -1) return;
    FChannels.StopChannel(FChannel);
    FChannel = -1;
    FQueue.clear();
}

void TVoice::Pause() {
    if (FChannel != -1) FChannels.SetChannelPaused(FChannel, true);
}

void TVoice::Resume() {
    if (FChannel != -1) FChannels.SetChannelPaused(FChannel, false);
}
