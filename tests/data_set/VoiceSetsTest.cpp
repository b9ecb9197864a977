// The voice sets: every phrase the game asks for is in its set's index, lies inside the decoded
// MP3, starts just before its speech and ends before the next phrase's speech.

#include "data_set/MediaFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace dataset;

namespace {

struct SetCase {
    const char* name;
    std::vector<std::string> phrases;
};

const std::vector<SetCase>& Sets() {
    static const std::vector<SetCase> sets = {
        {"GameMenu",
         {"Instant Action",
          "Tutorial",
          "Options",
          "Exit Game",
          "Back",
          "1 vs 1",
          "1 vs 1 Furball",
          "1 vs 1 Firestorm",
          "Endurance",
          "Match Beginning",
          "You have won the match",
          "You have lost the match",
          "1",
          "2",
          "3",
          "4",
          "5",
          "6",
          "7",
          "8",
          "9",
          "10",
          "30 seconds remaining",
          "1 minute remaining",
          "Wingman destroyed"}},
        {"Orders_Oskel", {"Vic Formation", "Follow Me", "Tally Ho", "Engage My Target", "Cover Me"}},
        {"Combat_Tavrin",
         {"Splash", "Target Destroyed", "Bandit Down", "Friendly Fire", "Under Attack", "Taking Fire",
          "Vampire", "Affirmative", "Roger", "Copy That", "Copy", "Negative", "Disengaging", "Engaging",
          "Fox One", "Fox Two", "Fox Three"}},
    };
    return sets;
}

struct Entry {
    std::string key;
    double start = 0.0, length = 0.0;
};

double Number(const std::string& text) {
    double v = 0.0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    EXPECT_TRUE(ec == std::errc() && end == text.data() + text.size()) << "not a number: " << text;
    return v;
}

// Reads a ".voice" index: its frequency and its phrases in file order.
int ReadIndex(const std::string& file, std::vector<Entry>& entries) {
    std::ifstream in(file);
    EXPECT_TRUE(in) << "cannot open " << file;
    int frequency = 0;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "!Frequency") {
            frequency = static_cast<int>(Number(value));
            continue;
        }
        const auto comma = value.find(',');
        EXPECT_NE(comma, std::string::npos) << line;
        if (comma == std::string::npos) continue;
        entries.push_back({key, Number(value.substr(0, comma)), Number(value.substr(comma + 1))});
    }
    return frequency;
}

// Speech is where the decoded signal rises above this level (full scale 1).
constexpr float kSpeech = 0.01f;

// The first sample above the speech level in [from, to), or to.
std::size_t FirstSpeech(const std::vector<float>& v, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < std::min(to, v.size()); ++i)
        if (std::fabs(v[i]) > kSpeech) return i;
    return to;
}

} // namespace

TEST(VoiceSets, EveryPhraseTheGameAsksForIsIndexedInsideItsSound) {
    for (const SetCase& set : Sets()) {
        SCOPED_TRACE(set.name);
        std::vector<Entry> entries;
        const int frequency =
            ReadIndex(GamePath("Voices", std::string(set.name) + ".voice").string(), entries);
        const Sound mp3 = ReadSound(GamePath("Voices", std::string(set.name) + ".mp3"));
        ASSERT_TRUE(mp3.ok) << mp3.error;
        EXPECT_EQ(mp3.channels, 1);
        EXPECT_EQ(frequency, mp3.rate) << "the index's frequency must be the decoded rate";
        const double seconds = static_cast<double>(mp3.samples.size()) / mp3.rate;
        std::set<std::string> keys;
        for (const Entry& e : entries) {
            EXPECT_TRUE(keys.insert(e.key).second) << "twice: " << e.key;
            EXPECT_GE(e.start, 0.0) << e.key;
            EXPECT_GT(e.length, 0.1) << e.key;
            EXPECT_LE(e.start + e.length, seconds) << e.key;
        }
        for (const std::string& phrase : set.phrases)
            EXPECT_TRUE(keys.count(phrase)) << "missing: " << phrase;
    }
}

TEST(VoiceSets, EachPhraseIsExactlyItsSpeech) {
    for (const SetCase& set : Sets()) {
        SCOPED_TRACE(set.name);
        std::vector<Entry> entries;
        const int frequency =
            ReadIndex(GamePath("Voices", std::string(set.name) + ".voice").string(), entries);
        const Sound mp3 = ReadSound(GamePath("Voices", std::string(set.name) + ".mp3"));
        ASSERT_TRUE(mp3.ok) << mp3.error;
        ASSERT_GT(frequency, 0);
        std::sort(entries.begin(), entries.end(),
                  [](const Entry& a, const Entry& b) { return a.start < b.start; });
        const std::vector<float>& v = mp3.samples;
        const auto at = [&](double s) { return static_cast<std::size_t>(std::lround(s * frequency)); };
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const Entry& e = entries[i];
            SCOPED_TRACE(e.key);
            const std::size_t start = at(e.start), end = at(e.start + e.length);
            const std::size_t previousEnd = i == 0 ? 0 : at(entries[i - 1].start + entries[i - 1].length);
            // Nothing of this phrase sounds before its start (no clipped first syllable)...
            EXPECT_EQ(FirstSpeech(v, previousEnd, start), start) << "speech before the start";
            // ...and its speech begins within 20 ms of the start.
            const std::size_t onset = FirstSpeech(v, start, end);
            ASSERT_LT(onset, end) << "no speech in the phrase";
            EXPECT_LE(onset - start, static_cast<std::size_t>(0.020 * frequency))
                << "speech begins " << (onset - start) * 1000.0 / frequency << " ms after the start";
            // The phrase ends before the next phrase's speech, and none of its own is left after it.
            const std::size_t nextStart = i + 1 < entries.size() ? at(entries[i + 1].start) : v.size();
            EXPECT_LE(end, nextStart);
            EXPECT_EQ(FirstSpeech(v, end, nextStart), nextStart)
                << "speech between the end and the next phrase";
        }
    }
}
