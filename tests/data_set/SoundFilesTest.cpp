// The generated sounds and music, read as the game reads them: every file of "Sounds" in the
// sound library, the music through the decoder. Format, rate, level, clean ends and seamless
// loops.

#include "data_set/MediaFiles.h"

#include "engine/audio/SoundDecoder.h"
#include "engine/base/Errors.h"
#include "voice/PlaybackChannels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace dataset;

namespace {

enum class Kind { OneShot, Loop };

struct SoundCase {
    const char* folder;
    const char* name;
    int rate; // the rate the game plays it at, or 0 for "22,050 or 44,100"
    Kind kind;
};

// Every sample the game asks for by name, with the rate its playback needs. The impacts are
// asked for as "BigImpact_" and "SmallImpact_" followed by a random digit.
const SoundCase kSounds[] = {
    {"Sounds", "Jet_Loop", 22050, Kind::Loop},       {"Sounds", "Fire_Loop", 0, Kind::Loop},
    {"Sounds", "Wind_Loop", 8000, Kind::Loop},       {"Sounds", "Buzz_Loop", 2000, Kind::Loop},
    {"Sounds", "Missile_Alert", 0, Kind::Loop},      {"Sounds", "Explosion", 0, Kind::OneShot},
    {"Sounds", "Explosion_Dry", 0, Kind::OneShot},   {"Sounds", "BigImpact_0", 0, Kind::OneShot},
    {"Sounds", "BigImpact_1", 0, Kind::OneShot},     {"Sounds", "SmallImpact_0", 0, Kind::OneShot},
    {"Sounds", "SmallImpact_1", 0, Kind::OneShot},   {"Sounds", "SmallImpact_2", 0, Kind::OneShot},
    {"Sounds", "Gun_Dry", 0, Kind::OneShot},         {"Sounds", "MGun_Short", 0, Kind::OneShot},
    {"Sounds", "MGun_Long", 0, Kind::OneShot},       {"Sounds", "Blast_Small", 0, Kind::OneShot},
    {"Sounds", "Missile_Lock", 0, Kind::OneShot},    {"Sounds", "Decoy_Drop", 0, Kind::OneShot},
    {"Sounds", "Extinguisher", 0, Kind::OneShot},    {"Sounds", "Menu_Click", 0, Kind::OneShot},
    {"Music", "Simplicity_Wendrove", 0, Kind::Loop}, {"Music", "Unforsaken_Wendrove", 0, Kind::Loop},
};

// A sound file as the game has it: its bytes and its decoded samples.
struct TLoaded {
    std::vector<uint8_t> Bytes;
    TSound Sound;
};

// The sound library filled as start-up fills it: every file of "Sounds", named by its file
// name without extension, checked by the decoder as it is added. Built once.
TGLSoundLibrary& GameSoundLibrary() {
    static const std::unique_ptr<TGLSoundLibrary> library = [] {
        UseGameData();
        auto l = std::make_unique<TGLSoundLibrary>();
        for (const auto& entry : std::filesystem::directory_iterator(GamePath("Sounds", "")))
            if (entry.is_regular_file()) l->AddFile("Sounds/" + entry.path().filename().string());
        return l;
    }();
    return *library;
}

// The sound of a case: from the library for "Sounds", through the decoder for the music
// (which the game hands to a playback channel as a file's bytes).
const TLoaded& Load(const SoundCase& c) {
    static std::map<std::string, TLoaded> cache;
    const std::string key = std::string(c.folder) + "/" + c.name;
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    TLoaded loaded;
    if (std::string(c.folder) == "Sounds") {
        TGLSoundSample* sample = GameSoundLibrary().Find(c.name);
        if (sample == nullptr) throw EFileError("no sample \"" + std::string(c.name) + "\" in the library");
        loaded.Bytes = sample->Data();
        loaded.Sound = ToFloat(*sample->PCM());
    } else {
        const std::string file = std::string(c.name) + ".wav";
        loaded.Bytes = ReadGameFile(file);
        loaded.Sound = ToFloat(DecodeSound(loaded.Bytes.data(), loaded.Bytes.size(), file));
    }
    return cache.emplace(key, std::move(loaded)).first->second;
}

// The largest step between neighbouring samples that the sound itself makes somewhere: the
// 99.9th percentile of all steps. A seam is clean when the step across it is no larger.
float TypicalLargeStep(const std::vector<float>& v) {
    std::vector<float> steps;
    steps.reserve(v.size());
    for (std::size_t i = 1; i < v.size(); ++i) steps.push_back(std::fabs(v[i] - v[i - 1]));
    const std::size_t k = steps.size() * 999 / 1000;
    std::nth_element(steps.begin(), steps.begin() + static_cast<std::ptrdiff_t>(k), steps.end());
    return steps[k];
}

float RmsOf(const std::vector<float>& v, std::size_t from, std::size_t to) {
    double s = 0.0;
    for (std::size_t i = from; i < to; ++i) s += static_cast<double>(v[i]) * v[i];
    return static_cast<float>(std::sqrt(s / static_cast<double>(to - from)));
}

} // namespace

