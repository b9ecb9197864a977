/*
 * Paints sprite pictures in memory and turns particles into camera-facing sprites or polygons. A
 * sprite manager paints its picture on first request and keeps it until InvalidateSprites; a
 * revision number tells users of the picture that its pixels changed. A manager that shares
 * sprites passes both requests along the FShareSprites chain to the manager at its end, while
 * still using its own colours, sizes and sprite layout. FSharers holds the links in the other
 * direction, so that either side can be destroyed first.
 */
#include "engine/particles/ParticleSprites.h"

#include "engine/base/RandomGenerator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr float Pi = std::numbers::pi_v<float>;

template <class T> void RemoveValue(std::vector<T*>& list, T* value) {
    list.erase(std::remove(list.begin(), list.end(), value), list.end());
}

// The quarter (or whole) of the picture a particle draws: s0, t0, s1, t1 in 0..1.
void SpriteRect(TSpritesPerTexture per, int id, float r[4]) {
    if (per == sptOne) {
        r[0] = r[1] = 0, r[2] = r[3] = 1;
        return;
    }
    // The low two bits of the ID pick the quarter: ID 6 gives q = 2, so s runs 0..0.5 and t runs
    // 0.5..1.
    int q = id & 3;
    r[0] = (q & 1) * 0.5f, r[1] = (q >> 1) * 0.5f;
    r[2] = r[0] + 0.5f, r[3] = r[1] + 0.5f;
}

// Value noise on a lattice of cells x cells random values, smoothly interpolated and
// wrapped, sampled at u, v in 0..1.
class TValueNoise {
public:
    TValueNoise(int cells, TRandomGenerator& random)
        : FCells(cells), FValues(static_cast<size_t>(cells * cells)) {
        for (float& v : FValues) v = static_cast<float>(random.Random());
    }
    float Sample(float u, float v) const {
        float x = u * FCells, y = v * FCells;
        int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
        float fx = x - x0, fy = y - y0;
        // Smoothstep weights have zero slope at 0 and 1, so the lattice lines don't show as
        // creases.
        fx = fx * fx * (3 - 2 * fx);
        fy = fy * fy * (3 - 2 * fy);
        float a = At(x0, y0), b = At(x0 + 1, y0), c = At(x0, y0 + 1), d = At(x0 + 1, y0 + 1);
        return (a + (b - a) * fx) * (1 - fy) + (c + (d - c) * fx) * fy;
    }

private:
    float At(int x, int y) const {
        // The second modulo handles negative indices, since % keeps the sign: with 3 cells, -1
        // becomes 2. Index 3 becomes 0, which makes the noise wrap.
        x = ((x % FCells) + FCells) % FCells;
        y = ((y % FCells) + FCells) % FCells;
        return FValues[static_cast<size_t>(y * FCells + x)];
    }
    int FCells;
    std::vector<float> FValues;
};

// One puff of side pixels at (x0, y0) of image.
void DrawPuff(TImage& image, int x0, int y0, int side, uint32_t seed, float smoothness, float brightness,
              float gamma) {
    TRandomGenerator random(seed);
    std::vector<TValueNoise> octaves;
    std::vector<float> weights;
    float total = 0;
    // Five octaves of 3, 6, 12, 24 and 48 cells draw from one generator in turn, so their order is
    // part of what a seed produces. With smoothness 1 the weights are 1, 0.5, 0.25, 0.125 and
    // 0.0625; a larger value mutes fine detail. The floor of 0.05 keeps finer octaves from
    // outweighing coarser ones.
    for (int k = 0; k < 5; ++k) {
        octaves.emplace_back(3 << k, random);
        float w = std::pow(0.5f, k * std::max(smoothness, 0.05f));
        weights.push_back(w);
        total += w;
    }
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            float u = (x + 0.5f) / side, v = (y + 0.5f) / side;
            float n = 0;
            for (size_t k = 0; k < octaves.size(); ++k) n += octaves[k].Sample(u, v) * weights[k];
            // Dividing by the weight sum brings n back to 0..1, which the constants below count
            // on.
            n /= total;
            // Ragged edges: the noise moves the puff's boundary in and out.
            float dx = u * 2 - 1, dy = v * 2 - 1;
            // The noise shifts the distance by at most 0.225 either way. At distance 0.9 with n =
            // 0.3, r is 0.81, so the puff bulges outwards there.
            float r = std::sqrt(dx * dx + dy * dy) + (n - 0.5f) * 0.45f;
            float shape = std::clamp(1 - r, 0.0f, 1.0f);
            shape = shape * shape * (3 - 2 * shape);
            float i = std::clamp(shape * (0.55f + 0.9f * n) * brightness, 0.0f, 1.0f);
            // Gamma above 1 lifts the middle tones: 0.5 becomes about 0.56 at 1.2. Zero or less
            // skips the step, which also avoids dividing by zero.
            if (gamma > 0) i = std::pow(i, 1 / gamma);
            uint8_t* p = image.Pixel(x0 + x, y0 + y);
            // The shape lives in alpha alone; the colour stays white, even where the pixel is
            // fully transparent.
            p[0] = p[1] = p[2] = 255;
            p[3] = static_cast<uint8_t>(std::lround(i * 255));
        }
}

