/*
 * Keeps particles in per-manager lists, moves and ages them at each progress step, and turns them
 * into one vertex list ordered roughly back to front. Sources feed a manager through Burst, and
 * expired particles go to a spare list that AddParticle reuses. BuildFrame refreshes the shared
 * atlas, gathers the particles in front of the eye, sorts them and lets each manager emit
 * triangles through the builder. Managers, renderers and sources hold plain pointers to one
 * another, so setters and destructors must update both ends. Binary streams, text properties and
 * name registries save and recreate the same objects.
 */
#include "engine/particles/ParticleFX.h"

#include "engine/base/RandomGenerator.h"
#include "engine/base/TextCase.h"
#include "engine/particles/LineParticles.h"
#include "engine/particles/ParticleSprites.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <unordered_map>

// --- streaming ---

void TParticleWriter::WriteInteger(int32_t value) {
    // Shifting the unsigned form gives the same low-byte-first layout on every machine: 258
    // becomes 2, 1, 0, 0.
    uint32_t u = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) Data.push_back(static_cast<uint8_t>(u >> (8 * i)));
}

void TParticleWriter::WriteFloat(float value) {
    uint32_t u;
    // The bit pattern is copied, not converted, so the value comes back exactly.
    std::memcpy(&u, &value, 4);
    WriteInteger(static_cast<int32_t>(u));
}

void TParticleWriter::WriteDouble(double value) {
    uint64_t u;
    std::memcpy(&u, &value, 8);
    for (int i = 0; i < 8; ++i) Data.push_back(static_cast<uint8_t>(u >> (8 * i)));
}

void TParticleWriter::WriteString(const std::string& text) {
    // The length counts bytes and there is no terminator, so text with embedded zeros survives.
    WriteInteger(static_cast<int32_t>(text.size()));
    Data.insert(Data.end(), text.begin(), text.end());
}

// The fourth component is not stored; the reader supplies it through the argument of ReadVector3.
void TParticleWriter::WriteVector3(const TVector& v) {
    WriteFloat(v.x);
    WriteFloat(v.y);
    WriteFloat(v.z);
}

TParticleReader::TParticleReader(const uint8_t* data, size_t size, std::string source)
    : FData(data), FSize(size), FSource(std::move(source)) {}

void TParticleReader::Need(size_t bytes) {
    // FPos advances only after a successful check, so the subtraction cannot wrap. Adding bytes to
    // FPos instead could overflow for a huge request.
    if (FSize - FPos < bytes) throw EFilerException("Unexpected end of " + FSource);
}

int32_t TParticleReader::ReadInteger() {
    Need(4);
    uint32_t u = 0;
    // The cast comes before the shift because a byte promoted to signed int could overflow when
    // moved up by 24 bits.
    for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(FData[FPos + i]) << (8 * i);
    FPos += 4;
    return static_cast<int32_t>(u);
}

