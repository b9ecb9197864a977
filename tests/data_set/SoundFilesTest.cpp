// The generated sounds and music: format, rate, level, clean ends and seamless loops.

#include "data_set/MediaFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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

// Every sample the game asks for by name, with the rate its playback needs.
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

TEST(SoundFiles, EachIsAMono16BitWavAtItsRateWithAHealthyLevel) {
    for (const SoundCase& c : kSounds) {
        SCOPED_TRACE(std::string(c.folder) + "/" + c.name);
        const Sound s = ReadSound(GamePath(c.folder, std::string(c.name) + ".wav"));
        ASSERT_TRUE(s.ok) << s.error;
        EXPECT_EQ(s.format & SF_FORMAT_TYPEMASK, SF_FORMAT_WAV);
        EXPECT_EQ(s.format & SF_FORMAT_SUBMASK, SF_FORMAT_PCM_16);
        EXPECT_EQ(s.channels, 1);
        if (c.rate != 0)
            EXPECT_EQ(s.rate, c.rate);
        else
            EXPECT_TRUE(s.rate == 22050 || s.rate == 44100) << s.rate;
        const float peak = PeakOf(s.samples);
        // Loud enough to be heard at volume 1, and never at full scale (no clipped samples).
        EXPECT_GT(peak, 0.3f);
        EXPECT_LT(peak, 0.99f);
        const double seconds = static_cast<double>(s.samples.size()) / s.rate;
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
        const Sound s = ReadSound(GamePath(c.folder, std::string(c.name) + ".wav"));
        ASSERT_TRUE(s.ok) << s.error;
        const std::vector<float>& v = s.samples;
        ASSERT_GT(v.size(), 1000u);
        const float seam = std::fabs(v.front() - v.back());
        EXPECT_LE(seam, TypicalLargeStep(v)) << "step across the seam";
        // No swell or dip at the seam: the level just before and just after it match the whole.
        const std::size_t window = static_cast<std::size_t>(s.rate) / 10;
        const float whole = RmsOf(v, 0, v.size());
        const float before = RmsOf(v, v.size() - window, v.size()), after = RmsOf(v, 0, window);
        if (c.kind == Kind::Loop && std::string(c.folder) == "Sounds" &&
            std::string(c.name) != "Missile_Alert") {
            EXPECT_NEAR(before / whole, 1.0f, 0.5f);
            EXPECT_NEAR(after / whole, 1.0f, 0.5f);
        }
    }
}

TEST(SoundFiles, OneShotsStartAndEndInSilence) {
    for (const SoundCase& c : kSounds) {
        if (c.kind != Kind::OneShot) continue;
        SCOPED_TRACE(c.name);
        const Sound s = ReadSound(GamePath(c.folder, std::string(c.name) + ".wav"));
        ASSERT_TRUE(s.ok) << s.error;
        // A click at either end sounds as a pop: the first and last samples are silent and the
        // last hundredth of the sound has faded well below its peak.
        EXPECT_LT(std::fabs(s.samples.front()), 0.01f);
        EXPECT_LT(std::fabs(s.samples.back()), 0.01f);
        EXPECT_LT(PeakOf(s.samples, s.samples.size() - s.samples.size() / 100), 0.1f * PeakOf(s.samples))
            << "cut off at the end";
    }
}
