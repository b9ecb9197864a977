// Makes the two end-of-match music loops ("Music" folder):
//   Simplicity_Wendrove.wav  victory: bright C major, drums, plucked arpeggios and a lead
//   Unforsaken_Wendrove.wav  defeat and tie: slow A minor, pads, electric piano and a flute
// Usage: make_music OUTPUT_DIR
// Notes are mixed into a buffer of exactly the loop's length, wrapping round its end, and the
// reverb runs round the loop until it settles, so the last bar flows into the first.

#include "common/WavWriter.h"
#include "media/Dsp.h"

#include <array>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

using namespace media;

namespace {

// Instruments, note positions and the WAV files all use this one rate. Frequencies above half of
// it, 11025 Hz, cannot be represented.
constexpr int kRate = 22050;

// Equal temperament: 12 notes double the frequency and note 69 is 440 Hz, so note 57 gives 220 Hz.
float MidiToHz(float note) {
    return 440.0f * std::pow(2.0f, (note - 69.0f) / 12.0f);
}

// Correction for the jump in a sawtooth, where t is the phase in 0..1 and dt the phase step per
// sample. It is nonzero only within one step of the wrap: -1 just after it, rising to 0, and from
// 0 up to +1 just before it. The two zones stay apart only while dt is below one half.
float PolyBlep(float t, float dt) {
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0f;
    }
    if (t > 1.0f - dt) {
        t = (t - 1.0f) / dt;
        return t * t + t + t + 1.0f;
    }
    return 0.0f;
}

// A band-limited sawtooth oscillator.
struct Saw {
    float phase = 0.0f;
    float Next(float freq) {
        const float dt = freq / kRate;
        // The plain ramp jumps from 1 to -1 at the wrap. Subtracting the correction brings both
        // sides to 0 there, which softens the edge that would otherwise alias.
        const float v = 2.0f * phase - 1.0f - PolyBlep(phase, dt);
        phase += dt;
        // One subtraction is enough to keep the phase in 0..1 as long as the frequency is below
        // the sample rate.
        if (phase >= 1.0f) phase -= 1.0f;
        return v;
    }
};

// Attack-decay-sustain-release envelope; t and the note's held time in seconds.
float Adsr(float t, float held, float a, float d, float s, float r) {
    float level;
    if (t < a)
        level = t / a;
    else if (t < a + d)
        level = 1.0f - (1.0f - s) * (t - a) / d;
    else
        level = s;
    if (t > held) {
        // The release starts from the level reached when the note was let go, not from the sustain
        // level, so a note shorter than its attack and decay does not jump. Held for 0.1 s with a
        // 0.5 s attack, it starts to fall from 0.2. The fall is linear and reaches 0 after r
        // seconds, which is why the instruments add their release time to the buffer length.
        const float heldLevel = held < a ? held / a : (held < a + d ? 1.0f - (1.0f - s) * (held - a) / d : s);
        level = heldLevel * std::max(0.0f, 1.0f - (t - held) / r);
    }
    return level;
}

// ---- instruments: each renders one note into a new buffer (with its release tail) ----

Buffer Pad(float note, float seconds, float cutoff, float velocity) {
    const float release = 1.0f;
    const int n = Samples(seconds + release, kRate);
    Buffer b(n);
    Saw s[3];
    // Different starting phases keep the three saws from jumping together at the note's first
    // sample.
    s[1].phase = 0.33f;
    s[2].phase = 0.67f;
    const float f = MidiToHz(note);
    Biquad lp;
    lp.LowPass(kRate, cutoff, 0.7f);
    for (int i = 0; i < n; ++i) {
        const float t = static_cast<float>(i) / kRate;
        // The outer saws are 0.4 percent (about 7 cents) flat and sharp, so at 220 Hz each beats
        // against the middle one a little slower than once a second.
        const float v = s[0].Next(f * 0.996f) + s[1].Next(f) + s[2].Next(f * 1.004f);
        b[i] = lp.Process(v) * Adsr(t, seconds, 0.5f, 0.5f, 0.8f, release) * velocity * 0.25f;
    }
    return b;
}

