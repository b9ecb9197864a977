#include "DesertTerrain.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace desert {
namespace {

constexpr float kPi = 3.14159265358979f;
constexpr int N = kGridSize;

// --- periodic noise: every lattice wraps at the grid's size, so every feature tiles ---

uint32_t Hash(uint32_t x, uint32_t y, uint32_t seed) {
    uint32_t h = x * 0x8DA6B343u ^ y * 0xD8163841u ^ seed * 0xCB1AB31Fu;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}

float Fade(float t) {
    return t * t * t * (t * (t * 6 - 15) + 10);
}

// Gradient noise in about -1..1 with `cells` lattice cells over the grid's side.
float Noise(float x, float y, int cells, uint32_t seed) {
    float u = x * float(cells) / N, v = y * float(cells) / N;
    float fu = std::floor(u), fv = std::floor(v);
    int iu = int(fu), iv = int(fv);
    float du = u - fu, dv = v - fv;
    auto grad = [&](int i, int j, float px, float py) {
        uint32_t h =
            Hash(uint32_t(((i % cells) + cells) % cells), uint32_t(((j % cells) + cells) % cells), seed);
        float a = float(h & 0xFFFF) * (2 * kPi / 65536.0f);
        return std::cos(a) * px + std::sin(a) * py;
    };
    float n00 = grad(iu, iv, du, dv), n10 = grad(iu + 1, iv, du - 1, dv);
    float n01 = grad(iu, iv + 1, du, dv - 1), n11 = grad(iu + 1, iv + 1, du - 1, dv - 1);
    float su = Fade(du), sv = Fade(dv);
    float a = n00 + (n10 - n00) * su, b = n01 + (n11 - n01) * su;
    return (a + (b - a) * sv) * 1.41f;
}

float Fbm(float x, float y, int cells, int octaves, uint32_t seed, float gain = 0.5f) {
    float sum = 0, amp = 1, norm = 0;
    for (int i = 0; i < octaves; ++i) {
        sum += Noise(x, y, cells << i, seed + uint32_t(i) * 101u) * amp;
        norm += amp;
        amp *= gain;
    }
    return sum / norm;
}

// Ridged multifractal in 0..1: sharp crests where the noise crosses zero.
float Ridged(float x, float y, int cells, int octaves, uint32_t seed) {
    float sum = 0, amp = 1, norm = 0, weight = 1;
    for (int i = 0; i < octaves; ++i) {
        float n = 1 - std::fabs(Noise(x, y, cells << i, seed + uint32_t(i) * 131u));
        n *= n;
        n *= weight;
        weight = std::clamp(n * 1.6f, 0.0f, 1.0f);
        sum += n * amp;
        norm += amp;
        amp *= 0.5f;
    }
    return sum / norm;
}

float Smoothstep(float e0, float e1, float x) {
    float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

// The shortest offset on the torus.
float Wrap(float d) {
    return d - N * std::round(d / N);
}

struct TPoint {
    float x, y;
};

float SegmentDistance(TPoint p, TPoint a, TPoint b) {
    float px = Wrap(p.x - a.x), py = Wrap(p.y - a.y);
    float bx = b.x - a.x, by = b.y - a.y;
    float t = std::clamp((px * bx + py * by) / (bx * bx + by * by), 0.0f, 1.0f);
    float dx = px - bx * t, dy = py - by * t;
    return std::sqrt(dx * dx + dy * dy);
}

// A mountain range: its spine, its half width (samples) and its highest relief (height units).
struct TRange {
    std::vector<TPoint> spine;
    float halfWidth, peak;
};

// Three ranges clear of the central plains; two of them cross the grid's edges.
const TRange kRanges[] = {
    {{{40, 100}, {190, 160}, {320, 190}, {400, 280}}, 105, 8000},
    {{{720, 800}, {830, 840}, {950, 900}, {1090, 1010}}, 115, 8400},
    {{{170, 640}, {150, 770}, {210, 900}, {180, 1080}}, 90, 7000},
};

float Lerp(float a, float b, float t) {
    return a + (b - a) * t;
}

} // namespace

TDesert MakeDesert() {
    TDesert d;
    const size_t count = size_t(N) * N;
    d.River.assign(count, 0);
    d.Canyon.assign(count, 0);
    d.Dunes.assign(count, 0);
    d.Mountain.assign(count, 0);
    d.Mesa.assign(count, 0);
    const TPoint centre{N / 2.0f, N / 2.0f};

    for (int y = 0; y < N; ++y) {
        for (int x = 0; x < N; ++x) {
            const float fx = float(x), fy = float(y);
            const size_t i = size_t(y) * N + size_t(x);
            // Warped coordinates bend every outline into something less regular.
            float wx = fx + 38 * Fbm(fx, fy, 4, 3, 11), wy = fy + 38 * Fbm(fx, fy, 4, 3, 12);
            float cdx = Wrap(fx - centre.x), cdy = Wrap(fy - centre.y);
            float fromCentre = std::sqrt(cdx * cdx + cdy * cdy);
            float open = Smoothstep(90, 190, fromCentre); // 0 on the central plains

            // Plains: broad swells and gentle rolls.
            float plains = 720 + 260 * Fbm(wx, wy, 4, 4, 21) + 45 * Fbm(fx, fy, 32, 3, 22);

            // Mountain ranges: ridged crests over a mask that falls off away from the spine.
            float mountainMask = 0;
            for (const TRange& r : kRanges) {
                float dist = 1e9f;
                for (size_t k = 0; k + 1 < r.spine.size(); ++k)
                    dist = std::min(dist, SegmentDistance({wx, wy}, r.spine[k], r.spine[k + 1]));
                float width = r.halfWidth * (1 + 0.4f * Fbm(fx, fy, 8, 2, 31));
                float m = 1 - Smoothstep(0, width, dist);
                mountainMask = std::max(mountainMask, m * (r.peak / 8400.0f));
            }
            // Ridges and spurs of several sizes; the valleys between them reach far down.
            float crest = Ridged(wx * 0.8f + fx * 0.2f, wy * 0.8f + fy * 0.2f, 8, 6, 41);
            float envelope = mountainMask * mountainMask * (3 - 2 * mountainMask);
            float mountain = envelope * (0.12f + 0.88f * crest * crest) * 8300 * (0.75f + 0.25f * envelope) +
                             envelope * 350 * Fbm(fx, fy, 64, 3, 42);

            // Mesa country: plateaus in two tiers with steep walls. The threshold moves, not the
            // height, so cliffs stay cliffs where the country fades out.
            float country = Fbm(fx, fy, 2, 2, 51);
            float m = Fbm(wx * 1.0f, wy * 1.0f, 8, 4, 52) + 0.45f * (country - 0.1f) - 0.8f * (1 - open) -
                      1.2f * mountainMask;
            // A steep wall over a talus apron at each tier.
            float tier1 = Smoothstep(0.125f, 0.15f, m), tier2 = Smoothstep(0.31f, 0.335f, m);
            float apron = Smoothstep(0.07f, 0.125f, m);
            float mesa = tier1 * (1000 + 250 * Fbm(fx, fy, 16, 2, 53)) + apron * 180 + tier2 * 850;

            // Dry rivers follow the zero lines of a warped noise; where they cross plateaus they
            // cut canyons with steep walls down to the plain.
            float c = std::fabs(Fbm(wx + 300, wy + 100, 4, 4, 61));
            float riverLand = Smoothstep(-0.15f, 0.15f, Fbm(fx, fy, 2, 2, 62));
            float river = (1 - Smoothstep(0.0f, 0.045f, c)) * riverLand;
            // A denser network of narrow gorges winds through the mesa country.
            float gorgeLine = std::fabs(Fbm(wx + 170, wy + 530, 6, 3, 63));
            float gorge = (1 - Smoothstep(0.0f, 0.03f, gorgeLine)) * Smoothstep(0.0f, 0.25f, country);
            river = std::max(river, gorge * 0.8f);
            float canyon = Smoothstep(0.2f, 0.6f, river) * Smoothstep(0.0f, 150.0f, mesa + mountain);

            // Dune fields: a long train of asymmetric crests (gentle windward, steep lee)
            // across the wind, and a shorter oblique train that breaks them up.
            float dunesLand = Smoothstep(-0.1f, 0.2f, Fbm(fx, fy, 2, 3, 71) - 0.3f * country) * (1 - tier1) *
                              (1 - Smoothstep(0.05f, 0.3f, mountainMask)) * Smoothstep(70, 170, fromCentre) *
                              (1 - river);
            float phase =
                (fx * 148 + fy * 52) / N + 2.6f * Fbm(fx, fy, 16, 3, 72) + 0.8f * Fbm(fx, fy, 64, 2, 75);
            float t = phase - std::floor(phase);
            float crestShape = t < 0.72f ? Smoothstep(0, 0.72f, t) : Smoothstep(1, 0.72f, t);
            float phase2 = (fx * 46 - fy * 118) / N + 1.2f * Fbm(fx, fy, 16, 2, 73);
            float t2 = phase2 - std::floor(phase2);
            float crestShape2 = t2 < 0.7f ? Smoothstep(0, 0.7f, t2) : Smoothstep(1, 0.7f, t2);
            // Crests rise, fade and break along their length.
            float duneHeight = std::max(0.0f, 150 + 150 * Fbm(fx, fy, 16, 3, 74));
            float dunes = dunesLand * (duneHeight * crestShape + 0.45f * duneHeight * crestShape2);

            float h = plains + dunes + mesa + mountain;
            h -= river * 70;
            h = Lerp(h, plains - 120, canyon * (1 - 0.45f * Smoothstep(0.2f, 0.4f, mountainMask)));

            d.Heights.Samples[i] = int16_t(std::clamp(std::lround(h), -32768L, 32767L));
            d.River[i] = river;
            d.Canyon[i] = canyon;
            d.Dunes[i] = dunesLand;
            d.Mountain[i] = mountainMask;
            d.Mesa[i] = tier1;
        }
    }
    return d;
}

namespace {

// Bilinear sample of a per-sample field at grid coordinates, wrapping.
template <typename Get> float Bilinear(float x, float y, Get get) {
    float fx = std::floor(x), fy = std::floor(y);
    int ix = int(fx), iy = int(fy);
    float tx = x - fx, ty = y - fy;
    auto at = [&](int cx, int cy) { return get(((cx % N) + N) % N, ((cy % N) + N) % N); };
    return Lerp(Lerp(at(ix, iy), at(ix + 1, iy), tx), Lerp(at(ix, iy + 1), at(ix + 1, iy + 1), tx), ty);
}

struct TRgb {
    float r, g, b;
};
TRgb Mix(TRgb a, TRgb b, float t) {
    return {Lerp(a.r, b.r, t), Lerp(a.g, b.g, t), Lerp(a.b, b.b, t)};
}
TRgb Scale(TRgb a, float k) {
    return {a.r * k, a.g * k, a.b * k};
}

void Put(TImage& image, int x, int y, TRgb c) {
    uint8_t* p = image.Pixel(x, y);
    p[0] = uint8_t(std::clamp(c.r, 0.0f, 255.0f));
    p[1] = uint8_t(std::clamp(c.g, 0.0f, 255.0f));
    p[2] = uint8_t(std::clamp(c.b, 0.0f, 255.0f));
    p[3] = 255;
}

// Surface normal's slope and the light on it, from the grid around (x, y).
struct TShade {
    float slope; // world rise per world run
    float light; // about 1 on flat ground
};

TShade ShadeAt(const THeightGrid& g, float x, float y) {
    auto h = [&](int cx, int cy) { return float(g.At(((cx % N) + N) % N, ((cy % N) + N) % N)); };
    auto hb = [&](float px, float py) { return Bilinear(px, py, h); };
    float dx = (hb(x + 0.5f, y) - hb(x - 0.5f, y)) * kWorldPerHeightUnit / kWorldPerSample;
    float dy = (hb(x, y + 0.5f) - hb(x, y - 0.5f)) * kWorldPerHeightUnit / kWorldPerSample;
    // Sun from the low-x, low-y side, 40 degrees up.
    const float lx = -0.54f, ly = -0.54f, lz = 0.64f;
    float len = std::sqrt(dx * dx + dy * dy + 1);
    float ndotl = (-dx * lx - dy * ly + lz) / len;
    return {std::sqrt(dx * dx + dy * dy), std::max(0.0f, ndotl) / lz};
}

} // namespace

TImage MakeTexture(const TDesert& d, int pps) {
    const int size = N * pps;
    TImage image(size, size);
    const THeightGrid& g = d.Heights;
    auto field = [](const std::vector<float>& f) {
        return [&f](int x, int y) { return f[size_t(y) * N + size_t(x)]; };
    };
    auto heightAt = [&g](int x, int y) { return float(g.At(x, y)); };

    const TRgb sandLight{228, 196, 148}, sandWarm{214, 164, 108}, sandPale{236, 214, 172};
    const TRgb gravel{168, 136, 100}, gravelDark{132, 104, 78};
    const TRgb rockLight{178, 116, 76}, rockDark{118, 72, 50}, rockGrey{128, 112, 100};
    const TRgb silt{226, 214, 188}, scrub{112, 106, 72}, caprock{142, 104, 74};

    for (int py = 0; py < size; ++py) {
        for (int px = 0; px < size; ++px) {
            float x = (px + 0.5f) / float(pps) - 0.5f, y = (py + 0.5f) / float(pps) - 0.5f;
            float h = Bilinear(x, y, heightAt);
            float river = Bilinear(x, y, field(d.River));
            float canyon = Bilinear(x, y, field(d.Canyon));
            float dunes = Bilinear(x, y, field(d.Dunes));
            float mountain = Bilinear(x, y, field(d.Mountain));
            float mesa = Bilinear(x, y, field(d.Mesa));
            TShade s = ShadeAt(g, x, y);

            // Sand and gravel plains, mottled at several scales.
            float mottle = Fbm(x, y, 16, 4, 81);
            TRgb c = Mix(sandLight, sandWarm, Smoothstep(-0.4f, 0.5f, Fbm(x, y, 4, 3, 82)));
            float pavement = Smoothstep(0.0f, 0.35f, Fbm(x, y, 8, 4, 83)) * (1 - dunes);
            c = Mix(c, Mix(gravel, gravelDark, Smoothstep(-0.3f, 0.6f, mottle)), pavement * 0.45f);
            c = Mix(c, sandPale, dunes * 0.45f);

            // Dry riverbeds: pale silt, with a soft tint of sparse scrub along the banks (a
            // texel is 50 world units: single dark texels would read as squares up close).
            c = Mix(c, silt, Smoothstep(0.2f, 0.7f, river) * 0.9f);
            float bank = river * (1 - river) * 4;
            c = Mix(c, scrub, bank * 0.3f * Smoothstep(0.0f, 0.5f, Noise(x, y, 256, 91)));

            // Rock where the ground is steep: banded strata on mesa walls and canyons,
            // greyer rock high in the mountains, dark caprock on plateau tops.
            float strata = 0.5f + 0.5f * std::sin(h * 0.011f + 2.5f * Fbm(x, y, 8, 2, 84));
            TRgb rock = Mix(rockDark, rockLight, strata);
            // Mountains are mostly weathered grey-brown; the bands belong to the mesas.
            rock = Mix(rock, Mix(rockGrey, rockLight, 0.5f + 0.5f * Fbm(x, y, 32, 2, 87)),
                       std::min(1.0f, mountain * 2.5f) * 0.8f);
            float rocky = Smoothstep(0.22f, 0.55f, s.slope);
            rocky = std::max(rocky, std::min(1.0f, mountain * 1.6f) * Smoothstep(0.08f, 0.3f, s.slope));
            rocky = std::max(rocky, canyon * 0.6f);
            c = Mix(c, caprock, mesa * (1 - rocky) * (0.45f + 0.35f * Smoothstep(-0.3f, 0.4f, mottle)));
            c = Mix(c, rock, rocky);

            // Fine grain and the sun's shading, kept mild: the renderer lights the terrain too.
            float grain = 1 + 0.05f * Noise(x, y, 512, 85) +
                          0.03f * (float(Hash(uint32_t(px), uint32_t(py), 86) & 0xFF) / 255.0f - 0.5f);
            float light = 0.62f + 0.38f * std::min(s.light, 1.35f);
            Put(image, px, py, Scale(c, grain * light));
        }
    }
    return image;
}

TImage MakeRelief(const THeightGrid& g) {
    TImage image(N, N);
    const TRgb stops[] = {{196, 170, 120}, {176, 132, 86}, {150, 104, 72}, {128, 100, 86}, {236, 232, 228}};
    const float levels[] = {400, 1400, 3000, 5500, 8500};
    for (int y = 0; y < N; ++y) {
        for (int x = 0; x < N; ++x) {
            float h = g.At(x, y);
            TRgb c = stops[0];
            for (int k = 0; k + 1 < 5; ++k)
                if (h > levels[k])
                    c = Mix(stops[k], stops[k + 1],
                            std::min(1.0f, (h - levels[k]) / (levels[k + 1] - levels[k])));
            // Hill shading exaggerated three times, so plains show their relief too.
            auto hh = [&](int cx, int cy) { return float(g.At(((cx % N) + N) % N, ((cy % N) + N) % N)); };
            float dx = (hh(x + 1, y) - hh(x - 1, y)) * 0.5f * kWorldPerHeightUnit / kWorldPerSample * 3;
            float dy = (hh(x, y + 1) - hh(x, y - 1)) * 0.5f * kWorldPerHeightUnit / kWorldPerSample * 3;
            float len = std::sqrt(dx * dx + dy * dy + 1);
            float light = std::max(0.0f, (0.54f * dx + 0.54f * dy + 0.64f) / len) / 0.64f;
            Put(image, x, y, Scale(c, 0.35f + 0.65f * std::min(light, 1.4f)));
        }
    }
    return image;
}

TImage MakeView(const THeightGrid& g, const TImage& texture, float camX, float camY, float eye, float yawDeg,
                int width, int height) {
    TImage image(width, height);
    const int pps = texture.Width / N;
    auto hAt = [&](float x, float y) {
        return Bilinear(x, y, [&g](int cx, int cy) { return float(g.At(cx, cy)); });
    };
    // Heights in samples: one sample is 100 world units, a height unit 50/128 of one.
    const float unit = kWorldPerHeightUnit / kWorldPerSample;
    const float camZ = (hAt(camX, camY) + eye) * unit;
    const float yaw = yawDeg * kPi / 180, fov = 70 * kPi / 180;
    const float focal = (width / 2.0f) / std::tan(fov / 2), horizon = height * 0.42f;
    const TRgb skyTop{96, 140, 200}, skyLow{214, 222, 230}, haze{206, 214, 222};
    for (int col = 0; col < width; ++col) {
        float a = yaw + std::atan((col - width / 2.0f) / focal);
        float cosa = std::cos(a), sina = std::sin(a);
        // Perspective correction: distances along the view axis.
        float axis = std::cos(a - yaw);
        int lowest = height; // rows below this are drawn
        float dist = 0.5f, step = 0.05f;
        while (dist < 700 && lowest > 0) {
            float x = camX + cosa * dist, y = camY + sina * dist;
            float z = hAt(x, y) * unit;
            int row = int(horizon - (z - camZ) / (dist * axis) * focal);
            if (row < lowest) {
                int tx = int(std::floor(x * pps)) % texture.Width,
                    ty = int(std::floor(y * pps)) % texture.Height;
                if (tx < 0) tx += texture.Width;
                if (ty < 0) ty += texture.Height;
                const uint8_t* p = texture.Pixel(tx, ty);
                float fog = 1 - std::exp(-dist / 420);
                TRgb c = Mix(TRgb{float(p[0]), float(p[1]), float(p[2])}, haze, fog);
                for (int r = std::max(row, 0); r < lowest; ++r) Put(image, col, r, c);
                lowest = std::max(row, 0);
            }
            dist += step;
            step *= 1.006f;
        }
        for (int r = 0; r < lowest; ++r)
            Put(image, col, r, Mix(skyTop, skyLow, std::min(1.0f, float(r) / horizon)));
    }
    return image;
}

TImage Shrink(const TImage& image, int factor) {
    TImage out(image.Width / factor, image.Height / factor);
    for (int y = 0; y < out.Height; ++y) {
        for (int x = 0; x < out.Width; ++x) {
            int sum[3] = {0, 0, 0};
            for (int j = 0; j < factor; ++j)
                for (int i = 0; i < factor; ++i) {
                    const uint8_t* p = image.Pixel(x * factor + i, y * factor + j);
                    for (int k = 0; k < 3; ++k) sum[k] += p[k];
                }
            uint8_t* q = out.Pixel(x, y);
            for (int k = 0; k < 3; ++k) q[k] = uint8_t(sum[k] / (factor * factor));
            q[3] = 255;
        }
    }
    return out;
}

} // namespace desert
