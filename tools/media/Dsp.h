#pragma once
// Small signal-processing kit for the sound and music generators: a seeded noise source,
// filters, envelopes and helpers that make loops seamless. Everything is deterministic.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace media {

using Buffer = std::vector<float>;
constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;

// A small seeded generator (xorshift64*), so that every build makes the same files.
class Rng {
public:
    explicit Rng(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 0x2545F4914F6CDD1Dull) {}
    std::uint64_t Next() {
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        return state_ * 0x2545F4914F6CDD1Dull;
    }
    // Uniform in [0, 1).
    float Uniform() { return static_cast<float>(Next() >> 40) * (1.0f / 16777216.0f); }
    // Uniform in [-1, 1).
    float Signed() { return Uniform() * 2.0f - 1.0f; }
    // Uniform in [lo, hi).
    float Range(float lo, float hi) { return lo + (hi - lo) * Uniform(); }

private:
    std::uint64_t state_;
};

// RBJ biquad; coefficients may be changed while running.
class Biquad {
public:
    void LowPass(float rate, float freq, float q = 0.7071f) { Set(rate, freq, q, 0); }
    void HighPass(float rate, float freq, float q = 0.7071f) { Set(rate, freq, q, 1); }
    void BandPass(float rate, float freq, float q) { Set(rate, freq, q, 2); }
    float Process(float x) {
        const float y = b0_ * x + b1_ * x1_ + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
        x2_ = x1_;
        x1_ = x;
        y2_ = y1_;
        y1_ = y;
        return y;
    }

private:
    void Set(float rate, float freq, float q, int kind) {
        freq = std::clamp(freq, 1.0f, rate * 0.49f);
        const float w = kTwoPi * freq / rate;
        const float cw = std::cos(w), alpha = std::sin(w) / (2.0f * q);
        const float a0 = 1.0f + alpha;
        float b0, b1, b2;
        if (kind == 0) {
            b0 = (1.0f - cw) / 2.0f;
            b1 = 1.0f - cw;
            b2 = b0;
        } else if (kind == 1) {
            b0 = (1.0f + cw) / 2.0f;
            b1 = -(1.0f + cw);
            b2 = b0;
        } else {
            b0 = alpha;
            b1 = 0.0f;
            b2 = -alpha;
        }
        b0_ = b0 / a0;
        b1_ = b1 / a0;
        b2_ = b2 / a0;
        a1_ = -2.0f * cw / a0;
        a2_ = (1.0f - alpha) / a0;
    }
    float b0_ = 1, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
    float x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

// One-pole low pass smoothing; cutoff in Hz.
class OnePole {
public:
    void Set(float rate, float freq) { k_ = 1.0f - std::exp(-kTwoPi * freq / rate); }
    float Process(float x) { return y_ += k_ * (x - y_); }

private:
    float k_ = 1.0f, y_ = 0.0f;
};

inline int Samples(float seconds, int rate) {
    return static_cast<int>(std::lround(seconds * rate));
}

inline float Peak(const Buffer& b) {
    float p = 0.0f;
    for (float v : b) p = std::max(p, std::fabs(v));
    return p;
}

inline float Rms(const Buffer& b) {
    double s = 0.0;
    for (float v : b) s += static_cast<double>(v) * v;
    return b.empty() ? 0.0f : static_cast<float>(std::sqrt(s / static_cast<double>(b.size())));
}

// Scales the buffer so that its peak is the given level (0..1).
inline void Normalize(Buffer& b, float peak) {
    const float p = Peak(b);
    if (p <= 0.0f) return;
    const float g = peak / p;
    for (float& v : b) v *= g;
}

// Removes a constant offset.
inline void RemoveDc(Buffer& b) {
    if (b.empty()) return;
    double s = 0.0;
    for (float v : b) s += v;
    const float mean = static_cast<float>(s / static_cast<double>(b.size()));
    for (float& v : b) v -= mean;
}

// Short raised-cosine fades at both ends, so that one-shots start and stop without a click.
inline void FadeEnds(Buffer& b, int fadeIn, int fadeOut) {
    const int n = static_cast<int>(b.size());
    fadeIn = std::min(fadeIn, n);
    fadeOut = std::min(fadeOut, n);
    for (int i = 0; i < fadeIn; ++i) b[i] *= 0.5f - 0.5f * std::cos(std::numbers::pi_v<float> * i / fadeIn);
    for (int i = 0; i < fadeOut; ++i)
        b[n - 1 - i] *= 0.5f - 0.5f * std::cos(std::numbers::pi_v<float> * i / fadeOut);
}

// Periodic white noise of the given length: index it modulo its length.
inline Buffer Noise(Rng& rng, int length) {
    Buffer b(length);
    for (float& v : b) v = rng.Signed();
    return b;
}

// Runs a filter over a periodic signal as if it had been playing forever: several passes
// round the loop let the filter's memory settle, and the last pass is kept. The result is
// exactly periodic, so a loop made of it has no seam.
template <class Filter> Buffer FilterLoop(const Buffer& in, Filter filter, int passes = 3) {
    Buffer out(in.size());
    for (int p = 0; p < passes; ++p)
        for (std::size_t i = 0; i < in.size(); ++i) out[i] = filter.Process(in[i]);
    return out;
}

// A slowly varying periodic random signal in [-1, 1]: a sum of sines that each complete a
// whole number of cycles over the loop's length.
inline Buffer PeriodicWobble(Rng& rng, int length, int rate, float maxHz, int partials = 6) {
    Buffer b(length, 0.0f);
    const float seconds = static_cast<float>(length) / rate;
    float total = 0.0f;
    for (int k = 0; k < partials; ++k) {
        const int cycles = 1 + static_cast<int>(rng.Uniform() * std::max(1.0f, maxHz * seconds));
        const float phase = rng.Uniform() * kTwoPi, amp = rng.Range(0.4f, 1.0f);
        total += amp;
        const float w = kTwoPi * cycles / length;
        for (int i = 0; i < length; ++i) b[i] += amp * std::sin(w * i + phase);
    }
    for (float& v : b) v /= total;
    return b;
}

// Adds src into dst starting at offset, wrapping round the end (for loops).
inline void MixWrapped(Buffer& dst, const Buffer& src, int offset, float gain = 1.0f) {
    const int n = static_cast<int>(dst.size());
    for (std::size_t i = 0; i < src.size(); ++i) dst[(offset + static_cast<int>(i)) % n] += gain * src[i];
}

// Adds src into dst starting at offset, cut at the end of dst.
inline void Mix(Buffer& dst, const Buffer& src, int offset, float gain = 1.0f) {
    for (std::size_t i = 0; i < src.size(); ++i) {
        const std::size_t j = static_cast<std::size_t>(offset) + i;
        if (j >= dst.size()) break;
        dst[j] += gain * src[i];
    }
}

// A small Schroeder reverberator (four combs, two all-passes). Processing a loop through
// ProcessLoop wraps its tail round to the start.
class Reverb {
public:
    Reverb(int rate, float roomSeconds, float feedback) {
        const float scale = roomSeconds / 0.035f;
        const int combs[4] = {1116, 1188, 1277, 1356};
        const int alls[2] = {556, 225};
        for (int i = 0; i < 4; ++i)
            comb_[i].assign(std::max(8, static_cast<int>(combs[i] * scale * rate / 44100.0f)), 0.0f);
        for (int i = 0; i < 2; ++i)
            all_[i].assign(std::max(8, static_cast<int>(alls[i] * rate / 44100.0f)), 0.0f);
        feedback_ = feedback;
        damp_.Set(static_cast<float>(rate), 3500.0f);
    }
    float Process(float x) {
        float sum = 0.0f;
        const float in = damp_.Process(x);
        for (int i = 0; i < 4; ++i) {
            auto& d = comb_[i];
            float& slot = d[combPos_[i]];
            const float y = slot;
            slot = in + y * feedback_;
            combPos_[i] = (combPos_[i] + 1) % static_cast<int>(d.size());
            sum += y;
        }
        float y = sum * 0.25f;
        for (int i = 0; i < 2; ++i) {
            auto& d = all_[i];
            float& slot = d[allPos_[i]];
            const float buffered = slot;
            const float out = -y + buffered;
            slot = y + buffered * 0.5f;
            allPos_[i] = (allPos_[i] + 1) % static_cast<int>(d.size());
            y = out;
        }
        return y;
    }

private:
    std::vector<float> comb_[4], all_[2];
    int combPos_[4] = {0, 0, 0, 0}, allPos_[2] = {0, 0};
    float feedback_;
    OnePole damp_;
};

// Adds a reverberated copy (wet gain) to a one-shot; the buffer is lengthened by tail seconds.
inline void AddReverb(Buffer& b, int rate, float room, float feedback, float wet, float tail) {
    b.resize(b.size() + static_cast<std::size_t>(tail * rate), 0.0f);
    Reverb r(rate, room, feedback);
    for (float& v : b) v += wet * r.Process(v);
}

// Soft saturation that keeps small signals linear.
inline float SoftClip(float x) {
    return std::tanh(x);
}

} // namespace media