// Karplus-Strong plucked string.
Buffer Pluck(Rng& rng, float note, float seconds, float velocity, float brightness) {
    const int n = Samples(seconds + 0.6f, kRate);
    const float f = MidiToHz(note);
    // The delay line holds one period in whole samples: note 69 needs 22050 / 440 = 50.1 and gets
    // 50. The lower limit of 2 keeps the line from being empty.
    const int period = std::max(2, static_cast<int>(std::lround(kRate / f)));
    std::vector<float> line(period);
    OnePole init;
    init.Set(kRate, brightness);
    // The pluck is a burst of filtered noise one period long; the loop below repeats it, which
    // turns it into a pitch.
    for (float& v : line) v = init.Process(rng.Signed());
    Buffer b(n);
    int pos = 0;
    float last = 0.0f;
    for (int i = 0; i < n; ++i) {
        const float cur = line[pos];
        // Averaging neighbouring samples takes more from the high harmonics on every lap, so the
        // tone dulls as it fades, and 0.996 makes the low ones die away too. The result goes back
        // into the line for the next lap.
        const float next = 0.5f * (cur + last) * 0.996f;
        last = cur;
        line[pos] = next;
        pos = (pos + 1) % period;
        const float t = static_cast<float>(i) / kRate;
        // The string rings freely while the note is held, then fades linearly to silence over the
        // 0.6 s added to the buffer.
        const float damp = t > seconds ? std::max(0.0f, 1.0f - (t - seconds) / 0.6f) : 1.0f;
        b[i] = cur * velocity * damp;
    }
    return b;
}

// Two-operator FM electric piano.
Buffer EPiano(float note, float seconds, float velocity) {
    const int n = Samples(seconds + 1.2f, kRate);
    const float f = MidiToHz(note);
    Buffer b(n);
    for (int i = 0; i < n; ++i) {
        const float t = static_cast<float>(i) / kRate;
        // The modulation depth drops from 2.5 towards 0.3, to about 1.1 after a quarter of a
        // second, so a note starts bright and turns mellow.
        const float index = 0.3f + 2.2f * std::exp(-t / 0.25f);
        const float mod = std::sin(kTwoPi * f * t) * index;
        const float amp =
            std::exp(-t / 1.6f) * std::min(1.0f, t / 0.003f) * Adsr(t, seconds, 0.001f, 0.0f, 1.0f, 1.2f);
        // The second term is a short chime two octaves up. It has its own 50 ms decay instead of
        // amp, and needs no fade-in because a sine starts at 0.
        b[i] = std::sin(kTwoPi * f * t + mod) * amp * velocity * 0.5f +
               0.15f * std::sin(kTwoPi * 4.0f * f * t) * std::exp(-t / 0.05f) * velocity;
    }
    return b;
}

Buffer Bass(float note, float seconds, float velocity, float cutoff) {
    const float release = 0.15f;
    const int n = Samples(seconds + release, kRate);
    const float f = MidiToHz(note);
    Buffer b(n);
    Saw s;
    Biquad lp;
    for (int i = 0; i < n; ++i) {
        const float t = static_cast<float>(i) / kRate;
        // The cutoff falls from twice to half the given value, for 700 from 1400 to 350 Hz.
        // Updating it every 32 samples (about 1.5 ms) saves work, and since sample 0 qualifies,
        // the filter is set before its first use.
        if (i % 32 == 0) lp.LowPass(kRate, cutoff * (0.5f + 1.5f * std::exp(-t / 0.12f)), 1.2f);
        const float v = 0.6f * s.Next(f) + 0.7f * std::sin(kTwoPi * f * t);
        b[i] = lp.Process(v) * Adsr(t, seconds, 0.005f, 0.2f, 0.7f, release) * velocity * 0.6f;
    }
    return b;
}

