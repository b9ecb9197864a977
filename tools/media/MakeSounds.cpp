// Makes the game's sound effects ("Sounds" folder): engine, fire, wind and lock-tone loops,
// explosions, impacts, guns, missile and decoy launches, warnings and the menu click.
// Usage: make_sounds OUTPUT_DIR
// Every sound is synthesised from seeded noise and oscillators, so the files are the same on
// every build. Loops are built periodic (every oscillator completes whole cycles over the loop
// and every filter runs round the loop until it settles), so they repeat without a seam.

#include "common/WavWriter.h"
#include "media/Dsp.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <string>

using namespace media;

namespace {

struct Sound {
    const char* name;
    int rate;
    std::function<Buffer(int rate)> make;
};

// A sine that completes a whole number of cycles in the loop, at about freq Hz.
float LoopFreq(float freq, int length, int rate) {
    const float seconds = static_cast<float>(length) / rate;
    return std::max(1.0f, std::round(freq * seconds)) / seconds;
}

// ---- loops ---------------------------------------------------------------------------------

// Turbofan: a broadband roar, a low rumble and the turbine's whine. Recorded for playback at
// 22,050 Hz at full throttle; at 40 % of that rate the whine drops into a low hum.
Buffer JetLoop(int rate) {
    const int n = Samples(4.0f, rate);
    Rng rng(101);
    const Buffer white = Noise(rng, n);
    Biquad roarFilter;
    roarFilter.LowPass(rate, 1400.0f, 0.6f);
    Buffer roar = FilterLoop(white, roarFilter);
    Biquad hissFilter;
    hissFilter.BandPass(rate, 3800.0f, 0.8f);
    const Buffer hiss = FilterLoop(white, hissFilter);
    Biquad rumbleFilter;
    rumbleFilter.LowPass(rate, 120.0f, 0.9f);
    const Buffer rumble = FilterLoop(Noise(rng, n), rumbleFilter, 4);
    const Buffer wobble = PeriodicWobble(rng, n, rate, 3.0f);
    const Buffer drift = PeriodicWobble(rng, n, rate, 0.8f, 3);

    Buffer out(n);
    const float f1 = LoopFreq(1760.0f, n, rate), f2 = LoopFreq(2655.0f, n, rate),
                f3 = LoopFreq(520.0f, n, rate);
    const float vib = LoopFreq(5.0f, n, rate);
    double p1 = 0, p2 = 0, p3 = 0;
    for (int i = 0; i < n; ++i) {
        // Frequency wobble of the whine: its phase integrates an offset with zero mean over the loop.
        const float wob = 1.0f + 0.002f * std::sin(kTwoPi * vib * i / rate);
        p1 += kTwoPi * f1 * wob / rate;
        p2 += kTwoPi * f2 * wob / rate;
        p3 += kTwoPi * f3 / rate;
        const float whine = 0.10f * std::sin(static_cast<float>(p1)) +
                            0.05f * std::sin(static_cast<float>(p2)) +
                            0.05f * std::sin(static_cast<float>(p3));
        const float body = roar[i] * (1.0f + 0.15f * wobble[i]) * 1.6f;
        out[i] = body + 0.35f * hiss[i] + 2.2f * rumble[i] + whine * (1.0f + 0.2f * drift[i]);
    }
    // Close the phases exactly: the whine's wobble averages out, but rounding leaves a hair of drift.
    RemoveDc(out);
    Normalize(out, 0.7f);
    return out;
}

// Burning: a low roar with random crackles, wrapped round the loop.
Buffer FireLoop(int rate) {
    const int n = Samples(3.0f, rate);
    Rng rng(202);
    Biquad lp;
    lp.LowPass(rate, 450.0f, 0.7f);
    Buffer out = FilterLoop(Noise(rng, n), lp);
    const Buffer wobble = PeriodicWobble(rng, n, rate, 4.0f);
    for (int i = 0; i < n; ++i) out[i] *= 2.5f * (1.0f + 0.45f * wobble[i]);
    const int crackles = 90;
    for (int k = 0; k < crackles; ++k) {
        const int at = static_cast<int>(rng.Uniform() * n);
        const int len = Samples(rng.Range(0.004f, 0.02f), rate);
        Biquad bp;
        bp.BandPass(rate, rng.Range(1500.0f, 5000.0f), 1.2f);
        const float amp = rng.Range(0.1f, 0.6f) * (rng.Uniform() < 0.15f ? 2.0f : 1.0f);
        Buffer c(len);
        for (int i = 0; i < len; ++i) c[i] = bp.Process(rng.Signed()) * amp * std::exp(-6.0f * i / len);
        MixWrapped(out, c, at);
    }
    RemoveDc(out);
    Normalize(out, 0.7f);
    return out;
}

// Air brake: rushing air, band-passed noise whose colour drifts. Recorded at 8,000 Hz and
// played at 4,000 to 8,000 Hz, so it deepens as the airplane slows.
Buffer WindLoop(int rate) {
    const int n = Samples(4.0f, rate);
    Rng rng(303);
    const Buffer white = Noise(rng, n);
    Biquad low, mid, high;
    low.BandPass(rate, 450.0f, 0.9f);
    mid.BandPass(rate, 1100.0f, 1.1f);
    high.HighPass(rate, 2200.0f, 0.7f);
    const Buffer a = FilterLoop(white, low), b = FilterLoop(white, mid), c = FilterLoop(white, high);
    const Buffer wa = PeriodicWobble(rng, n, rate, 1.5f), wb = PeriodicWobble(rng, n, rate, 2.0f);
    Buffer out(n);
    for (int i = 0; i < n; ++i)
        out[i] = a[i] * (1.0f + 0.4f * wa[i]) + 0.8f * b[i] * (1.0f + 0.5f * wb[i]) + 0.15f * c[i];
    RemoveDc(out);
    Normalize(out, 0.7f);
    return out;
}

// The seeker's growl while it hunts for a lock: a buzzing tone below the 1 kHz that a 2,000 Hz
// recording can hold, with a rough flutter.
Buffer BuzzLoop(int rate) {
    const int n = rate; // one second
    Buffer out(n);
    const float f0 = 200.0f; // ten samples a cycle at 2,000 Hz
    for (int i = 0; i < n; ++i) {
        const float t = static_cast<float>(i) / rate;
        float v = 0.0f;
        for (int h = 1; h * f0 < rate * 0.45f; ++h) v += std::sin(kTwoPi * f0 * h * t) / h;
        const float flutter = 0.75f + 0.25f * std::sin(kTwoPi * 25.0f * t);
        out[i] = v * flutter;
    }
    Normalize(out, 0.6f);
    return out;
}

// Incoming missile warning: fast alternating beeps, one second round.
Buffer MissileAlert(int rate) {
    const int n = rate;
    Buffer out(n, 0.0f);
    const int beep = Samples(0.11f, rate), period = n / 4;
    for (int k = 0; k < 4; ++k) {
        const float f = (k % 2 == 0) ? 1400.0f : 1050.0f;
        Buffer b(beep);
        for (int i = 0; i < beep; ++i) {
            const float t = static_cast<float>(i) / rate;
            b[i] = std::sin(kTwoPi * f * t) + 0.3f * std::sin(kTwoPi * 3 * f * t) +
                   0.12f * std::sin(kTwoPi * 5 * f * t);
        }
        FadeEnds(b, Samples(0.004f, rate), Samples(0.006f, rate));
        Mix(out, b, k * period);
    }
    Normalize(out, 0.55f);
    return out;
}

// ---- one-shots -----------------------------------------------------------------------------

Buffer Explosion(int rate, bool dry) {
    Rng rng(dry ? 404 : 405);
    const float seconds = dry ? 1.6f : 3.2f;
    const int n = Samples(seconds, rate);
    Buffer out(n, 0.0f);
    // Body: noise whose brightness falls as the fireball expands.
    Biquad body, crack;
    crack.HighPass(rate, 1500.0f, 0.7f);
    float cutoff = 4500.0f;
    const float fall = std::pow(180.0f / 4500.0f, 1.0f / (0.9f * rate));
    for (int i = 0; i < n; ++i) {
        const float t = static_cast<float>(i) / rate;
        if (i % 32 == 0) body.LowPass(rate, cutoff, 0.8f);
        cutoff = std::max(180.0f, cutoff * fall);
        const float attack = std::min(1.0f, t / 0.004f);
        const float env =
            dry ? std::exp(-t / 0.28f) : 0.75f * std::exp(-t / 0.45f) + 0.25f * std::exp(-t / 1.3f);
        const float noise = rng.Signed();
        out[i] += 2.2f * body.Process(noise) * env * attack;
        // The crack of the blast front.
        out[i] += crack.Process(noise) * std::exp(-t / (dry ? 0.025f : 0.035f)) * attack * 0.9f;
        // Thump: a falling low sine.
        const float f = 38.0f + 45.0f * std::exp(-t / 0.12f);
        out[i] += 0.9f * std::sin(kTwoPi * f * t) * std::exp(-t / (dry ? 0.18f : 0.35f)) * attack;
    }
    // Secondary pops of burning debris in the first second.
    if (!dry) {
        for (int k = 0; k < 7; ++k) {
            const int at = Samples(rng.Range(0.12f, 1.1f), rate);
            const int len = Samples(0.15f, rate);
            Biquad lp;
            lp.LowPass(rate, rng.Range(600.0f, 1800.0f), 0.8f);
            Buffer p(len);
            const float amp = rng.Range(0.15f, 0.4f);
            for (int i = 0; i < len; ++i)
                p[i] = lp.Process(rng.Signed()) * amp * std::exp(-10.0f * i / len) * 3.0f;
            Mix(out, p, at);
        }
        AddReverb(out, rate, 0.06f, 0.8f, 0.35f, 0.6f);
    }
    RemoveDc(out);
    FadeEnds(out, 0, Samples(0.3f, rate));
    Normalize(out, 0.95f);
    return out;
}

// A struck hull panel: inharmonic modes of a metal plate plus a dull thud.
Buffer Impact(int rate, std::uint64_t seed, bool big) {
    Rng rng(seed);
    const float seconds = big ? 0.9f : 0.3f;
    const int n = Samples(seconds, rate);
    Buffer out(n, 0.0f);
    const int modes = big ? 9 : 6;
    const float base = big ? rng.Range(140.0f, 190.0f) : rng.Range(900.0f, 1400.0f);
    const float ratios[9] = {1.0f, 2.32f, 3.71f, 5.12f, 6.93f, 8.44f, 10.7f, 13.1f, 15.9f};
    for (int m = 0; m < modes; ++m) {
        const float f = base * ratios[m] * rng.Range(0.96f, 1.04f);
        if (f > rate * 0.45f) continue;
        const float decay = (big ? 0.35f : 0.06f) / (1.0f + 0.35f * m) * rng.Range(0.7f, 1.3f);
        const float amp = rng.Range(0.4f, 1.0f) / (1.0f + 0.3f * m);
        const float phase = rng.Uniform() * kTwoPi;
        for (int i = 0; i < n; ++i) {
            const float t = static_cast<float>(i) / rate;
            out[i] += amp * std::sin(kTwoPi * f * t + phase) * std::exp(-t / decay);
        }
    }
    Biquad lp;
    lp.LowPass(rate, big ? 900.0f : 3000.0f, 0.8f);
    const float thud = big ? 3.5f : 1.5f;
    for (int i = 0; i < n; ++i) {
        const float t = static_cast<float>(i) / rate;
        out[i] += thud * lp.Process(rng.Signed()) * std::exp(-t / (big ? 0.05f : 0.012f));
        if (big) out[i] += 1.2f * std::sin(kTwoPi * 70.0f * t) * std::exp(-t / 0.08f);
    }
    RemoveDc(out);
    FadeEnds(out, Samples(0.0005f, rate), Samples(big ? 0.1f : 0.03f, rate));
    Normalize(out, big ? 0.9f : 0.75f);
    return out;
}

// Empty weapon: the dry click-clack of a mechanism with nothing to fire.
Buffer GunDry(int rate) {
    Rng rng(606);
    const int n = Samples(0.18f, rate);
    Buffer out(n, 0.0f);
    const float at[2] = {0.0f, 0.07f};
    const float freq[2] = {3200.0f, 2300.0f};
    for (int k = 0; k < 2; ++k) {
        Biquad bp;
        bp.BandPass(rate, freq[k], 3.0f);
        const int start = Samples(at[k], rate), len = Samples(0.03f, rate);
        Buffer c(len);
        for (int i = 0; i < len; ++i) {
            const float t = static_cast<float>(i) / rate;
            c[i] = bp.Process(rng.Signed()) * std::exp(-t / 0.004f) * 4.0f +
                   0.3f * std::sin(kTwoPi * freq[k] * 0.5f * t) * std::exp(-t / 0.008f);
        }
        Mix(out, c, start, k == 0 ? 1.0f : 0.7f);
    }
    FadeEnds(out, Samples(0.0005f, rate), Samples(0.04f, rate));
    Normalize(out, 0.6f);
    return out;
}

// One cannon shot: a sharp report, a body of filtered noise and a low punch.
Buffer Shot(int rate, Rng& rng) {
    const int n = Samples(0.12f, rate);
    Buffer s(n);
    Biquad hp, lp;
    hp.HighPass(rate, 2000.0f, 0.7f);
    lp.LowPass(rate, rng.Range(1200.0f, 1700.0f), 0.9f);
    for (int i = 0; i < n; ++i) {
        const float t = static_cast<float>(i) / rate;
        const float noise = rng.Signed();
        s[i] = 1.1f * hp.Process(noise) * std::exp(-t / 0.006f) +
               2.4f * lp.Process(noise) * std::exp(-t / 0.03f) +
               0.8f * std::sin(kTwoPi * (95.0f + 80.0f * std::exp(-t / 0.01f)) * t) * std::exp(-t / 0.035f);
    }
    return s;
}

Buffer MachineGun(int rate, int shots) {
    Rng rng(700 + static_cast<std::uint64_t>(shots));
    const float interval = 0.055f;
    Buffer out(Samples(interval * shots + 0.2f, rate), 0.0f);
    for (int k = 0; k < shots; ++k) {
        const Buffer s = Shot(rate, rng);
        const float jitter = rng.Range(-0.003f, 0.003f);
        Mix(out, s, Samples(std::max(0.0f, k * interval + jitter), rate), rng.Range(0.85f, 1.0f));
    }
    AddReverb(out, rate, 0.03f, 0.7f, 0.25f, 0.3f);
    RemoveDc(out);
    FadeEnds(out, 0, Samples(0.15f, rate));
    Normalize(out, 0.9f);
    return out;
}

// Missile launch: an ignition bang and a rocket roaring away.
Buffer BlastSmall(int rate) {
    Rng rng(808);
    const int n = Samples(1.8f, rate);
    Buffer out(n, 0.0f);
    Biquad roar, hiss, bang;
    bang.LowPass(rate, 900.0f, 0.8f);
    hiss.HighPass(rate, 3000.0f, 0.7f);
    for (int i = 0; i < n; ++i) {
        const float t = static_cast<float>(i) / rate;
        if (i % 32 == 0) roar.BandPass(rate, 1400.0f * std::exp(-t / 1.5f) + 300.0f, 0.9f);
        const float noise = rng.Signed();
        const float attack = std::min(1.0f, t / 0.03f);
        const float env = attack * (t < 0.35f ? 1.0f : std::exp(-(t - 0.35f) / 0.45f));
        out[i] = 2.5f * roar.Process(noise) * env + 0.3f * hiss.Process(noise) * env +
                 2.0f * bang.Process(noise) * std::exp(-t / 0.06f) +
                 0.7f * std::sin(kTwoPi * (60.0f + 60.0f * std::exp(-t / 0.05f)) * t) * std::exp(-t / 0.1f);
    }
    AddReverb(out, rate, 0.05f, 0.75f, 0.3f, 0.3f);
    RemoveDc(out);
    FadeEnds(out, 0, Samples(0.3f, rate));
    Normalize(out, 0.9f);
    return out;
}

// Flare ejection: a pneumatic thunk, then the flare's fizzing ignition.
Buffer DecoyDrop(int rate) {
    Rng rng(909);
    const int n = Samples(0.9f, rate);
    Buffer out(n, 0.0f);
    Biquad fizz, click;
    fizz.BandPass(rate, 4200.0f, 0.8f);
    click.BandPass(rate, 1800.0f, 2.0f);
    for (int i = 0; i < n; ++i) {
        const float t = static_cast<float>(i) / rate;
        const float noise = rng.Signed();
        out[i] =
            1.0f * std::sin(kTwoPi * (110.0f + 90.0f * std::exp(-t / 0.01f)) * t) * std::exp(-t / 0.04f) +
            3.0f * click.Process(noise) * std::exp(-t / 0.006f);
        if (t > 0.06f) {
            const float u = t - 0.06f;
            const float env = std::min(1.0f, u / 0.02f) * std::exp(-u / 0.3f);
            out[i] += 1.2f * fizz.Process(noise) * env * (0.7f + 0.3f * rng.Uniform());
        }
    }
    RemoveDc(out);
    FadeEnds(out, Samples(0.0005f, rate), Samples(0.1f, rate));
    Normalize(out, 0.8f);
    return out;
}

// Fire extinguisher: a burst of pressurised gas.
Buffer Extinguisher(int rate) {
    Rng rng(1001);
    const int n = Samples(1.6f, rate);
    Buffer out(n, 0.0f);
    Biquad hp, lp;
    hp.HighPass(rate, 1800.0f, 0.7f);
    lp.LowPass(rate, 8000.0f, 0.7f);
    const Buffer flutter = PeriodicWobble(rng, n, rate, 12.0f, 5);
    for (int i = 0; i < n; ++i) {
        const float t = static_cast<float>(i) / rate;
        const float env = std::min(1.0f, t / 0.03f) * (t < 1.1f ? 1.0f : std::exp(-(t - 1.1f) / 0.12f));
        out[i] = lp.Process(hp.Process(rng.Signed())) * env * (1.0f + 0.15f * flutter[i]);
        // Valve pop at the start.
        out[i] += 0.6f * std::sin(kTwoPi * 240.0f * t) * std::exp(-t / 0.015f);
    }
    RemoveDc(out);
    FadeEnds(out, 0, Samples(0.05f, rate));
    Normalize(out, 0.7f);
    return out;
}

// Missile seeker locked: a steady high tone.
Buffer MissileLock(int rate) {
    const int n = Samples(0.6f, rate);
    Buffer out(n);
    for (int i = 0; i < n; ++i) {
        const float t = static_cast<float>(i) / rate;
        const float f = 1650.0f;
        out[i] = std::sin(kTwoPi * f * t) + 0.25f * std::sin(kTwoPi * 2 * f * t) +
                 0.1f * std::sin(kTwoPi * 3 * f * t);
    }
    FadeEnds(out, Samples(0.005f, rate), Samples(0.04f, rate));
    Normalize(out, 0.55f);
    return out;
}

// Menu selection: a short bright tick.
Buffer MenuClick(int rate) {
    Rng rng(1111);
    const int n = Samples(0.06f, rate);
    Buffer out(n);
    Biquad bp;
    bp.BandPass(rate, 5000.0f, 1.5f);
    for (int i = 0; i < n; ++i) {
        const float t = static_cast<float>(i) / rate;
        out[i] = 0.8f * std::sin(kTwoPi * 2200.0f * t) * std::exp(-t / 0.012f) +
                 2.0f * bp.Process(rng.Signed()) * std::exp(-t / 0.002f);
    }
    FadeEnds(out, Samples(0.0003f, rate), Samples(0.01f, rate));
    Normalize(out, 0.5f);
    return out;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_sounds OUTPUT_DIR\n");
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    const Sound sounds[] = {
        {"Jet_Loop", 22050, JetLoop},
        {"Fire_Loop", 22050, FireLoop},
        {"Wind_Loop", 8000, WindLoop},
        {"Buzz_Loop", 2000, BuzzLoop},
        {"Missile_Alert", 22050, MissileAlert},
        {"Explosion", 22050, [](int r) { return Explosion(r, false); }},
        {"Explosion_Dry", 22050, [](int r) { return Explosion(r, true); }},
        {"BigImpact_0", 22050, [](int r) { return Impact(r, 1200, true); }},
        {"BigImpact_1", 22050, [](int r) { return Impact(r, 1201, true); }},
        {"SmallImpact_0", 22050, [](int r) { return Impact(r, 1300, false); }},
        {"SmallImpact_1", 22050, [](int r) { return Impact(r, 1301, false); }},
        {"SmallImpact_2", 22050, [](int r) { return Impact(r, 1302, false); }},
        {"Gun_Dry", 22050, GunDry},
        {"MGun_Short", 22050, [](int r) { return MachineGun(r, 6); }},
        {"MGun_Long", 22050, [](int r) { return MachineGun(r, 16); }},
        {"Blast_Small", 22050, BlastSmall},
        {"Missile_Lock", 22050, MissileLock},
        {"Decoy_Drop", 22050, DecoyDrop},
        {"Extinguisher", 22050, Extinguisher},
        {"Menu_Click", 22050, MenuClick},
    };
    try {
        std::filesystem::create_directories(dir);
        for (const Sound& s : sounds)
            tools::WriteWav(dir / (std::string(s.name) + ".wav"), s.rate, s.make(s.rate));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_sounds: %s\n", e.what());
        return 1;
    }
    return 0;
}
