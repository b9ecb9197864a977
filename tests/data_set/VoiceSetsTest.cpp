// The voice sets, loaded the way the game loads them: every phrase the game asks for is in its
// set's index and is played by the voice from its start to its end inside the decoded MP3,
// starting just before its speech and ending before the next phrase's speech.

#include "data_set/MediaFiles.h"

#include "core/PropertyText.h"
#include "engine/audio/SoundDecoder.h"
#include "engine/base/FileService.h"
#include "voice/PlaybackChannels.h"
#include "voice/Voice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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
         {"Instant Action", "Tutorial", "Options", "Exit Game", "Back", "1 vs 1", "1 vs 1 Furball",
          "1 vs 1 Firestorm", "Endurance", "Match Beginning", "You have won the match",
          "You have lost the match", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10",
          "30 seconds remaining", "1 minute remaining", "Wingman destroyed",
          // Said by the Instant Action matches' "playvoice" actions.
          "Bandits Inbound", "Weapons Free"}},
        // Said by Tutorial.mis's "playvoice" actions.
        {"Tutorial",
         {"Welcome", "Fly Straight", "Turn", "Afterburner", "Throttle Back", "Hoop Course", "Missed Rings",
          "Views", "Back To Cockpit", "Gun", "Missile", "Decoys", "Missile Hit", "Decoys Done", "First Kill",
          "Crashed", "Well Done", "Passed"}},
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

// A voice set's index read the way the voice reads it (through the file service, numbers with
// the game's strict reader), its phrases in file order, and its MP3 through the game's decoder.
struct TSetFiles {
    int frequency = 0;
    std::vector<Entry> entries;
    std::vector<uint8_t> mp3;
    TSound sound;
};

TSetFiles LoadSet(const std::string& name) {
    UseGameData();
    TSetFiles set;
    const TStringList index(LoadLinesFromFile(name + ".voice"));
    set.frequency = StrToIntDef(index.Value("!Frequency"), 0);
    for (const std::string& line : index.Lines) {
        const auto eq = line.find('=');
        if (eq == std::string::npos || line.compare(0, eq, "!Frequency") == 0) continue;
        const std::string value = line.substr(eq + 1);
        const auto comma = value.find(',');
        EXPECT_NE(comma, std::string::npos) << line;
        if (comma == std::string::npos) continue;
        double start = 0.0, length = 0.0;
        EXPECT_TRUE(TryStrToFloat(value.substr(0, comma), start)) << line;
        EXPECT_TRUE(TryStrToFloat(value.substr(comma + 1), length)) << line;
        set.entries.push_back({line.substr(0, eq), start, length});
    }
    set.mp3 = ReadGameFile(name + ".mp3");
    set.sound = ToFloat(DecodeSound(set.mp3.data(), set.mp3.size(), name + ".mp3"));
    return set;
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
        const TSetFiles files = LoadSet(set.name);
        const TSound& mp3 = files.sound;
        EXPECT_EQ(mp3.Channels, 1);
        EXPECT_EQ(files.frequency, mp3.Rate) << "the index's frequency must be the decoded rate";
        const double seconds = static_cast<double>(mp3.Samples.size()) / mp3.Rate;
        // The voice finds a phrase by its name ignoring case: a second spelling would be dead.
        std::set<std::string> keys;
        for (const Entry& e : files.entries) {
            EXPECT_TRUE(keys.insert(LowerCase(e.key)).second) << "twice: " << e.key;
            EXPECT_GE(e.start, 0.0) << e.key;
            EXPECT_GT(e.length, 0.1) << e.key;
            EXPECT_LE(e.start + e.length, seconds) << e.key;
        }
        for (const std::string& phrase : set.phrases)
            EXPECT_TRUE(keys.count(LowerCase(phrase))) << "missing: " << phrase;
    }
}

TEST(VoiceSets, TheVoicePlaysEveryPhraseFromItsStartToItsEndInsideTheSound) {
    for (const SetCase& set : Sets()) {
        SCOPED_TRACE(set.name);
        const TSetFiles files = LoadSet(set.name);
        const int64_t frames = static_cast<int64_t>(files.sound.Samples.size());
        TSilentPlaybackChannels channels;
        TVoice voice(std::string(set.name) + ".voice", channels);
        EXPECT_EQ(voice.Frequency(), files.sound.Rate);
        // The silent channels time the MP3 at the rate of its header.
        int rate = 0;
        int64_t headerFrames = 0;
        TSilentPlaybackChannels::ReadHeader(std::string(files.mp3.begin(), files.mp3.end()), rate,
                                            headerFrames);
        EXPECT_EQ(rate, files.sound.Rate);
        for (const std::string& phrase : set.phrases) {
            SCOPED_TRACE(phrase);
            const auto entry = std::find_if(files.entries.begin(), files.entries.end(),
                                            [&](const Entry& e) { return SameText(e.key, phrase); });
            ASSERT_NE(entry, files.entries.end());
            voice.Say(phrase);
            voice.Progress();
            ASSERT_NE(voice.Channel(), -1) << "the voice did not speak the phrase";
            const int64_t start = channels.ChannelPosition(voice.Channel());
            EXPECT_EQ(start, RoundHalfEven(entry->start * voice.Frequency()));
            EXPECT_EQ(voice.EndPosition(), RoundHalfEven((entry->start + entry->length) * voice.Frequency()));
            EXPECT_LT(start, voice.EndPosition());
            EXPECT_LE(voice.EndPosition(), frames) << "the phrase ends after the sound";
            voice.Stop();
        }
    }
}

TEST(VoiceSets, EachPhraseIsExactlyItsSpeech) {
    for (const SetCase& set : Sets()) {
        SCOPED_TRACE(set.name);
        TSetFiles files = LoadSet(set.name);
        const int frequency = files.frequency;
        ASSERT_GT(frequency, 0);
        std::vector<Entry>& entries = files.entries;
        std::sort(entries.begin(), entries.end(),
                  [](const Entry& a, const Entry& b) { return a.start < b.start; });
        const std::vector<float>& v = files.sound.Samples;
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