// A lead voice: brassy (saws) or a breathy flute (sine with breath noise); vibrato grows in.
Buffer Lead(Rng& rng, float note, float seconds, float velocity, bool flute) {
    const float release = flute ? 0.35f : 0.15f;
    const int n = Samples(seconds + release, kRate);
    const float f = MidiToHz(note);
    Buffer b(n);
    Saw s1, s2;
    Biquad lp, breath;
    lp.LowPass(kRate, flute ? 3000.0f : 2600.0f, 0.8f);
    breath.BandPass(kRate, f * 2.0f, 2.0f);
    double phase = 0.0;
    for (int i = 0; i < n; ++i) {
        const float t = static_cast<float>(i) / kRate;
        // The vibrato reaches its full depth of 0.6 percent (about 10 cents) after 0.4 s, so short
        // notes stay nearly straight.
        const float vib = 1.0f + 0.006f * std::min(1.0f, t / 0.4f) * std::sin(kTwoPi * 5.2f * t);
        const float ff = f * vib;
        // The frequency changes from sample to sample, so the phase has to be summed; sin(2 pi f
        // t) with a varying f would bend the pitch wrongly. It is kept in double and reduced to
        // its fraction before the cast to float, which keeps long notes precise.
        phase += ff / kRate;
        float v;
        if (flute) {
            const float p = static_cast<float>(phase - std::floor(phase));
            v = std::sin(kTwoPi * p) + 0.12f * std::sin(2.0f * kTwoPi * p) +
                0.25f * breath.Process(rng.Signed());
        } else {
            v = 0.5f * (s1.Next(ff) + s2.Next(ff * 1.005f));
        }
        const float env = flute ? Adsr(t, seconds, 0.08f, 0.2f, 0.85f, release)
                                : Adsr(t, seconds, 0.02f, 0.15f, 0.75f, release);
        b[i] = lp.Process(v) * env * velocity * 0.35f;
    }
    return b;
}

Buffer Kick(float velocity) {
    const int n = Samples(0.35f, kRate);
    Buffer b(n);
    double phase = 0.0;
    for (int i = 0; i < n; ++i) {
        const float t = static_cast<float>(i) / kRate;
        // The pitch drops from 158 Hz towards 48 Hz with a 30 ms time constant, which gives the
        // thump its attack.
        phase += (48.0f + 110.0f * std::exp(-t / 0.03f)) / kRate;
        b[i] = std::sin(kTwoPi * static_cast<float>(phase - std::floor(phase))) * std::exp(-t / 0.12f) *
               velocity;
    }
    return b;
}

Buffer Snare(Rng& rng, float velocity) {
    const int n = Samples(0.25f, kRate);
    Buffer b(n);
    Biquad bp;
    bp.BandPass(kRate, 2200.0f, 0.6f);
    for (int i = 0; i < n; ++i) {
        const float t = static_cast<float>(i) / kRate;
        // Band-passed noise is the rattle and the 185 Hz sine the drum's body, which dies away
        // sooner.
        b[i] = (1.2f * bp.Process(rng.Signed()) * std::exp(-t / 0.07f) +
                0.5f * std::sin(kTwoPi * 185.0f * t) * std::exp(-t / 0.05f)) *
               velocity;
    }
    return b;
}

Buffer Hat(Rng& rng, float velocity, float decay) {
    // Five time constants bring the level below 1 percent of its start, so the cut at the buffer's
    // end is faint. A decay of 0.025 gives a 0.125 s tick, 0.5 a 2.5 s crash.
    const int n = Samples(decay * 5.0f, kRate);
    Buffer b(n);
    Biquad hp;
    hp.HighPass(kRate, 7000.0f, 0.7f);
    for (int i = 0; i < n; ++i) {
        const float t = static_cast<float>(i) / kRate;
        b[i] = hp.Process(rng.Signed()) * std::exp(-t / decay) * velocity;
    }
    return b;
}

Buffer Timpani(float note, float velocity) {
    const int n = Samples(1.6f, kRate);
    const float f = MidiToHz(note);
    Buffer b(n);
    for (int i = 0; i < n; ++i) {
        const float t = static_cast<float>(i) / kRate;
        // The partial a fifth above fades faster than the fundamental, leaving a plain low note;
        // the 4 ms ramp softens the stroke.
        b[i] = (std::sin(kTwoPi * f * t) + 0.4f * std::sin(kTwoPi * f * 1.5f * t) * std::exp(-t / 0.2f)) *
               std::exp(-t / 0.5f) * std::min(1.0f, t / 0.004f) * velocity;
    }
    return b;
}

// ---- composition helpers ----

struct Chord {
    int root; // MIDI note of the root, in the octave below middle C
    bool minor;
    // The order is root, third, fifth, and the arpeggio patterns index into it. Root 48 gives 48,
    // 52, 55 in major and 48, 51, 55 in minor.
    std::array<int, 3> Tones() const { return {root, root + (minor ? 3 : 4), root + 7}; }
};

// A scale as semitone steps from the key's tonic, to keep melodies in the key.
bool InScale(int note, int tonic, bool minor) {
    static const int major[7] = {0, 2, 4, 5, 7, 9, 11};
    static const int aeolian[7] = {0, 2, 3, 5, 7, 8, 10};
    // In C++ the remainder of a negative number is negative, so 12 is added and the remainder
    // taken again. Note 47 against tonic 48 gives -1, then 11, the major seventh.
    const int degree = ((note - tonic) % 12 + 12) % 12;
    for (int s : minor ? aeolian : major)
        if (s == degree) return true;
    return false;
}

