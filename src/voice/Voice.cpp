#include "voice/Voice.h"

#include "engine/base/Errors.h"
#include "engine/base/FileService.h"
#include "voice/PlaybackChannels.h"

#include <cmath>
#include <cstdint>
#include <filesystem>

namespace {

// Phrases start and last at most a day of sound; the sample rate is a real one.
constexpr double MaxPhraseSeconds = 86400;
constexpr int32_t MinFrequency = 1000, MaxFrequency = 384000;

// A phrase's "start,length" in seconds; errors name the index file and the phrase.
void ReadPhrase(const std::string& fileName, const std::string& phrase, const std::string& value,
                double& start, double& length) {
    const size_t comma = value.find(',');
    auto part = [&](const std::string& text, const char* what) {
        double seconds = 0;
        if (!TryStrToFloat(text, seconds))
            throw EConvertError(fileName + ": phrase \"" + phrase + "\": the " + what + " '" + text +
                                "' is not a number of seconds");
        if (!(seconds >= 0 && seconds <= MaxPhraseSeconds))
            throw EConvertError(fileName + ": phrase \"" + phrase + "\": the " + what + " '" + text +
                                "' is out of range (0 to " + FloatToStr(MaxPhraseSeconds) + " s)");
        return seconds;
    };
    start = part(value.substr(0, comma), "start");
    length = part(comma == std::string::npos ? std::string() : value.substr(comma + 1), "length");
}

// Lines whose key is empty or starts with "!" (the settings) hold no phrase.
bool IsPhraseKey(const std::string& key) {
    return !key.empty() && key[0] != '!';
}

} // namespace

int64_t RoundHalfEven(double value) {
    // Held at the ends of the range (NaN gives 0) rather than converting what does not fit.
    if (!(value == value)) return 0;
    if (value >= 9.2e18) return INT64_MAX;
    if (value <= -9.2e18) return INT64_MIN;
    const double down = std::floor(value);
    const double fraction = value - down;
    auto result = static_cast<int64_t>(down);
    if (fraction > 0.5 || (fraction == 0.5 && (result & 1) != 0)) ++result;
    return result;
}

TVoice::TVoice(const std::string& indexFileName, TSoundChannels& channels) : FChannels(channels) {
    FIndex.Lines = LoadLinesFromFile(indexFileName);
    try {
        FFrequency = ReadIntKey(FIndex, "!Frequency", 16000, MinFrequency, MaxFrequency);
    } catch (const EConvertError& e) {
        throw EConvertError(indexFileName + ": " + e.what());
    }
    // A phrase's numbers are read when the phrase is reached: a bad one fails then, naming the
    // set and the phrase, and the set's other phrases play.
    FFileName = indexFileName;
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
    // "!Frequency" and the like are settings, not phrases: asked for, they are unknown phrases.
    const std::string value = IsPhraseKey(phrase) ? FIndex.Value(phrase) : std::string();
    if (value.empty()) return;
    double start = 0, length = 0;
    ReadPhrase(FFileName, phrase, value, start, length); // the phrase is dropped when it fails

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
