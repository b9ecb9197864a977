// Makes the voice sets ("Voices" folder): for each set one MP3 with its phrases back to back and
// a ".voice" index of "!Frequency" and phrase=start,length in seconds.
// Usage: make_voices OUTPUT_DIR WORK_DIR
// The voices a player listens to closely (the announcer "GameMenu" and the instructor
// "Tutorial") are spoken by festival with the HTS voice "us-slt" (Debian's festvox-us-slt-hts),
// a statistical parametric voice that sounds far more human than a formant synthesiser; the
// radio sets keep espeak-ng, whose buzz disappears under their band-limited radio colour. Where
// festival or its voice is missing, those sets fall back to espeak-ng with a note on stderr, so
// the build never depends on them. Phrases are made at 22,050 Hz (several at a time), trimmed,
// given their set's colour (the radio sets are band-limited and driven like a cockpit radio),
// joined with pauses and encoded by lame at 64 kbit/s. The index is measured on the decoded
// MP3, so a phrase played from its start to its end is exactly that phrase.

#include "common/WavWriter.h"
#include "media/Dsp.h"

#include <sndfile.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

using namespace media;
namespace fs = std::filesystem;

namespace {

constexpr int kRate = 22050;
// Silence before the first phrase, between phrases and after the last.
constexpr float kLead = 0.25f, kGap = 0.4f, kTail = 0.25f;
// A sample counts as speech above this level (full scale 1); espeak's silence is exactly zero
// and lame's decoded silence stays far below it.
constexpr float kSpeechLevel = 0.005f;
// The index's phrase starts this long before the measured onset and ends this long after the
// measured offset, so no first consonant is clipped and the release is kept.
constexpr float kStartMargin = 0.006f, kEndMargin = 0.03f;

struct Phrase {
    std::string key;    // as the game asks for it
    std::string spoken; // as espeak-ng is given it
};

struct VoiceSet {
    std::string name;
    std::string voice; // espeak-ng voice and variant
    int speed;         // words per minute
    int pitch;         // 0..99
    bool radio;
    std::vector<Phrase> phrases;
    // Spoken by festival's HTS voice when it is there (else by espeak-ng as above).
    bool natural = false;
};

std::vector<VoiceSet> Sets() {
    std::vector<VoiceSet> sets;
    VoiceSet menu{"GameMenu", "en-us+m3", 150, 38, false, {}, true};
    menu.phrases = {
        {"Instant Action", "Instant action"},
        {"Tutorial", "Tutorial"},
        {"Options", "Options"},
        {"Exit Game", "Exit game"},
        {"Back", "Back"},
        {"1 vs 1", "One versus one"},
        {"1 vs 1 Furball", "One versus one, furball"},
        {"1 vs 1 Firestorm", "One versus one, firestorm"},
        {"Endurance", "Endurance"},
        {"Match Beginning", "Match beginning"},
        {"You have won the match", "You have won the match"},
        {"You have lost the match", "You have lost the match"},
        {"30 seconds remaining", "Thirty seconds remaining"},
        {"1 minute remaining", "One minute remaining"},
        {"Wingman destroyed", "Wingman destroyed"},
        // Said by the Instant Action matches: what is coming, and when the enemies may fire.
        {"Bandits Inbound", "Bandits inbound. Contact in twenty seconds. Watch your radar."},
        {"Weapons Free", "Weapons free."},
    };
    const char* numbers[10] = {"One", "Two", "Three", "Four", "Five", "Six", "Seven", "Eight", "Nine", "Ten"};
    for (int i = 0; i < 10; ++i) menu.phrases.push_back({std::to_string(i + 1), numbers[i]});
    sets.push_back(menu);

    // The instructor of Tutorial.mis: one phrase per stage of the lesson, said as the stage
    // begins, with the same words as its message box line.
    VoiceSet tutorial{"Tutorial", "en-us+f2", 150, 50, false, {}, true};
    tutorial.phrases = {
        {"Welcome",
         "Welcome to flight school. In a few minutes you will fly, fight, and score your first kill."},
        {"Fly Straight",
         "Your fighter holds its course by itself. Fly straight ahead, through the yellow ring."},
        {"Turn", "Now turn. Bank with the left and right arrows, and pull the nose up with the down arrow. "
                 "The next ring is on your left."},
        {"Afterburner", "Power. The keys one to zero set the throttle. Hold Tab for the afterburner, "
                        "and push past four hundred."},
        {"Throttle Back", "Good. Let go of Tab, and press seven for seventy percent."},
        {"Hoop Course", "A course of rings. The yellow ring is always the next one. Fly through all five."},
        {"Missed Rings", "You lost the course. Never mind, let's go on."},
        {"Views", "Look around. Press F1 to change your view, to the chase camera behind your fighter."},
        {"Back To Cockpit",
         "Press F1 once more, back to the cockpit. The target camera comes with a target, later."},
        {"Gun", "Weapons. Your gun is selected. A drone is flying towards you. Put it in your sight, "
                "and hold Space to fire."},
        {"Missile", "Missiles. Press Page Down to select them. Keep the next drone in the circle until "
                    "you hear the lock, then press Space to fire. R makes it your target, and F1 twice "
                    "shows it from behind you."},
        {"Decoys", "Decoys. An enemy is about to fire a missile at you. When the missile warning sounds, "
                   "press D to drop decoys, and turn hard."},
        {"Missile Hit", "You were hit. Drop your decoys as soon as the missile warning sounds. Once more."},
        {"Decoys Done", "It missed. Decoys save lives."},
        {"First Kill", "Final lesson. An enemy pilot is coming. Shoot him down."},
        {"Crashed", "You went down. Here is a new fighter. Let's try that again."},
        {"Well Done", "Well done."},
        {"Passed", "Congratulations, pilot. You have passed the tutorial, and instant action is open."},
    };
    sets.push_back(tutorial);

    VoiceSet orders{"Orders_Oskel", "en-gb+m7", 165, 45, true, {}};
    orders.phrases = {
        {"Vic Formation", "Vic formation"},       {"Follow Me", "Follow me"}, {"Tally Ho", "Tally ho!"},
        {"Engage My Target", "Engage my target"}, {"Cover Me", "Cover me!"},
    };
    sets.push_back(orders);

    VoiceSet combat{"Combat_Tavrin", "en-us-nyc+m1", 175, 55, true, {}};
    combat.phrases = {
        {"Splash", "Splash!"},
        {"Target Destroyed", "Target destroyed"},
        {"Bandit Down", "Bandit down"},
        {"Friendly Fire", "Friendly fire!"},
        {"Under Attack", "Under attack!"},
        {"Taking Fire", "Taking fire!"},
        {"Vampire", "Vampire! Vampire!"},
        {"Affirmative", "Affirmative"},
        {"Roger", "Roger"},
        {"Copy That", "Copy that"},
        {"Copy", "Copy"},
        {"Negative", "Negative"},
        {"Disengaging", "Disengaging"},
        {"Engaging", "Engaging"},
        {"Fox One", "Fox one!"},
        {"Fox Two", "Fox two!"},
        {"Fox Three", "Fox three!"},
    };
    sets.push_back(combat);
    return sets;
}

// Runs a program with its arguments (no shell, so no text is ever interpreted as a command) and
// throws when it cannot start or does not exit with 0.
void Run(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        throw std::runtime_error("cannot start " + args[0]);
    int status = 0;
    if (waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(args[0] + " failed on \"" + args.back() + "\"");
}

// Reads a mono sound file (WAV or MP3) with libsndfile; gives its rate.
Buffer ReadSound(const fs::path& file, int& rate) {
    SF_INFO info{};
    SNDFILE* sf = sf_open(file.c_str(), SFM_READ, &info);
    if (!sf) throw std::runtime_error("cannot decode \"" + file.string() + "\": " + sf_strerror(nullptr));
    if (info.channels != 1) {
        sf_close(sf);
        throw std::runtime_error("\"" + file.string() + "\" is not mono");
    }
    Buffer b(static_cast<std::size_t>(info.frames));
    const sf_count_t got = sf_readf_float(sf, b.data(), info.frames);
    sf_close(sf);
    b.resize(static_cast<std::size_t>(std::max<sf_count_t>(0, got)));
    rate = info.samplerate;
    return b;
}

// The first and one past the last sample above the speech level in [from, to); from == to when none.
std::pair<int, int> SpeechSpan(const Buffer& b, int from, int to) {
    int first = -1, last = -1;
    for (int i = std::max(0, from); i < std::min<int>(to, static_cast<int>(b.size())); ++i)
        if (std::fabs(b[i]) > kSpeechLevel) {
            if (first < 0) first = i;
            last = i;
        }
    if (first < 0) return {from, from};
    return {first, last + 1};
}

// Cockpit radio: driven into soft saturation, then band-limited to 300..3,200 Hz so the
// saturation's overtones are cut as a narrow radio channel would.
Buffer Radio(const Buffer& in) {
    Biquad hp1, hp2, lp1, lp2, lp3;
    hp1.HighPass(kRate, 300.0f, 0.7f);
    hp2.HighPass(kRate, 300.0f, 0.7f);
    lp1.LowPass(kRate, 3200.0f, 0.7f);
    lp2.LowPass(kRate, 3200.0f, 0.7f);
    lp3.LowPass(kRate, 3400.0f, 0.7f);
    Buffer out(in.size());
    const float peak = std::max(Peak(in), 1e-6f);
    for (std::size_t i = 0; i < in.size(); ++i) {
        const float driven = SoftClip(3.0f * hp1.Process(in[i] / peak));
        out[i] = lp3.Process(lp2.Process(lp1.Process(hp2.Process(driven))));
    }
    return out;
}

Buffer Announcer(const Buffer& in) {
    Biquad hp;
    hp.HighPass(kRate, 90.0f, 0.7f);
    Buffer out(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) out[i] = hp.Process(in[i]);
    return out;
}

// The phrase file festival writes for phrase i of a set.
fs::path NaturalPhraseFile(const VoiceSet& set, std::size_t i, const fs::path& work) {
    return work / (set.name + "_hts_" + std::to_string(i) + ".wav");
}

// A phrase as a Scheme string: our own fixed texts, with quotes and backslashes escaped.
std::string SchemeString(const std::string& text) {
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

// Speaks every phrase of a set with festival's HTS voice, in one festival run, into
// NaturalPhraseFile; false (with the reason on stderr) when festival or the voice is missing.
bool SpeakNaturalSet(const VoiceSet& set, const fs::path& work) {
    const fs::path script = work / (set.name + "_hts.scm");
    {
        std::ofstream out(script, std::ios::binary | std::ios::trunc);
        out << "(voice_cmu_us_slt_arctic_hts)\n";
        for (std::size_t i = 0; i < set.phrases.size(); ++i) {
            out << "(set! u (utt.synth (Utterance Text " << SchemeString(set.phrases[i].spoken) << ")))\n"
                << "(utt.wave.resample u " << kRate << ")\n"
                << "(utt.save.wave u " << SchemeString(NaturalPhraseFile(set, i, work).string())
                << " 'riff)\n";
        }
        if (!out) throw std::runtime_error("cannot write \"" + script.string() + "\"");
    }
    try {
        Run({"festival", "-b", script.string()});
        for (std::size_t i = 0; i < set.phrases.size(); ++i)
            if (!fs::exists(NaturalPhraseFile(set, i, work)))
                throw std::runtime_error("festival wrote no \"" + NaturalPhraseFile(set, i, work).string() +
                                         "\"");
    } catch (const std::exception& e) {
        std::fprintf(stderr,
                     "make_voices: %s; the set \"%s\" is spoken by espeak-ng instead (install festival and "
                     "festvox-us-slt-hts for the natural voice)\n",
                     e.what(), set.name.c_str());
        return false;
    }
    return true;
}

// One phrase trimmed to its speech, coloured, with a short fade at both ends. natural: read from
// festival's file; otherwise spoken by espeak-ng into wav.
Buffer SpeakPhrase(const VoiceSet& set, std::size_t index, bool natural, const fs::path& work) {
    const Phrase& phrase = set.phrases[index];
    fs::path wav = NaturalPhraseFile(set, index, work);
    if (!natural) {
        wav = work / (set.name + "_" + std::to_string(index) + ".wav");
        Run({"espeak-ng", "-v", set.voice, "-s", std::to_string(set.speed), "-p", std::to_string(set.pitch),
             "-w", wav.string(), "--", phrase.spoken});
    }
    int rate = 0;
    Buffer raw = ReadSound(wav, rate);
    if (rate != kRate)
        throw std::runtime_error("\"" + phrase.spoken + "\" was spoken at " + std::to_string(rate) + " Hz");
    const float peak = Peak(raw);
    if (peak <= 0.0f) throw std::runtime_error("silence for \"" + phrase.spoken + "\"");
    int first = -1, last = -1;
    for (int i = 0; i < static_cast<int>(raw.size()); ++i)
        if (std::fabs(raw[i]) > 0.02f * peak) {
            if (first < 0) first = i;
            last = i;
        }
    const int pre = Samples(0.004f, kRate), post = Samples(0.06f, kRate);
    first = std::max(0, first - pre);
    last = std::min(static_cast<int>(raw.size()), last + post);
    Buffer cut(raw.begin() + first, raw.begin() + last);
    Buffer coloured = set.radio ? Radio(cut) : Announcer(cut);
    Normalize(coloured, set.radio ? 0.8f : 0.85f);
    FadeEnds(coloured, Samples(0.002f, kRate), Samples(0.04f, kRate));
    return coloured;
}

std::string Seconds(double s) {
    char text[32];
    auto [end, ec] = std::to_chars(text, text + sizeof text, s, std::chars_format::fixed, 5);
    (void)ec;
    return std::string(text, end);
}

void MakeSet(const VoiceSet& set, const std::vector<Buffer>& phrases, const fs::path& outDir,
             const fs::path& work) {
    // Join the phrases with pauses.
    Buffer all(static_cast<std::size_t>(Samples(kLead, kRate)), 0.0f);
    std::vector<std::pair<int, int>> placed;
    for (std::size_t i = 0; i < phrases.size(); ++i) {
        if (i > 0) all.resize(all.size() + static_cast<std::size_t>(Samples(kGap, kRate)), 0.0f);
        placed.push_back({static_cast<int>(all.size()), static_cast<int>(all.size() + phrases[i].size())});
        all.insert(all.end(), phrases[i].begin(), phrases[i].end());
    }
    all.resize(all.size() + static_cast<std::size_t>(Samples(kTail, kRate)), 0.0f);

    const fs::path wav = work / (set.name + ".wav");
    const fs::path mp3 = outDir / (set.name + ".mp3");
    fs::path mp3Temp = mp3;
    mp3Temp += ".tmp";
    tools::WriteWav(wav, kRate, all);
    Run({"lame", "--quiet", "-b", "64", "-m", "m", "--resample", "22.05", wav.string(), mp3Temp.string()});
    fs::rename(mp3Temp, mp3);

    // Measure every phrase where the decoder puts it.
    int rate = 0;
    const Buffer decoded = ReadSound(mp3, rate);
    if (rate != kRate)
        throw std::runtime_error("\"" + mp3.string() + "\" decodes at " + std::to_string(rate) + " Hz");
    const int halfGap = Samples(kGap / 2, kRate);
    std::string index = "!Frequency=" + std::to_string(kRate) + "\n";
    for (std::size_t i = 0; i < phrases.size(); ++i) {
        const int from = placed[i].first - halfGap, to = placed[i].second + halfGap;
        const auto [onset, offset] = SpeechSpan(decoded, from, to);
        if (offset <= onset)
            throw std::runtime_error("phrase \"" + set.phrases[i].key + "\" is silent in \"" + mp3.string() +
                                     "\"");
        const int start = std::max(from, onset - Samples(kStartMargin, kRate));
        const int end = std::min(to, offset + Samples(kEndMargin, kRate));
        index += set.phrases[i].key + "=" + Seconds(static_cast<double>(start) / kRate) + "," +
                 Seconds(static_cast<double>(end - start) / kRate) + "\n";
    }
    const fs::path voice = outDir / (set.name + ".voice");
    fs::path voiceTemp = voice;
    voiceTemp += ".tmp";
    {
        std::ofstream out(voiceTemp, std::ios::binary | std::ios::trunc);
        out << index;
        if (!out) throw std::runtime_error("cannot write \"" + voiceTemp.string() + "\"");
    }
    fs::rename(voiceTemp, voice);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_voices OUTPUT_DIR WORK_DIR\n");
        return 2;
    }
    try {
        const fs::path outDir = argv[1], work = argv[2];
        fs::create_directories(outDir);
        fs::create_directories(work);
        const std::vector<VoiceSet> sets = Sets();
        // festival first, one run per natural set; a set it cannot speak goes to espeak-ng.
        std::vector<char> natural(sets.size(), 0);
        {
            std::vector<std::thread> speakers;
            for (std::size_t s = 0; s < sets.size(); ++s)
                if (sets[s].natural)
                    speakers.emplace_back([&, s] { natural[s] = SpeakNaturalSet(sets[s], work) ? 1 : 0; });
            for (auto& t : speakers) t.join();
        }

        // Speak every phrase of every set, a few at a time.
        struct Job {
            std::size_t set, phrase;
        };
        std::vector<Job> jobs;
        std::vector<std::vector<Buffer>> spoken(sets.size());
        for (std::size_t s = 0; s < sets.size(); ++s) {
            spoken[s].resize(sets[s].phrases.size());
            for (std::size_t p = 0; p < sets[s].phrases.size(); ++p) jobs.push_back({s, p});
        }
        std::atomic<std::size_t> next{0};
        std::vector<std::string> errors(jobs.size());
        auto worker = [&] {
            for (std::size_t j; (j = next++) < jobs.size();) {
                const Job& job = jobs[j];
                try {
                    spoken[job.set][job.phrase] =
                        SpeakPhrase(sets[job.set], job.phrase, natural[job.set] != 0, work);
                } catch (const std::exception& e) {
                    errors[j] = e.what();
                }
            }
        };
        const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
        std::vector<std::thread> pool;
        for (unsigned t = 0; t < threads; ++t) pool.emplace_back(worker);
        for (auto& t : pool) t.join();
        for (const std::string& e : errors)
            if (!e.empty()) throw std::runtime_error(e);

        // Encode and index the sets, one per thread.
        std::vector<std::string> setErrors(sets.size());
        std::vector<std::thread> encoders;
        for (std::size_t s = 0; s < sets.size(); ++s)
            encoders.emplace_back([&, s] {
                try {
                    MakeSet(sets[s], spoken[s], outDir, work);
                } catch (const std::exception& e) {
                    setErrors[s] = e.what();
                }
            });
        for (auto& t : encoders) t.join();
        for (const std::string& e : setErrors)
            if (!e.empty()) throw std::runtime_error(e);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_voices: %s\n", e.what());
        return 1;
    }
    return 0;
}