// The chord tone in [low, high] nearest to the previous melody note.
int NearestChordTone(const Chord& c, int previous, int low, int high, Rng& rng) {
    // If the range holds no chord tone, the previous note is returned unchanged; a range of an
    // octave or more always holds one.
    int best = previous, bestDistance = 1000;
    for (int note = low; note <= high; ++note) {
        bool tone = false;
        for (int t : c.Tones())
            if ((note - t) % 12 == 0) tone = true;
        if (!tone) continue;
        // Repeating the previous note costs 3 extra and a small random amount varies the choice.
        // After 67 over a C chord, 67 and 64 both cost 3 and 72 costs 5 before the random part.
        // Each candidate draws one random number, so changing the range also changes the later
        // notes.
        const int d =
            std::abs(note - previous) + (note == previous ? 3 : 0) + static_cast<int>(rng.Uniform() * 4.0f);
        if (d < bestDistance) {
            bestDistance = d;
            best = note;
        }
    }
    return best;
}

struct MelodyNote {
    float beat;   // from the bar's start
    float length; // beats
    int note;
};

// A melody for a run of bars: a rhythm pattern per bar, chord tones on strong beats and scale
// steps between them, moving smoothly from note to note.
std::vector<std::vector<MelodyNote>>
ComposeMelody(const std::vector<Chord>& chords, std::uint64_t seed, int tonic, bool minor, int low, int high,
              const std::vector<std::vector<std::pair<float, float>>>& rhythms) {
    // The melody has its own generator, so it depends only on its arguments and not on how many
    // random numbers the instruments use.
    Rng rng(seed);
    std::vector<std::vector<MelodyNote>> bars;
    // The last note carries over from bar to bar, so the line stays connected across bar lines.
    int previous = (low + high) / 2;
    for (std::size_t b = 0; b < chords.size(); ++b) {
        // The factor 7 moves the starting pattern from bar to bar and the random 0 or 1 varies it.
        // With four patterns, bar 0 picks 0 or 1, and bar 1 picks 3 or 0.
        const auto& rhythm =
            rhythms[(b * 7 + static_cast<std::size_t>(rng.Uniform() * 2.0f)) % rhythms.size()];
        std::vector<MelodyNote> notes;
        for (auto [beat, length] : rhythm) {
            int note;
            const bool strong = std::fmod(beat, 1.0f) == 0.0f;
            if (strong) {
                note = NearestChordTone(chords[b], previous, low, high, rng);
            } else {
                // A scale step up or down from the previous note.
                const int dir = rng.Uniform() < 0.5f ? -1 : 1;
                // Steps go on in the same direction until they land in the scale: down from 67 in
                // C major, 66 is skipped and 65 taken.
                note = previous + dir;
                while (!InScale(note, tonic, minor)) note += dir;
                // A step that leaves the range is mirrored to the other side of the previous note
                // and then moved on to a scale note. With a top of 84, stepping up from 84 reaches
                // 86, mirrors to 82 and settles on 81.
                if (note < low || note > high) note = previous - (note - previous);
                while (!InScale(note, tonic, minor)) note -= dir;
            }
            notes.push_back({beat, length, note});
            previous = note;
        }
        bars.push_back(notes);
    }
    return bars;
}

void Finish(Buffer& mix, float room, float feedback, float wet) {
    // Reverb round the loop: three passes, keeping the last, so the tail of the last bar sounds
    // over the first.
    Reverb reverb(kRate, room, feedback);
    // The wet signal needs its own buffer: the mix must stay dry for all passes, or the reverb
    // would be fed its own output.
    Buffer wetSignal(mix.size());
    for (int pass = 0; pass < 3; ++pass)
        for (std::size_t i = 0; i < mix.size(); ++i) wetSignal[i] = reverb.Process(mix[i]);
    for (std::size_t i = 0; i < mix.size(); ++i) mix[i] += wet * wetSignal[i];
    RemoveDc(mix);
    // Gentle saturation on the loudest peaks only: scale to full scale first, then round off.
    Normalize(mix, 1.0f);
    for (float& v : mix) v = SoftClip(1.2f * v);
    // Saturation changes the peak, so the level is set again, to about 1 dB below full scale.
    Normalize(mix, 0.89f);
}