// A soft white disc of side pixels at (x0, y0).
void DrawDisc(TImage& image, int x0, int y0, int side) {
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            // Sampling at pixel centres keeps the disc symmetric. Corners lie farther than 1 from
            // the centre and clamp to alpha 0.
            float dx = (x + 0.5f) / side * 2 - 1, dy = (y + 0.5f) / side * 2 - 1;
            float i = std::clamp(1 - std::sqrt(dx * dx + dy * dy), 0.0f, 1.0f);
            uint8_t* p = image.Pixel(x0 + x, y0 + y);
            p[0] = p[1] = p[2] = 255;
            p[3] = static_cast<uint8_t>(std::lround(i * i * (3 - 2 * i) * 255));
        }
}

} // namespace

// --- sprites ---

TGLBaseSpritePFXManager::TGLBaseSpritePFXManager() {
    BlendingMode = TBlendingMode::bmAdditive;
}

TGLBaseSpritePFXManager::~TGLBaseSpritePFXManager() {
    // Leaves the source's FSharers list, which would otherwise keep a dangling pointer. The loop
    // then unlinks the managers borrowing from this one, and they fall back to pictures of their
    // own.
    SetShareSprites(nullptr);
    for (TGLBaseSpritePFXManager* m : FSharers) m->FShareSprites = nullptr;
}

void TGLBaseSpritePFXManager::SetShareSprites(TGLBaseSpritePFXManager* other) {
    // Sharing with itself means not sharing; without this the cycle check would fail on its first
    // step.
    if (other == this) other = nullptr;
    // A chain that leads back here would never find a picture.
    for (TGLBaseSpritePFXManager* m = other; m; m = m->FShareSprites)
        Assert(m != this, "ShareSprites would form a cycle");
    // The old source has to forget this manager before the link is overwritten, as FShareSprites
    // is the only way back to it.
    if (FShareSprites) RemoveValue(FShareSprites->FSharers, this);
    FShareSprites = other;
    if (other) other->FSharers.push_back(this);
}

void TGLBaseSpritePFXManager::InvalidateSprites() {
    // Only marks the picture; painting waits for the next SpriteImage call, so several changes in
    // a row cost one repaint.
    FImageValid = false;
}

// The returned address stays the same across repaints, so a caller can't detect new pixels by
// comparing pointers and needs SpriteRevision.
const TImage* TGLBaseSpritePFXManager::SpriteImage() const {
    if (FShareSprites) return FShareSprites->SpriteImage();
    if (!FImageValid) {
        FImage = TImage();
        PrepareImage(FImage);
        FImageValid = true;
        ++FRevision;
    }
    return &FImage;
}

unsigned TGLBaseSpritePFXManager::SpriteRevision() const {
    if (FShareSprites) return FShareSprites->SpriteRevision();
    // Paints a pending picture first, so that the number returned already counts that change.
    SpriteImage();
    return FRevision;
}

void TGLBaseSpritePFXManager::BuildParticle(const TGLParticle& p, TParticleBuilder& builder) const {
    // New particles are dated by the cadencer's time, which can be ahead of this manager's last
    // progression; the clamp treats them as age 0.
    TPFXLifeSample life = ComputeLifeColors(std::max(0.0, CurrentTime() - p.CreationTime));
    if (life.Inner.w <= 0) return;
    float size = ParticleSize * life.SizeScale * p.EffectScale;
    float rect[4];
    SpriteRect(SpritesPerTexture, p.ID, rect);
    // A fixed turn per particle so that neighbours differ, and the common Rotation.
    float angle = static_cast<float>(p.ID) * 2.39996f + ((p.ID & 1) ? -Rotation : Rotation);
    if (AspectRatio == 1) {
        builder.Sprite(p.Position, size, angle, life.Inner, rect[0], rect[1], rect[2], rect[3]);
        return;
    }
    // Non-square sprites: stretch along the turned x axis.
    TParticleBuilder& b = builder;
    TVector rightN = b.RightN, upN = b.UpN;
    // The square root splits the ratio between both axes and keeps the area: a ratio of 4 doubles
    // x and halves y. The floor prevents a division by zero.
    float a = std::sqrt(std::max(AspectRatio, 0.01f));
    b.RightN = rightN * a;
    b.UpN = upN * (1 / a);
    b.Sprite(p.Position, size, angle, life.Inner, rect[0], rect[1], rect[2], rect[3]);
    // The builder goes on to serve other particles, so its axes must be restored or the stretch
    // would build up from one to the next.
    b.RightN = rightN;
    b.UpN = upN;
}

// --- Perlin ---

TGLPerlinPFXManager::TGLPerlinPFXManager() {
    SpritesPerTexture = sptFour;
}