TEST(SoundFiles, TheLibraryHoldsEverySampleTheGameAsksFor) {
    TGLSoundLibrary& library = GameSoundLibrary();
    for (const SoundCase& c : kSounds)
        if (std::string(c.folder) == "Sounds") EXPECT_NE(library.Find(c.name), nullptr) << c.name;
}

TEST(SoundFiles, EachIsAMono16BitWavAtItsRateWithAHealthyLevel) {
    for (const SoundCase& c : kSounds) {
        SCOPED_TRACE(std::string(c.folder) + "/" + c.name);
        const TLoaded& l = Load(c);
        const TWaveFormat wave = ReadWaveFormat(l.Bytes);
        ASSERT_EQ(wave.Problem, "");
        EXPECT_EQ(wave.FormatTag, 1) << "integer PCM";
        EXPECT_EQ(wave.BitsPerSample, 16);
        EXPECT_EQ(wave.Channels, 1);
        // The decoder and the header agree, and so does the header reader that times sounds
        // on silent playback channels.
        const TSound& s = l.Sound;
        EXPECT_EQ(s.Channels, 1);
        EXPECT_EQ(s.Rate, wave.SampleRate);
        EXPECT_EQ(static_cast<int64_t>(s.Samples.size()) * 2, wave.DataBytes);
        int rate = 0;
        int64_t frames = 0;
        TSilentPlaybackChannels::ReadHeader(std::string(l.Bytes.begin(), l.Bytes.end()), rate, frames);
        EXPECT_EQ(rate, s.Rate);
        EXPECT_EQ(frames, static_cast<int64_t>(s.Samples.size()));
        if (c.rate != 0)
            EXPECT_EQ(s.Rate, c.rate);
        else
            EXPECT_TRUE(s.Rate == 22050 || s.Rate == 44100) << s.Rate;
        const float peak = PeakOf(s.Samples);
        // Loud enough to be heard at volume 1, and never at full scale (no clipped samples).
        EXPECT_GT(peak, 0.3f);
        EXPECT_LT(peak, 0.99f);
        const double seconds = static_cast<double>(s.Samples.size()) / s.Rate;
        if (std::string(c.folder) == "Music") {
            EXPECT_GE(seconds, 45.0);
            EXPECT_LE(seconds, 90.0);
        } else {
            EXPECT_GT(seconds, 0.02);
            EXPECT_LT(seconds, 6.0);
        }
    }
}

TEST(SoundFiles, LoopsJoinTheirEndToTheirStartWithoutAClick) {
    for (const SoundCase& c : kSounds) {
        if (c.kind != Kind::Loop) continue;
        SCOPED_TRACE(c.name);
        const TSound& s = Load(c).Sound;
        const std::vector<float>& v = s.Samples;
        ASSERT_GT(v.size(), 1000u);
        const float seam = std::fabs(v.front() - v.back());
        EXPECT_LE(seam, TypicalLargeStep(v)) << "step across the seam";
        // No swell or dip at the seam: the level just before and just after it match the whole.
        const std::size_t window = static_cast<std::size_t>(s.Rate) / 10;
        const float whole = RmsOf(v, 0, v.size());
        const float before = RmsOf(v, v.size() - window, v.size()), after = RmsOf(v, 0, window);
        if (std::string(c.folder) == "Sounds" && std::string(c.name) != "Missile_Alert") {
            EXPECT_NEAR(before / whole, 1.0f, 0.5f);
            EXPECT_NEAR(after / whole, 1.0f, 0.5f);
        }
    }
}

TEST(SoundFiles, OneShotsStartAndEndInSilence) {
    for (const SoundCase& c : kSounds) {
        if (c.kind != Kind::OneShot) continue;
        SCOPED_TRACE(c.name);
        const std::vector<float>& v = Load(c).Sound.Samples;
        // A click at either end sounds as a pop: the first and last samples are silent and the
        // last hundredth of the sound has faded well below its peak.
        EXPECT_LT(std::fabs(v.front()), 0.01f);
        EXPECT_LT(std::fabs(v.back()), 0.01f);
        EXPECT_LT(PeakOf(v, v.size() - v.size() / 100), 0.1f * PeakOf(v)) << "cut off at the end";
    }
}