// ---- the two pieces ----

Buffer Victory() {
    const float bpm = 116.0f, beat = 60.0f / bpm;
    const int C = 48, D = 50, E = 52, F = 53, G = 55, A = 57;
    const Chord c{C, false}, g{G - 12, false}, am{A - 12, true}, f{F - 12, false}, em{E - 12, true},
        dm{D - 12, true};
    (void)dm;
    const std::vector<Chord> a = {c, g, am, f, c, g, f, g};
    const std::vector<Chord> b = {am, f, c, g, am, f, g, g};
    const std::vector<Chord> d = {f, g, em, am, f, g, c, g};
    std::vector<Chord> song;
    // The form is A B A D, 32 bars in sections of eight; the loop below finds its section and
    // melody bar from bar / 8 and bar % 8.
    for (const auto* part : {&a, &b, &a, &d}) song.insert(song.end(), part->begin(), part->end());
    const int bars = static_cast<int>(song.size());
    const int length = Samples(bars * 4 * beat, kRate);
    Buffer mix(length, 0.0f);
    // Plucks, snares and hats share this generator in call order, so adding or moving one changes
    // the noise of those after it.
    Rng rng(5150);
    // Positions are computed from the start of the piece, not added up note by note, so rounding
    // to whole samples does not build up.
    auto at = [&](int bar, float beats) { return Samples((bar * 4 + beats) * beat, kRate); };

    // Each entry is a start beat and a length, and the lengths in a pattern add up to the bar's
    // four beats.
    const std::vector<std::vector<std::pair<float, float>>> rhythms = {
        {{0, 1.5f}, {1.5f, 0.5f}, {2, 1}, {3, 1}},
        {{0, 1}, {1, 0.5f}, {1.5f, 0.5f}, {2, 2}},
        {{0, 0.5f}, {0.5f, 0.5f}, {1, 1}, {2, 1.5f}, {3.5f, 0.5f}},
        {{0, 3}, {3, 0.5f}, {3.5f, 0.5f}},
    };
    const auto melodyA = ComposeMelody(a, 11, C, false, 67, 84, rhythms);
    const auto melodyB = ComposeMelody(b, 12, C, false, 64, 81, rhythms);
    const auto melodyD = ComposeMelody(d, 13, C, false, 67, 86, rhythms);

    for (int bar = 0; bar < bars; ++bar) {
        const Chord& ch = song[bar];
        const int section = bar / 8;
        // The first eight bars are thinner: bass on the beats only, kick on the first and third,
        // no snare.
        const bool full = section >= 1;
        // Pad: the chord held for the bar.
        for (int t : ch.Tones()) MixWrapped(mix, Pad(t + 12.0f, 4 * beat, 1800.0f, 0.5f), at(bar, 0));
        // Bass: root on the beats, eighths once the band is in.
        for (int k = 0; k < (full ? 8 : 4); ++k) {
            const float step = full ? 0.5f : 1.0f;
            // In the full band every fourth eighth jumps up an octave: over C the line is 36, 36,
            // 36, 48, twice a bar.
            const int note = ch.root - 12 + ((full && k % 4 == 3) ? 12 : 0);
            MixWrapped(mix,
                       Bass(static_cast<float>(note), step * beat * 0.85f, k % 2 == 0 ? 1.0f : 0.8f, 700.0f),
                       at(bar, k * step));
        }
        // Plucked arpeggio in eighths.
        const int pattern[8] = {0, 1, 2, 1, 0, 2, 1, 2};
        for (int k = 0; k < 8; ++k) {
            // The fifth eighth is raised an octave as the bar's peak: a C chord plays 72, 76, 79,
            // 76, 84, 79, 76, 79.
            const int note = ch.Tones()[pattern[k]] + 24 + (k == 4 ? 12 : 0);
            MixWrapped(mix,
                       Pluck(rng, static_cast<float>(note), 0.5f * beat, k % 2 == 0 ? 0.5f : 0.35f, 3500.0f),
                       at(bar, k * 0.5f));
        }
        // Drums.
        for (int k = 0; k < 4; ++k) {
            if (k % 2 == 0 || full) MixWrapped(mix, Kick(0.9f), at(bar, static_cast<float>(k)));
            if (full && k % 2 == 1) MixWrapped(mix, Snare(rng, 0.55f), at(bar, static_cast<float>(k)));
        }
        for (int k = 0; k < 8; ++k)
            MixWrapped(mix, Hat(rng, k % 2 == 0 ? 0.18f : 0.12f, 0.025f), at(bar, k * 0.5f));
        // A long-ringing hat serves as a crash at the start of each section.
        if (bar % 8 == 0) MixWrapped(mix, Hat(rng, 0.25f, 0.5f), at(bar, 0));
        // Lead: the tune of each section.
        const auto* melody = section == 1 ? &melodyB : (section == 3 ? &melodyD : &melodyA);
        for (const MelodyNote& m : (*melody)[bar % 8])
            MixWrapped(mix,
                       Lead(rng, static_cast<float>(m.note), m.length * beat * 0.95f,
                            section == 0 ? 0.7f : 0.85f, false),
                       at(bar, m.beat));
    }
    Finish(mix, 0.05f, 0.78f, 0.25f);
    return mix;
}