float TParticleReader::ReadFloat() {
    uint32_t u = static_cast<uint32_t>(ReadInteger());
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

double TParticleReader::ReadDouble() {
    Need(8);
    uint64_t u = 0;
    for (int i = 0; i < 8; ++i) u |= static_cast<uint64_t>(FData[FPos + i]) << (8 * i);
    FPos += 8;
    double d;
    std::memcpy(&d, &u, 8);
    return d;
}

std::string TParticleReader::ReadString() {
    int32_t length = ReadInteger();
    // A negative length would turn into an enormous unsigned size in the cast below.
    if (length < 0) throw EFilerException("Bad text length in " + FSource);
    Need(static_cast<size_t>(length));
    std::string text(reinterpret_cast<const char*>(FData + FPos), static_cast<size_t>(length));
    FPos += static_cast<size_t>(length);
    return text;
}

TVector TParticleReader::ReadVector3(float w) {
    // Separate declarators are evaluated from left to right, which keeps the stream order. As
    // arguments of one function call the three reads could run in any order.
    float x = ReadFloat(), y = ReadFloat(), z = ReadFloat();
    return {x, y, z, w};
}

void TParticleReader::CheckVersion(int32_t version, int32_t expected, const char* className) const {
    // Only an exact match passes, so older and newer versions are both refused.
    if (version != expected)
        throw EFilerException("Unknown archive version " + std::to_string(version) + " of " + className +
                              " in " + FSource);
}

const std::string* FindPFXProperty(const TPFXProperties& props, const std::string& key) {
    // With duplicate keys the first one wins. The result points into props and stays valid only
    // while that list is unchanged.
    for (auto& [k, v] : props)
        if (k == key) return &v;
    return nullptr;
}

std::string PFXFloatToStr(double value) {
    char text[64];
    // Narrowing to float first gives the shortest text that reads back as the same float: 0.1f
    // becomes "0.1", not a long double expansion. The conversion ignores the locale, so the
    // decimal mark is a point.
    auto r = std::to_chars(text, text + sizeof(text), static_cast<float>(value));
    return std::string(text, r.ptr);
}

double PFXStrToFloat(const std::string& text, const std::string& key) {
    float value = 0;
    const char* first = text.data();
    const char* last = first + text.size();
    while (first < last && *first == ' ') ++first;
    // The number must reach the end of the text, so trailing blanks or units are refused, as is
    // empty text. A value too large for a float fails here, and "inf" or "nan" parse but are
    // stopped by the finite check.
    auto r = std::from_chars(first, last, value);
    if (r.ec != std::errc() || r.ptr != last || !std::isfinite(value))
        throw EConvertError("Invalid number for " + key + ": \"" + text + "\"");
    return value;
}

namespace {

std::string ColorToStr(const TVector& c) {
    return PFXFloatToStr(c.x) + "," + PFXFloatToStr(c.y) + "," + PFXFloatToStr(c.z) + "," +
           PFXFloatToStr(c.w);
}

// Splits at commas and reads every part as a number.
std::vector<float> ParseNumbers(const std::string& text, const std::string& key) {
    std::vector<float> out;
    size_t start = 0;
    // Each pass reads one part, including an empty one, which throws: "1,2," has three parts and
    // fails on the last. The result therefore holds at least one number.
    while (true) {
        size_t comma = text.find(',', start);
        out.push_back(static_cast<float>(PFXStrToFloat(
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start), key)));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return out;
}

TVector ParseColor(const std::string& text, const std::string& key) {
    std::vector<float> n = ParseNumbers(text, key);
    if (n.size() != 4) throw EConvertError("Invalid colour for " + key + ": \"" + text + "\"");
    return {n[0], n[1], n[2], n[3]};
}

// Reading compares against these same names, so writer and reader cannot disagree on the spelling.
const char* BlendingName(TBlendingMode m) {
    switch (m) {
    case TBlendingMode::bmOpaque:
        return "bmOpaque";
    case TBlendingMode::bmTransparency:
        return "bmTransparency";
    case TBlendingMode::bmAdditive:
        break;
    }
    return "bmAdditive";
}

// Managers handed to FreeWhenEmpty, owned here until they free themselves.
std::vector<std::unique_ptr<TGLParticleFXManager>>& SelfOwnedManagers() {
    // A local static is built on first use, so the list exists whenever a manager is first handed
    // over.
    static std::vector<std::unique_ptr<TGLParticleFXManager>> list;
    return list;
}

template <class T> void RemoveValue(std::vector<T*>& list, T* value) {
    // A value that is not in the list leaves it unchanged; the order of the others is kept.
    list.erase(std::remove(list.begin(), list.end(), value), list.end());
}

} // namespace

// --- particles ---

void TGLParticle::WriteToStream(TParticleWriter& writer) const {
    writer.WriteInteger(0);
    writer.WriteVector3(Position);
    writer.WriteVector3(Velocity);
    writer.WriteDouble(CreationTime);
    writer.WriteFloat(EffectScale);
}

void TGLParticle::ReadFromStream(TParticleReader& reader) {
    reader.CheckVersion(reader.ReadInteger(), 0, "TGLParticle");
    // Positions get w = 1 and velocities w = 0, so that a matrix translates points but not
    // directions. ID and the owning manager are not in the stream; AddParticle has already set
    // them.
    Position = reader.ReadVector3(1);
    Velocity = reader.ReadVector3(0);
    CreationTime = reader.ReadDouble();
    EffectScale = reader.ReadFloat();
}

// Recycled particles pass through here, so any field added to the class must be restored too or it
// leaks from one life into the next. The owning manager is left out because AddParticle sets it
// right after.
void TGLParticle::Reset() {
    Position = {0, 0, 0, 1};
    Velocity = {0, 0, 0, 0};
    CreationTime = 0;
    ID = 0;
    EffectScale = 1;
}

// --- managers ---

TGLParticleFXManager::TGLParticleFXManager() = default;

TGLParticleFXManager::~TGLParticleFXManager() {
    if (FRenderer) FRenderer->RemoveManager(this);
    // The sources are cleared directly because going through SetManager would erase from FSources
    // during this loop.
    for (TGLSourcePFXEffect* source : FSources) source->FManager = nullptr;
}

void TGLParticleFXManager::SetCadencer(TGLCadencer* cadencer) {
    if (FCadencer == cadencer) return;
    // The old subscription ends before the new one starts, so the manager is never progressed by
    // two cadencers at once.
    if (FCadencer) FCadencer->Unsubscribe(this);
    FCadencer = cadencer;
    if (FCadencer) FCadencer->Subscribe(this);
}

void TGLParticleFXManager::SetRenderer(TGLParticleFXRenderer* renderer) {
    if (FRenderer == renderer) return;
    // The renderer keeps a plain pointer in its manager list, so the old one must forget this
    // manager before the new one is told.
    if (FRenderer) FRenderer->RemoveManager(this);
    FRenderer = renderer;
    if (FRenderer) FRenderer->AddManager(this);
}

TGLParticle* TGLParticleFXManager::AddParticle() {
    std::unique_ptr<TGLParticle> p;
    // Reusing a retired particle saves an allocation. The spare list holds only particles this
    // manager made, so their class already fits.
    if (!FSpare.empty()) {
        p = std::move(FSpare.back());
        FSpare.pop_back();
        p->Reset();
    } else {
        p = NewParticle();
    }
    p->FManager = this;
    // A recycled particle gets a fresh number as well, so an ID is not carried over to its next
    // life.
    p->ID = FNextID++;
    TGLParticle* raw = p.get();
    FParticles.push_back(std::move(p));
    return raw;
}

double TGLParticleFXManager::CreationTimeNow() const {
    // The cadencer's clock may be ahead of FCurrentTime, which holds the time of the last progress
    // step.
    return FCadencer ? FCadencer->CurrentTime() : FCurrentTime;
}

TGLParticle* TGLParticleFXManager::CreateParticle() {
    TGLParticle* p = AddParticle();
    p->CreationTime = CreationTimeNow();
    // The hook runs after the time stamp, so an override can read or replace it.
    ParticleCreated(*p);
    return p;
}

TGLParticle* TGLParticleFXManager::CreateParticles(int n) {
    TGLParticle* first = nullptr;
    if (n <= 0) return nullptr;
    // One clock reading serves the whole batch, so its particles share a creation time and expire
    // together.
    double now = CreationTimeNow();
    FParticles.reserve(FParticles.size() + static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        TGLParticle* p = AddParticle();
        p->CreationTime = now;
        ParticleCreated(*p);
        if (!first) first = p;
    }
    // The rest of the batch follows this one at the end of the particle list.
    return first;
}

TGLParticle* TGLParticleFXManager::Particles(int i) const {
    Assert(i >= 0 && i < ParticleCount(), [&] {
        return "Particle index " + std::to_string(i) + " out of range (" + std::to_string(ParticleCount()) +
               ")";
    });
    return FParticles[static_cast<size_t>(i)].get();
}

void TGLParticleFXManager::ClearParticles() {
    // The particles are kept for reuse, so pointers to them still refer to live objects that
    // AddParticle may later hand out as new ones.
    for (auto& p : FParticles) FSpare.push_back(std::move(p));
    FParticles.clear();
}

void TGLParticleFXManager::FreeWhenEmpty(std::unique_ptr<TGLParticleFXManager> manager) {
    if (!manager) return;
    // The manager is destroyed by the first progress step that ends with no particles. One that is
    // empty already goes at its next step.
    manager->FAutoFree = true;
    SelfOwnedManagers().push_back(std::move(manager));
}

void TGLParticleFXManager::RemoveDead() {
    double maxAge = MaxParticleAge();
    // An infinite limit means that particles do not expire by age, so there is nothing to scan.
    if (!std::isfinite(maxAge)) return;
    // Survivors slide down over the gaps and keep their order. Until the first death kept equals
    // i, and the slot is moved onto itself, which unique_ptr leaves intact.
    size_t kept = 0;
    for (size_t i = 0; i < FParticles.size(); ++i) {
        if (FCurrentTime - FParticles[i]->CreationTime >= maxAge)
            FSpare.push_back(std::move(FParticles[i]));
        else
            FParticles[kept++] = std::move(FParticles[i]);
    }
    FParticles.resize(kept);
}

void TGLParticleFXManager::DoProgress(const TProgressTimes& times) {
    // The clock moves first because RemoveDead measures ages against it.
    FCurrentTime = times.newTime;
    float dt = static_cast<float>(times.deltaTime);
    // Friction is the share of speed left after one second, so the result does not depend on how
    // time is cut into frames: 0.5 over two seconds leaves a quarter. Negative values count as 0.
    float keep = Friction == 1 ? 1 : std::pow(std::max(Friction, 0.0f), dt);
    for (auto& p : FParticles) {
        // The step uses the velocity from before friction is applied.
        p->Position = VectorCombine(p->Position, p->Velocity, dt);
        if (keep != 1) p->Velocity *= keep;
    }
    RemoveDead();
    if (FAutoFree && FParticles.empty()) {
        auto& owned = SelfOwnedManagers();
        for (size_t i = 0; i < owned.size(); ++i)
            if (owned[i].get() == this) {
                // Ownership moves to a local so that the list is already tidy when the destructor
                // runs at the return.
                std::unique_ptr<TGLParticleFXManager> self = std::move(owned[i]);
                owned.erase(owned.begin() + static_cast<std::ptrdiff_t>(i));
                return; // self dies here; nothing of this object may be touched after
            }
    }
}

void TGLParticleFXManager::BuildParticle(const TGLParticle& p, TParticleBuilder& builder) const {
    // Without an override a particle is a white sprite whose half-width is its EffectScale.
    builder.Sprite(p.Position, p.EffectScale, 0, {1, 1, 1, 1});
}

void TGLParticleFXManager::WriteProperties(TPFXProperties& props) const {
    if (!Name.empty()) props.emplace_back("Name", Name);
    // Values at their default are left out to keep the text short; reading relies on the manager
    // still holding those defaults.
    if (Friction != 1) props.emplace_back("Friction", PFXFloatToStr(Friction));
    if (BlendingMode != TBlendingMode::bmAdditive)
        props.emplace_back("BlendingMode", BlendingName(BlendingMode));
}

void TGLParticleFXManager::ReadProperties(const TPFXProperties& props) {
    // A missing entry leaves the current value as it is, so reading into a manager that was
    // already changed merges the two.
    if (auto* v = FindPFXProperty(props, "Name")) Name = *v;
    if (auto* v = FindPFXProperty(props, "Friction"))
        Friction = static_cast<float>(PFXStrToFloat(*v, "Friction"));
    if (auto* v = FindPFXProperty(props, "BlendingMode")) {
        bool found = false;
        // Names must match exactly, including case; an unknown one throws instead of falling back
        // to a default.
        for (TBlendingMode m :
             {TBlendingMode::bmOpaque, TBlendingMode::bmTransparency, TBlendingMode::bmAdditive})
            if (*v == BlendingName(m)) {
                BlendingMode = m;
                found = true;
            }
        if (!found) throw EConvertError("Invalid value for BlendingMode: \"" + *v + "\"");
    }
}

void TGLParticleFXManager::WriteParticles(TParticleWriter& writer) const {
    writer.WriteInteger(static_cast<int32_t>(FParticles.size()));
    for (auto& p : FParticles) {
        // The class name goes before each body so that the reader can check it before interpreting
        // the bytes.
        writer.WriteString(p->ClassName());
        p->WriteToStream(writer);
    }
}

void TGLParticleFXManager::ReadParticles(TParticleReader& reader) {
    int32_t count = reader.ReadInteger();
    if (count < 0) throw EFilerException("Negative particle count in " + reader.Source());
    // The old particles go before the first new one is read, so a stream that fails part-way
    // leaves only what had been added up to then.
    ClearParticles();
    // A throwaway particle tells which class this manager works with; every entry in the stream
    // must name that class, in any case of letters.
    std::string expected = NewParticle()->ClassName();
    for (int32_t i = 0; i < count; ++i) {
        std::string name = reader.ReadString();
        if (LowerCase(name) != LowerCase(expected))
            throw EFilerException("Particle class " + name + " does not belong to " + ClassName() + " in " +
                                  reader.Source());
        // AddParticle is used instead of CreateParticle because the creation time and the fields
        // set by ParticleCreated come from the stream.
        TGLParticle* p = AddParticle();
        p->ReadFromStream(reader);
    }
}

// --- life colours ---

TPFXLifeColor& TPFXLifeColors::Add(double lifeTime, const TVector& inner, const TVector& outer,
                                   float sizeScale) {
    // Keys must be added in ascending LifeTime: nothing sorts them here, while MaxLifeTime takes
    // the last and ComputeLifeColors scans forward.
    TPFXLifeColor& c = FItems.emplace_back();
    c.LifeTime = lifeTime;
    c.ColorInner = inner;
    c.ColorOuter = outer;
    c.SizeScale = sizeScale;
    return c;
}

TPFXLifeColor& TPFXLifeColors::Items(int i) {
    Assert(i >= 0 && i < Count(), [&] { return "Life colour index " + std::to_string(i) + " out of range"; });
    return FItems[static_cast<size_t>(i)];
}

const TPFXLifeColor& TPFXLifeColors::Items(int i) const {
    Assert(i >= 0 && i < Count(), [&] { return "Life colour index " + std::to_string(i) + " out of range"; });
    return FItems[static_cast<size_t>(i)];
}

double TPFXLifeColors::MaxLifeTime() const {
    // With no keys there is no end of life, and RemoveDead takes an infinite age as a reason to
    // keep everything.
    return FItems.empty() ? std::numeric_limits<double>::infinity() : FItems.back().LifeTime;
}

// Interpolates between the two keys around the age. With keys at 2 and 4 seconds and size scales 1
// and 3, age 3 lies halfway, so the colours are averaged and the scale is 2.
TPFXLifeSample TGLLifeColoredPFXManager::ComputeLifeColors(double age) const {
    TPFXLifeSample s{ColorInner, ColorOuter, 1, false};
    int n = LifeColors.Count();
    // Without keys the manager's own colours hold for life, and HasSizeScale stays false so
    // callers can skip the multiplication.
    if (n == 0) return s;
    s.HasSizeScale = true;
    // The search stops at the first key not earlier than the age, or at the last key when the age
    // is past them all.
    int k = 0;
    while (k < n - 1 && LifeColors.Items(k).LifeTime < age) ++k;
    const TPFXLifeColor& key = LifeColors.Items(k);
    // Before the first key the blend starts at age 0 from the manager's own colours and a scale of
    // 1.
    TVector fromInner = ColorInner, fromOuter = ColorOuter;
    float fromScale = 1;
    double fromTime = 0;
    if (k > 0) {
        const TPFXLifeColor& prev = LifeColors.Items(k - 1);
        fromInner = prev.ColorInner;
        fromOuter = prev.ColorOuter;
        fromScale = prev.SizeScale;
        fromTime = prev.LifeTime;
    }
    double span = key.LifeTime - fromTime;
    // The clamp holds the last key's values once its time has passed. Keys at the same time give
    // no span to divide by, so the later key applies at once.
    float t = span > 0 ? static_cast<float>(std::clamp((age - fromTime) / span, 0.0, 1.0)) : 1.0f;
    s.Inner = VectorLerp(fromInner, key.ColorInner, t);
    s.Outer = VectorLerp(fromOuter, key.ColorOuter, t);
    s.SizeScale = fromScale + (key.SizeScale - fromScale) * t;
    return s;
}

void TGLLifeColoredPFXManager::WriteProperties(TPFXProperties& props) const {
    TGLParticleFXManager::WriteProperties(props);
    // Unlike the base properties, these are written even at their defaults, so reading them back
    // does not depend on the target's state.
    props.emplace_back("ParticleSize", PFXFloatToStr(ParticleSize));
    props.emplace_back("ColorInner", ColorToStr(ColorInner));
    props.emplace_back("ColorOuter", ColorToStr(ColorOuter));
    props.emplace_back("LifeColors", std::to_string(LifeColors.Count()));
    for (int i = 0; i < LifeColors.Count(); ++i) {
        // Each key is ten numbers in a fixed order: time, inner colour, outer colour, size scale.
        // ReadProperties picks them out by position.
        const TPFXLifeColor& c = LifeColors.Items(i);
        props.emplace_back("LifeColor" + std::to_string(i),
                           PFXFloatToStr(c.LifeTime) + "," + ColorToStr(c.ColorInner) + "," +
                               ColorToStr(c.ColorOuter) + "," + PFXFloatToStr(c.SizeScale));
    }
}

void TGLLifeColoredPFXManager::ReadProperties(const TPFXProperties& props) {
    TGLParticleFXManager::ReadProperties(props);
    if (auto* v = FindPFXProperty(props, "ParticleSize"))
        ParticleSize = static_cast<float>(PFXStrToFloat(*v, "ParticleSize"));
    if (auto* v = FindPFXProperty(props, "ColorInner")) ColorInner = ParseColor(*v, "ColorInner");
    if (auto* v = FindPFXProperty(props, "ColorOuter")) ColorOuter = ParseColor(*v, "ColorOuter");
    if (auto* v = FindPFXProperty(props, "LifeColors")) {
        double count = PFXStrToFloat(*v, "LifeColors");
        // The count must be a whole number from 0 to 1000, which also bounds the loop below.
        if (count < 0 || count > 1000 || count != std::floor(count))
            throw EConvertError("Invalid value for LifeColors: \"" + *v + "\"");
        // The keys are collected aside and assigned at the end, so a bad or missing one leaves the
        // old LifeColors in place. Properties read earlier in this call keep their new values.
        TPFXLifeColors colors;
        for (int i = 0; i < static_cast<int>(count); ++i) {
            std::string key = "LifeColor" + std::to_string(i);
            const std::string* item = FindPFXProperty(props, key);
            if (!item) throw EConvertError("Missing " + key);
            std::vector<float> n = ParseNumbers(*item, key);
            if (n.size() != 10) throw EConvertError("Invalid value for " + key + ": \"" + *item + "\"");
            colors.Add(n[0], {n[1], n[2], n[3], n[4]}, {n[5], n[6], n[7], n[8]}, n[9]);
        }
        LifeColors = colors;
    }
}

// --- renderer ---

TGLParticleFXRenderer::TGLParticleFXRenderer() = default;

TGLParticleFXRenderer::~TGLParticleFXRenderer() {
    // Managers may outlive the renderer; clearing their pointers stops their destructors from
    // calling into it.
    for (TGLParticleFXManager* m : FManagers) m->FRenderer = nullptr;
}

void TGLParticleFXRenderer::AddManager(TGLParticleFXManager* manager) {
    // Adding a manager twice would draw its particles twice.
    if (std::find(FManagers.begin(), FManagers.end(), manager) == FManagers.end())
        FManagers.push_back(manager);
}

void TGLParticleFXRenderer::RemoveManager(TGLParticleFXManager* manager) {
    RemoveValue(FManagers, manager);
    // A later manager could be allocated at the same address, and without this its entry could
    // pass for the old one.
    for (TAtlasEntry& e : FAtlasEntries)
        if (e.Owner == manager) e.Owner = nullptr; // forces a rebuild at the next frame
}

void TGLParticleFXRenderer::UpdateAtlas() {
    // The first pass only compares: managers with a picture are matched in order against the
    // stored entries by owner, picture and revision.
    bool same = true;
    size_t used = 0;
    for (TGLParticleFXManager* m : FManagers) {
        const TImage* image = m->SpriteImage();
        if (!image || image->Empty()) continue;
        if (used >= FAtlasEntries.size() || FAtlasEntries[used].Owner != m ||
            FAtlasEntries[used].Image != image || FAtlasEntries[used].Revision != m->SpriteRevision())
            same = false;
        ++used;
    }
    // The size check notices a picture that has gone. The check for an empty atlas makes the first
    // call build one even with no pictures, since plain colours need the white block.
    if (same && used == FAtlasEntries.size() && !FAtlas.Empty()) return;

    // A white block for plain colour, then every distinct picture side by side with a gap.
    const int gap = 2, white = 4;
    std::vector<TAtlasEntry> entries;
    std::vector<std::pair<const TImage*, int>> placed; // picture and its x
    // Pictures are placed from left to right: widths 16 and 8 land at x = 6 and x = 24, giving a
    // total width of 34.
    int width = white + gap, height = white;
    for (TGLParticleFXManager* m : FManagers) {
        const TImage* image = m->SpriteImage();
        if (!image || image->Empty()) continue;
        // Managers sharing the same picture object share one place in the atlas, yet each gets its
        // own entry.
        auto it = std::find_if(placed.begin(), placed.end(), [&](auto& p) { return p.first == image; });
        if (it == placed.end()) {
            placed.push_back({image, width});
            width += image->Width + gap;
            height = std::max(height, image->Height);
        }
        entries.push_back({m, image, m->SpriteRevision(), 0, 0, 0, 0});
    }
    // The gaps stay fully transparent, so filtering at a picture's edge does not pull in its
    // neighbour.
    FAtlas = TImage(width, height, 0x00000000);
    for (int y = 0; y < white; ++y)
        for (int x = 0; x < white; ++x) std::memset(FAtlas.Pixel(x, y), 255, 4);
    // Adding 127 before dividing by 255 rounds to the nearest value: colour 200 at alpha 128
    // becomes 100.
    for (auto& [image, x0] : placed)
        for (int y = 0; y < image->Height; ++y)
            for (int x = 0; x < image->Width; ++x) {
                const uint8_t* src = image->Pixel(x, y);
                uint8_t* dst = FAtlas.Pixel(x0 + x, y);
                // Premultiplied, so that transparent and additive particles share one blend.
                for (int c = 0; c < 3; ++c) dst[c] = static_cast<uint8_t>((src[c] * src[3] + 127) / 255);
                dst[3] = src[3];
            }
    // Coordinates wait until the placing is done because they are fractions of the final width and
    // height.
    for (TAtlasEntry& e : entries) {
        int x0 =
            std::find_if(placed.begin(), placed.end(), [&](auto& p) { return p.first == e.Image; })->second;
        // The half-texel inset puts the edges on texel centres, so linear filtering stays inside
        // the picture. A picture 16 wide at x = 6 runs from 6.5 to 21.5 before the division.
        e.S0 = (x0 + 0.5f) / width;
        e.S1 = (x0 + e.Image->Width - 0.5f) / width;
        e.T0 = 0.5f / height;
        e.T1 = (e.Image->Height - 0.5f) / height;
    }
    FAtlasEntries = std::move(entries);
    // The new revision lets a user of the atlas tell that its pixels and layout have changed.
    ++FAtlasRevision;
}

void TGLParticleFXRenderer::SortItems() {
    // Particles beyond ZMaxDistance go first, in gathering order (a stable partition through
    // the scratch list, which unlike std::stable_partition allocates nothing once grown).
    size_t farCount = 0;
    // With no positive limit farCount stays 0 and every particle takes part in the sorting.
    if (ZMaxDistance > 0) {
        FSortScratch.clear();
        for (const TSortItem& item : FItems)
            if (item.Depth > ZMaxDistance)
                FItems[farCount++] = item;
            else
                FSortScratch.push_back(item);
        std::copy(FSortScratch.begin(), FSortScratch.end(),
                  FItems.begin() + static_cast<ptrdiff_t>(farCount));
    }
    auto nearBegin = FItems.begin() + static_cast<ptrdiff_t>(farCount);
    size_t nearCount = static_cast<size_t>(FItems.end() - nearBegin);
    if (nearCount < 2) return;
    if (ZSortAccuracy == saHigh) {
        // Farther particles come first so that nearer ones blend over them. Ties fall back to the
        // gathering order, which keeps equal depths from swapping between frames.
        std::sort(nearBegin, FItems.end(), [](const TSortItem& a, const TSortItem& b) {
            return a.Depth != b.Depth ? a.Depth > b.Depth : a.Order < b.Order;
        });
        return;
    }
    // The other modes sort into depth classes in linear time, without ordering inside a class. The
    // divisor is roughly the number of particles per class: 320 particles at saLow give 10
    // classes.
    size_t divisor = ZSortAccuracy == saLow ? 32 : ZSortAccuracy == saOneTenth ? 10 : 2;
    size_t classes = std::max<size_t>(1, nearCount / divisor);
    float lo = nearBegin->Depth, hi = lo;
    for (auto it = nearBegin; it != FItems.end(); ++it)
        lo = std::min(lo, it->Depth), hi = std::max(hi, it->Depth);
    // When all depths are equal the scale is 0, which avoids a division by zero and puts
    // everything in class 0.
    float scale = hi > lo ? static_cast<float>(classes) / (hi - lo) : 0;
    auto classOf = [&](const TSortItem& i) {
        // The nearest particle computes to exactly the class count and must be pulled back into
        // the last class. For depths 2 to 10 in 4 classes, depth 10 gives 0, depth 5 gives 2, and
        // depth 2 gives 4, cut to 3.
        return std::min(classes - 1, static_cast<size_t>((hi - i.Depth) * scale)); // 0: farthest
    };
    // Room to spare, so that the particle count going up and down does not reallocate.
    if (FClassCounts.capacity() < classes + 1) FClassCounts.reserve((classes + 1) * 2);
    FClassCounts.assign(classes + 1, 0);
    // Counts are stored one place up so that the running sum turns each slot into its class's
    // first index: class sizes 3, 0, 2 become starts 0, 3, 3.
    for (auto it = nearBegin; it != FItems.end(); ++it) ++FClassCounts[classOf(*it) + 1];
    for (size_t c = 1; c <= classes; ++c) FClassCounts[c] += FClassCounts[c - 1];
    FSortScratch.resize(nearCount);
    // Each start index moves on as its class fills, so particles within a class keep their
    // gathering order.
    for (auto it = nearBegin; it != FItems.end(); ++it)
        FSortScratch[static_cast<size_t>(FClassCounts[classOf(*it)]++)] = *it;
    std::copy(FSortScratch.begin(), FSortScratch.end(), nearBegin);
}

const std::vector<TGLParticleFXRenderer::TVertex>&
TGLParticleFXRenderer::BuildFrame(const TFrameSettings& settings) {
    // The atlas must be settled first because the white coordinates and the sprite rectangles
    // below depend on its size.
    UpdateAtlas();
    const float* m = settings.View.Data();
    TParticleBuilder builder;
    // The first two rows of the view rotation are the camera's axes in world space. The unit
    // copies are needed where a scaled view must not change a particle's size.
    builder.Right = {m[0], m[4], m[8], 0};
    builder.Up = {m[1], m[5], m[9], 0};
    builder.RightN = VectorNormalize(builder.Right);
    builder.UpN = VectorNormalize(builder.Up);
    TVector back{m[2], m[6], m[10], 0}; // the eye looks along -z
    builder.ViewDirection = VectorNormalize(-back);
    // The eye sits at the view-space origin, so the inverse view carries that point back to the
    // world.
    builder.Eye = VectorTransform(PointMake(0, 0, 0), InvertMatrix(settings.View));
    builder.FFogColor = settings.FogColor;
    // Two texels in is the middle of the white block, so filtering there reads pure white.
    builder.FWhiteS = 2.0f / static_cast<float>(std::max(1, FAtlas.Width));
    builder.FWhiteT = 2.0f / static_cast<float>(std::max(1, FAtlas.Height));

    FItems.clear();
    int order = 0;
    for (TGLParticleFXManager* manager : FManagers)
        for (auto& p : manager->FParticles) {
            const TVector& q = p->Position;
            // Depth is measured along the viewing direction, not as the straight distance to the
            // eye. It serves sorting and fog alike.
            float depth = -(q.x * m[2] + q.y * m[6] + q.z * m[10] + m[14]);
            if (depth <= 0) continue; // behind the eye
            FItems.push_back({depth, order++, p.get()});
        }
    // Only the sort is timed, not the gathering or the building.
    auto start = std::chrono::steady_clock::now();
    SortItems();
    FLastSortTime =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    FLastParticleCount = static_cast<int>(FItems.size());

    FVertices.clear();
    FRuns.clear();
    builder.FOut = &FVertices;
    builder.PixelsPerUnit = settings.PixelsPerUnit;
    const TGLParticleFXManager* current = nullptr;
    float fogSpan = settings.FogEnd - settings.FogStart;
    for (const TSortItem& item : FItems) {
        // Sorting mixes particles of different managers, so the builder's per-manager state is set
        // again whenever the manager changes.
        const TGLParticleFXManager* manager = item.Particle->Manager();
        if (manager != current) {
            current = manager;
            builder.Manager = manager;
            // Either side can ask for additive blending; the renderer's setting applies to every
            // manager.
            builder.FAdditive = BlendingMode == TBlendingMode::bmAdditive ||
                                manager->BlendingMode == TBlendingMode::bmAdditive;
            // An empty rectangle marks a manager without a picture, and Sprite then uses the white
            // block.
            builder.S0 = builder.T0 = builder.S1 = builder.T1 = 0;
            for (const TAtlasEntry& e : FAtlasEntries)
                if (e.Owner == manager) {
                    builder.S0 = e.S0, builder.T0 = e.T0, builder.S1 = e.S1, builder.T1 = e.T1;
                    break;
                }
        }
        builder.FogFactor = 1;
        // A factor of 1 means no fog. With fog from 10 to 50, a particle at depth 20 gets 30 / 40
        // = 0.75; an empty or reversed range becomes a hard step at FogEnd.
        if (settings.Fog)
            builder.FogFactor = fogSpan > 0 ? std::clamp((settings.FogEnd - item.Depth) / fogSpan, 0.0f, 1.0f)
                                            : (item.Depth < settings.FogEnd ? 1.0f : 0.0f);
        const size_t first = FVertices.size();
        manager->BuildParticle(*item.Particle, builder);
        // A particle may emit nothing, for example when it is too faint, and must not start a run
        // of its own.
        if (FVertices.size() == first) continue;
        const bool sharp = !manager->SoftEdged();
        const int count = static_cast<int>(FVertices.size() - first);
        // Only neighbouring vertices join a run, so drawing the runs in sequence preserves the
        // depth order.
        if (!FRuns.empty() && FRuns.back().Sharp == sharp)
            FRuns.back().Count += count;
        else
            FRuns.push_back({static_cast<int>(first), count, sharp});
    }
    FLastSoftCoverage = builder.SoftPixels;
    return FVertices;
}

// --- builder ---

void TParticleBuilder::Emit(const TVector& p, const TVector& colour, float s, float t) {
    // Alpha is limited to 0..1, but the colour channels are not, so bright particles may exceed 1.
    float a = std::clamp(colour.w, 0.0f, 1.0f);
    TGLParticleFXRenderer::TVertex v{p.x, p.y, p.z, 0, 0, 0, 0, s, t};
    if (FAdditive) {
        // Fog dims an additive particle instead of tinting it, since adding fog colour would
        // brighten the background. The zero alpha leaves the background undimmed under
        // premultiplied blending.
        float k = a * FogFactor;
        v.R = colour.x * k, v.G = colour.y * k, v.B = colour.z * k, v.A = 0;
    } else {
        float f = FogFactor;
        // The colour is mixed with the fog before being multiplied by alpha, so distant particles
        // take on the fog colour but keep their coverage.
        v.R = (colour.x * f + FFogColor.x * (1 - f)) * a;
        v.G = (colour.y * f + FFogColor.y * (1 - f)) * a;
        v.B = (colour.z * f + FFogColor.z * (1 - f)) * a;
        v.A = a;
    }
    FOut->push_back(v);
}

bool TParticleBuilder::Invisible(const TVector& colour) const {
    const float a = std::clamp(colour.w, 0.0f, 1.0f);
    // Less than half a step of an 8-bit channel would round to nothing. A blended particle is
    // judged by alpha alone because a black one still darkens what lies behind it.
    if (!FAdditive) return a * 255 < 0.5f;
    const float brightest = std::max({colour.x, colour.y, colour.z, 0.0f});
    return brightest * a * FogFactor * 255 < 0.5f;
}

void TParticleBuilder::Triangle(const TVector& a, const TVector& ca, const TVector& b, const TVector& cb,
                                const TVector& c, const TVector& cc) {
    // One visible corner is enough to keep the triangle, since its colour spreads over the face.
    if (Invisible(ca) && Invisible(cb) && Invisible(cc)) return;
    Emit(a, ca, FWhiteS, FWhiteT);
    Emit(b, cb, FWhiteS, FWhiteT);
    Emit(c, cc, FWhiteS, FWhiteT);
}

void TParticleBuilder::Sprite(const TVector& centre, float size, float angle, const TVector& colour, float s0,
                              float t0, float s1, float t1) {
    // A sprite whose centre comes within its own size of the eye would fill the whole view
    // with a flat wash of its middle (and costs the most to fill): it fades out from twice its
    // size in front of the eye to its size, as the eye passes through the puff.
    const float depth = VectorDotProduct(centre - Eye, ViewDirection);
    // For size 2 the fade is 0 up to depth 2, 0.5 at depth 3 and 1 from depth 4 on.
    const float nearFade = size > 0 ? std::clamp(depth / size - 1, 0.0f, 1.0f) : 1.0f;
    const TVector tint{colour.x, colour.y, colour.z, colour.w * nearFade};
    if (Invisible(tint)) return;
    if (PixelsPerUnit > 0 && Manager && Manager->SoftEdged()) {
        // The quad is twice its size across; dividing by depth gives its side on the screen in
        // pixels. The squared sides add up to the frame's soft coverage, overlaps included.
        const double side = 2.0 * size * PixelsPerUnit / depth; // depth > size here
        SoftPixels += side * side;
    }
    float c = std::cos(angle), s = std::sin(angle);
    // These are half-edges: the angle turns the screen axes, and the corners lie at plus and minus
    // each from the centre.
    TVector x = (RightN * c + UpN * s) * size;
    TVector y = (UpN * c - RightN * s) * size;
    bool textured = S1 > S0;
    // The caller's 0..1 coordinates are mapped into the manager's atlas rectangle, or all onto the
    // white texel when there is no picture.
    auto S = [&](float u) { return textured ? S0 + (S1 - S0) * u : FWhiteS; };
    auto T = [&](float v) { return textured ? T0 + (T1 - T0) * v : FWhiteT; };
    TVector p0 = centre - x - y, p1 = centre + x - y, p2 = centre + x + y, p3 = centre - x + y;
    // Picture rows run from the top: t0 is the upper edge.
    Emit(p0, tint, S(s0), T(t1));
    Emit(p1, tint, S(s1), T(t1));
    Emit(p2, tint, S(s1), T(t0));
    // The second triangle shares the diagonal from p0 to p2 and turns the same way as the first.
    Emit(p0, tint, S(s0), T(t1));
    Emit(p2, tint, S(s1), T(t0));
    Emit(p3, tint, S(s0), T(t0));
}

// --- source effect ---

TGLSourcePFXEffect::~TGLSourcePFXEffect() {
    // The manager lists its sources by plain pointer, so a dying source must take itself off.
    if (FManager) RemoveValue(FManager->FSources, this);
}

void TGLSourcePFXEffect::SetManager(TGLParticleFXManager* manager) {
    if (FManager == manager) return;
    if (FManager) RemoveValue(FManager->FSources, this);
    FManager = manager;
    if (FManager) FManager->FSources.push_back(this);
}

void TGLSourcePFXEffect::SetParticleInterval(double seconds) {
    // Zero stands for switched off. Negative, infinite and NaN intervals end up there too, as NaN
    // fails the comparison.
    FParticleInterval = seconds > 0 && std::isfinite(seconds) ? seconds : 0;
}

void TGLSourcePFXEffect::DoProgress(const TProgressTimes& times) {
    // Time does not build up while the effect is off, so switching it on does not release a
    // backlog.
    if (!Enabled || !FManager || FParticleInterval <= 0) return;
    FTimeRemainder += times.deltaTime;
    if (FTimeRemainder <= FParticleInterval) return;
    // The part of an interval left over carries into the next frame: at interval 0.1, a step of
    // 0.25 emits 2 and keeps 0.05.
    double whole = std::floor(FTimeRemainder / FParticleInterval);
    FTimeRemainder -= whole * FParticleInterval;
    // A tiny interval after a long frame must not freeze the game: at most this many a frame.
    constexpr double MaxPerFrame = 10000;
    // The whole intervals are already taken off the remainder, so particles beyond the cap are
    // dropped and not made up later.
    Burst(times.newTime, static_cast<int>(std::min(whole, MaxPerFrame)));
}

namespace {

// A random offset within ±1 per axis (sdmFast) or within the unit ball (sdmIsotropic).
TVector RandomOffset(TGLSourcePFXDispersionMode mode) {
    TRandomGenerator& r = SceneRandom();
    while (true) {
        // Points outside the ball are drawn again, which keeps the spread even inside it. The ball
        // fills about 52% of the cube, so two draws are enough on average.
        TVector v{static_cast<float>(r.Random() * 2 - 1), static_cast<float>(r.Random() * 2 - 1),
                  static_cast<float>(r.Random() * 2 - 1), 0};
        if (mode == sdmFast || VectorNorm(v) <= 1) return v;
    }
}

} // namespace

void TGLSourcePFXEffect::Burst(double time, int count) {
    TGLBaseSceneObject* owner = OwnerBaseSceneObject();
    if (!FManager || !owner || count <= 0) return;
    TVector dir = owner->AbsoluteDirection(), up = owner->AbsoluteUp();
    TVector right = VectorCrossProduct(up, dir);
    TVector velocity = InitialVelocity;
    // In relative mode x, y and z run along the owner's right, up and forward axes; the random
    // spread added later stays in world axes.
    if (VelocityMode == svmRelative)
        velocity = right * InitialVelocity.x + up * InitialVelocity.y + dir * InitialVelocity.z;
    TVector origin = owner->AbsolutePosition();
    for (int i = 0; i < count; ++i) {
        TGLParticle* p = FManager->CreateParticle();
        TVector offset = RandomOffset(DispersionMode) * PositionDispersion;
        TVector local = InitialPosition + offset;
        // The relative form passes the random offset through the owner's transform, so it turns
        // and scales with the owner. Otherwise the offset is simply added to the owner's origin.
        if (PositionMode == spmRelative)
            p->Position = owner->LocalToAbsolute(PointMake(local.x, local.y, local.z));
        else
            p->Position = PointMake(origin.x + local.x, origin.y + local.y, origin.z + local.z);
        TVector v = velocity + RandomOffset(DispersionMode) * VelocityDispersion;
        p->Velocity = VectorMake(v.x, v.y, v.z);
        // The caller's time replaces the stamp from CreateParticle. These fields are set after
        // ParticleCreated has run, so that hook cannot see them.
        p->CreationTime = time;
        p->EffectScale = EffectScale;
    }
}

// --- class registry ---

namespace {

std::unordered_map<std::string, std::function<std::unique_ptr<TGLParticleFXManager>()>>& ManagerClasses() {
    // The map is built on first use, so registering from another unit's static initialiser works
    // regardless of the order of initialisation.
    static std::unordered_map<std::string, std::function<std::unique_ptr<TGLParticleFXManager>()>> map = [] {
        std::unordered_map<std::string, std::function<std::unique_ptr<TGLParticleFXManager>()>> m;
        // Keys are stored in lower case, and lookups lower theirs too, which makes class names
        // case-insensitive.
        m[LowerCase("TGLPerlinPFXManager")] = [] { return std::make_unique<TGLPerlinPFXManager>(); };
        m[LowerCase("TGLCustomSpritePFXManager")] = [] {
            return std::make_unique<TGLCustomSpritePFXManager>();
        };
        m[LowerCase("TGLPolygonPFXManager")] = [] { return std::make_unique<TGLPolygonPFXManager>(); };
        m[LowerCase("TGLLinePFXManager")] = [] { return std::make_unique<TGLLinePFXManager>(); };
        return m;
    }();
    return map;
}

std::unordered_map<std::string, std::function<std::unique_ptr<TGLParticle>()>>& ParticleClasses() {
    static std::unordered_map<std::string, std::function<std::unique_ptr<TGLParticle>()>> map = [] {
        std::unordered_map<std::string, std::function<std::unique_ptr<TGLParticle>()>> m;
        m[LowerCase("TGLParticle")] = [] { return std::make_unique<TGLParticle>(); };
        m[LowerCase("TGLLineParticle")] = [] { return std::make_unique<TGLLineParticle>(); };
        return m;
    }();
    return map;
}

} // namespace

std::unique_ptr<TGLParticleFXManager> CreatePFXManagerByName(const std::string& className) {
    // An unknown name gives null. A find is used because indexing would insert an empty factory,
    // and calling that throws.
    auto it = ManagerClasses().find(LowerCase(className));
    return it == ManagerClasses().end() ? nullptr : it->second();
}

std::unique_ptr<TGLParticle> CreateParticleByName(const std::string& className) {
    // The same rule holds here: any case of letters matches, and an unregistered name gives null.
    auto it = ParticleClasses().find(LowerCase(className));
    return it == ParticleClasses().end() ? nullptr : it->second();
}

void RegisterPFXManagerClass(const std::string& className,
                             std::function<std::unique_ptr<TGLParticleFXManager>()> factory) {
    // A name that is already known gets the new factory, so a built-in class can be replaced;
    // managers created earlier are unaffected.
    ManagerClasses()[LowerCase(className)] = std::move(factory);
}

void RegisterParticleClass(const std::string& className,
                           std::function<std::unique_ptr<TGLParticle>()> factory) {
    // This changes only what CreateParticleByName returns; a manager still makes its particles
    // through NewParticle.
    ParticleClasses()[LowerCase(className)] = std::move(factory);
}