void TGLPerlinPFXManager::PrepareImage(TImage& image) const {
    // TexMapSize is a power of two, limited to sides of 8 to 1024 pixels; 9 gives 512.
    int side = 1 << std::clamp(TexMapSize, 3, 10);
    image = TImage(side, side, 0xFFFFFF00);
    if (SpritesPerTexture == sptFour) {
        int half = side / 2;
        // Each quarter gets its own seed, and neighbouring NoiseSeed values don't overlap: 2 uses
        // 9 to 12, 3 uses 13 to 16.
        for (int q = 0; q < 4; ++q)
            DrawPuff(image, (q & 1) * half, (q >> 1) * half, half,
                     NoiseSeed * 4 + static_cast<uint32_t>(q) + 1, Smoothness, Brightness, Gamma);
    } else {
        DrawPuff(image, 0, 0, side, NoiseSeed * 4 + 1, Smoothness, Brightness, Gamma);
    }
}

void TGLPerlinPFXManager::WriteProperties(TPFXProperties& props) const {
    TGLBaseSpritePFXManager::WriteProperties(props);
    props.emplace_back("TexMapSize", std::to_string(TexMapSize));
    props.emplace_back("Smoothness", PFXFloatToStr(Smoothness));
    props.emplace_back("Brightness", PFXFloatToStr(Brightness));
    props.emplace_back("Gamma", PFXFloatToStr(Gamma));
}

void TGLPerlinPFXManager::ReadProperties(const TPFXProperties& props) {
    TGLBaseSpritePFXManager::ReadProperties(props);
    // Clamping happens before the cast, so a huge number can't overflow the int; a fraction is cut
    // off, 7.9 giving 7.
    if (auto* v = FindPFXProperty(props, "TexMapSize"))
        TexMapSize = static_cast<int>(std::clamp(PFXStrToFloat(*v, "TexMapSize"), 3.0, 10.0));
    if (auto* v = FindPFXProperty(props, "Smoothness"))
        Smoothness = static_cast<float>(PFXStrToFloat(*v, "Smoothness"));
    if (auto* v = FindPFXProperty(props, "Brightness"))
        Brightness = static_cast<float>(PFXStrToFloat(*v, "Brightness"));
    if (auto* v = FindPFXProperty(props, "Gamma")) Gamma = static_cast<float>(PFXStrToFloat(*v, "Gamma"));
    // The values read here feed PrepareImage, so the cached picture is stale, also for managers
    // that share it.
    InvalidateSprites();
}

// --- custom sprites ---

void TGLCustomSpritePFXManager::PrepareImage(TImage& image) const {
    // The callback's picture is kept only if it is non-empty and holds exactly four bytes per
    // pixel. Anything else is dropped in favour of the built-in discs.
    if (OnPrepareTextureImage) {
        OnPrepareTextureImage(image);
        if (!image.Empty() && image.Pixels.size() == static_cast<size_t>(image.Width) * image.Height * 4)
            return;
        image = TImage();
    }
    const int side = 64;
    image = TImage(side, side, 0xFFFFFF00);
    if (SpritesPerTexture == sptFour) {
        for (int q = 0; q < 4; ++q) DrawDisc(image, (q & 1) * side / 2, (q >> 1) * side / 2, side / 2);
    } else {
        DrawDisc(image, 0, 0, side);
    }
}

// --- polygons ---

void TGLPolygonPFXManager::BuildParticle(const TGLParticle& p, TParticleBuilder& builder) const {
    TPFXLifeSample life = ComputeLifeColors(std::max(0.0, CurrentTime() - p.CreationTime));
    // Skipped only when centre and rim are both transparent, as either alone still shows through
    // the gradient.
    if (life.Inner.w <= 0 && life.Outer.w <= 0) return;
    float size = ParticleSize * life.SizeScale * p.EffectScale;
    // Fewer than 3 sides would enclose no area; the upper limit bounds the triangles built per
    // particle.
    int sides = std::clamp(NbSides, 3, 256);
    TVector x = builder.RightN * size, y = builder.UpN * size;
    TVector previous = p.Position + x;
    // A fan around the centre: the first corner lies on the x axis and the last step reaches a
    // full turn, closing the outline. With 4 sides the corners are at 90, 180, 270 and 360
    // degrees.
    for (int i = 1; i <= sides; ++i) {
        float a = 2 * Pi * static_cast<float>(i) / static_cast<float>(sides);
        TVector next = p.Position + x * std::cos(a) + y * std::sin(a);
        builder.Triangle(p.Position, life.Inner, previous, life.Outer, next, life.Outer);
        previous = next;
    }
}

void TGLPolygonPFXManager::WriteProperties(TPFXProperties& props) const {
    TGLLifeColoredPFXManager::WriteProperties(props);
    props.emplace_back("NbSides", std::to_string(NbSides));
}

// No picture depends on NbSides, so nothing needs invalidating; the next BuildParticle uses the
// new count.
void TGLPolygonPFXManager::ReadProperties(const TPFXProperties& props) {
    TGLLifeColoredPFXManager::ReadProperties(props);
    if (auto* v = FindPFXProperty(props, "NbSides"))
        NbSides = static_cast<int>(std::clamp(PFXStrToFloat(*v, "NbSides"), 3.0, 256.0));
}