Buffer Defeat() {
    const float bpm = 70.0f, beat = 60.0f / bpm;
    const int A = 45, C = 48, D = 50, E = 52, F = 53, G = 55;
    const Chord am{A, true}, f{F - 12 + 12, false}, c{C, false}, g{G - 12, false}, dm{D, true},
        e{E - 12, false}, em{E - 12, true};
    // The last chord is E major, whose G sharp lies outside the A minor scale and pulls back to
    // the opening A minor when the loop restarts.
    const std::vector<Chord> song = {am, f, c, g, am, f, dm, e, f, g, em, am, dm, am, f, e, am, f, dm, e};
    const int bars = static_cast<int>(song.size());
    const int length = Samples(bars * 4 * beat, kRate);
    Buffer mix(length, 0.0f);
    Rng rng(6060);
    auto at = [&](int bar, float beats) { return Samples((bar * 4 + beats) * beat, kRate); };

    const std::vector<std::vector<std::pair<float, float>>> rhythms = {
        {{0, 2}, {2, 1}, {3, 1}},
        {{0, 3}, {3, 1}},
        {{0, 1.5f}, {1.5f, 0.5f}, {2, 2}},
        {{0, 4}},
    };
    // Twelve chords, for bars 4 to 15. The flute loop below uses the same bounds and reads
    // tune[bar - 4], so change them together.
    const std::vector<Chord> tuneChords(song.begin() + 4, song.begin() + 16);
    const auto tune = ComposeMelody(tuneChords, 21, A, true, 64, 79, rhythms);

    for (int bar = 0; bar < bars; ++bar) {
        const Chord& ch = song[bar];
        for (int t : ch.Tones()) MixWrapped(mix, Pad(t + 12.0f, 4 * beat, 900.0f, 0.55f), at(bar, 0));
        MixWrapped(mix, Bass(static_cast<float>(ch.root - 12), 3.8f * beat, 0.8f, 400.0f), at(bar, 0));
        // Electric piano: a slow broken chord.
        const int pattern[4] = {0, 2, 1, 2};
        for (int k = 0; k < 4; ++k) {
            // The second note is raised an octave for a wide spread: A minor plays 57, 76, 60, 64.
            const int note = ch.Tones()[pattern[k]] + 12 + (k == 1 ? 12 : 0);
            MixWrapped(mix, EPiano(static_cast<float>(note), beat * 0.95f, k == 0 ? 0.55f : 0.4f),
                       at(bar, static_cast<float>(k)));
        }
        if (bar % 2 == 0) MixWrapped(mix, Timpani(static_cast<float>(ch.root - 12), 0.5f), at(bar, 0));
        // The flute sings over the middle bars; the start and the end stay quiet so the loop breathes.
        if (bar >= 4 && bar < 16)
            for (const MelodyNote& m : tune[bar - 4])
                MixWrapped(mix, Lead(rng, static_cast<float>(m.note), m.length * beat * 0.97f, 0.8f, true),
                           at(bar, m.beat));
    }
    Finish(mix, 0.09f, 0.86f, 0.45f);
    return mix;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_music OUTPUT_DIR\n");
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    try {
        std::filesystem::create_directories(dir);
        // Each piece is rendered before its file is written, and the first is written before the
        // second is rendered, so a later failure leaves the victory music in place.
        tools::WriteWav(dir / "Simplicity_Wendrove.wav", kRate, Victory());
        tools::WriteWav(dir / "Unforsaken_Wendrove.wav", kRate, Defeat());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_music: %s\n", e.what());
        return 1;
    }
    return 0;
}
