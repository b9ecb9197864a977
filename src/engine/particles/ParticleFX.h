#pragma once
// Particle systems as data: particles, their managers (progressed by a cadencer, drawn by a
// particle renderer), life colours, source effects that emit particles from scene objects,
// and the renderer object that gathers, sorts and builds the frame's triangles. No GL here:
// the world runs all of it headless; engine/gl uploads what TGLParticleFXRenderer builds.

#include "engine/base/Cadencer.h"
#include "engine/base/Errors.h"
#include "engine/base/Image.h"
#include "engine/scene/MaterialLibrary.h"
#include "engine/scene/SceneObject.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class TGLParticleFXManager;
class TGLParticleFXRenderer;
class TParticleBuilder;
class TGLSourcePFXEffect;

// A stream of particle data had a version this program does not know, or ended early.
class EFilerException : public EDravexError {
public:
    using EDravexError::EDravexError;
};

// Little-endian binary output of particles (32-bit integers, IEEE floats and doubles).
class TParticleWriter {
public:
    void WriteInteger(int32_t value);
    void WriteFloat(float value);
    void WriteDouble(double value);
    // Its length as an integer, then its bytes.
    void WriteString(const std::string& text);
    // x, y and z as three floats.
    void WriteVector3(const TVector& v);
    std::vector<uint8_t> Data;
};

// Reads what TParticleWriter wrote; running past the end raises EFilerException naming source.
class TParticleReader {
public:
    TParticleReader(const uint8_t* data, size_t size, std::string source = "particle data");
    int32_t ReadInteger();
    float ReadFloat();
    double ReadDouble();
    std::string ReadString();
    // Three floats; w is given by the caller (1 for points, 0 for directions).
    TVector ReadVector3(float w);
    bool AtEnd() const { return FPos >= FSize; }
    const std::string& Source() const { return FSource; }
    // Raises the unknown-version error for className when version is not expected.
    void CheckVersion(int32_t version, int32_t expected, const char* className) const;

private:
    void Need(size_t bytes);
    const uint8_t* FData;
    size_t FSize, FPos = 0;
    std::string FSource;
};

// Key=Value pairs of a manager's saved properties, in order; numbers use ".".
using TPFXProperties = std::vector<std::pair<std::string, std::string>>;
// The value of key in props (exact match), or nullptr.
const std::string* FindPFXProperty(const TPFXProperties& props, const std::string& key);
// Shortest text that reads back to the same float, with ".".
std::string PFXFloatToStr(double value);
// A number of a saved property; EConvertError naming key when text is not one.
double PFXStrToFloat(const std::string& text, const std::string& key);

// One particle. Owned by its manager, which reuses the storage of dead particles.
class TGLParticle {
public:
    TGLParticle() = default;
    TGLParticle(const TGLParticle&) = delete;
    TGLParticle& operator=(const TGLParticle&) = delete;
    virtual ~TGLParticle() = default;

    TVector Position{0, 0, 0, 1}; // world point
    TVector Velocity{0, 0, 0, 0}; // world units per second
    double CreationTime = 0;      // seconds of cadencer time
    int ID = 0;                   // running number within the manager
    float EffectScale = 1;        // multiplies the drawn size

    TGLParticleFXManager* Manager() const { return FManager; }
    virtual const char* ClassName() const { return "TGLParticle"; }
    // Version 0, position, velocity, creation time, effect scale.
    virtual void WriteToStream(TParticleWriter& writer) const;
    virtual void ReadFromStream(TParticleReader& reader);

protected:
    // Back to a new particle's state before the storage is reused.
    virtual void Reset();

private:
    friend class TGLParticleFXManager;
    TGLParticleFXManager* FManager = nullptr;
};

// How a particle kind is drawn relative to the others (see TGLParticleFXRenderer).
enum TPFXSortAccuracy { saLow, saOneTenth, saOneHalf, saHigh };

// Owns and moves particles; progressed by its cadencer, drawn by its renderer. Created
// without owner by whoever holds it, or handed to FreeWhenEmpty to die with its last particle.
class TGLParticleFXManager : public TGLCadenceAbleComponent {
public:
    TGLParticleFXManager();
    ~TGLParticleFXManager() override;

    std::string Name;
    // Velocity kept per second of age: 1 keeps it, 0.5 halves it every second.
    float Friction = 1;
    // How this manager's particles blend (the renderer may force additive for all).
    TBlendingMode BlendingMode = TBlendingMode::bmAdditive;

    // Progressed by this cadencer (not owned; nullptr for none).
    TGLCadencer* Cadencer() const { return FCadencer; }
    void SetCadencer(TGLCadencer* cadencer);
    // Drawn by this renderer (not owned; nullptr for none).
    TGLParticleFXRenderer* Renderer() const { return FRenderer; }
    void SetRenderer(TGLParticleFXRenderer* renderer);

    // A new particle dated at CreationTimeNow(), with the next ID, appended to the list. The
    // caller sets its position and velocity. Owned by the manager.
    TGLParticle* CreateParticle();
    // n particles at once; returns the first of them (nullptr when n <= 0).
    TGLParticle* CreateParticles(int n);
    int ParticleCount() const { return static_cast<int>(FParticles.size()); }
    // Particle i of the list (0 <= i < ParticleCount()); an assertion error otherwise.
    TGLParticle* Particles(int i) const;
    // Frees every particle.
    void ClearParticles();

    // Seconds of cadencer time of the last progression.
    double CurrentTime() const { return FCurrentTime; }
    // The date given to new particles: the cadencer's current time, or CurrentTime() without.
    double CreationTimeNow() const;
    // Seconds of age after which particles die; infinity for immortal ones.
    virtual double MaxParticleAge() const { return std::numeric_limits<double>::infinity(); }

    // Gives up the caller's ownership: the manager frees itself in the first progression in
    // which it holds no particle (or at exit, when no cadencer progresses it any more).
    static void FreeWhenEmpty(std::unique_ptr<TGLParticleFXManager> manager);
    bool AutoFreeWhenEmpty() const { return FAutoFree; }

    // Moves the particles by their velocity, applies friction, removes the dead; then frees
    // the manager when it is flagged and empty. Called by the cadencer.
    void DoProgress(const TProgressTimes& times) override;

    // --- drawing (called by the renderer, possibly without GL) ---
    // The picture the particles are textured with, or nullptr for plain colour.
    virtual const TImage* SpriteImage() const { return nullptr; }
    // Counts changes of SpriteImage's pixels.
    virtual unsigned SpriteRevision() const { return 0; }
    // Appends the particle's triangles to builder.
    virtual void BuildParticle(const TGLParticle& p, TParticleBuilder& builder) const;
    // Whether the particles fade out towards their edges (soft sprites such as smoke), so that
    // filling them at a reduced resolution looks the same; lines and polygons are sharp.
    virtual bool SoftEdged() const { return false; }

    virtual const char* ClassName() const { return "TGLParticleFXManager"; }
    // The manager's saved properties; defaults are not written.
    virtual void WriteProperties(TPFXProperties& props) const;
    // Reads what WriteProperties wrote; absent keys keep their value. Bad numbers raise
    // EConvertError naming the key.
    virtual void ReadProperties(const TPFXProperties& props);
    // The whole particle list, in order, each after its class name.
    void WriteParticles(TParticleWriter& writer) const;
    // Replaces the particles by those of reader (EFilerException on other particle classes).
    void ReadParticles(TParticleReader& reader);

protected:
    // Makes the storage of one particle of this manager's class.
    virtual std::unique_ptr<TGLParticle> NewParticle() const { return std::make_unique<TGLParticle>(); }
    // Called for every particle that CreateParticle makes, after dating it.
    virtual void ParticleCreated(TGLParticle& p) { (void)p; }

private:
    friend class TGLParticleFXRenderer;
    friend class TGLSourcePFXEffect;
    TGLParticle* AddParticle();
    void RemoveDead();

    TGLCadencer* FCadencer = nullptr;
    TGLParticleFXRenderer* FRenderer = nullptr;
    std::vector<TGLSourcePFXEffect*> FSources; // effects emitting here, not owned
    std::vector<std::unique_ptr<TGLParticle>> FParticles;
    std::vector<std::unique_ptr<TGLParticle>> FSpare; // storage of dead particles, reused
    double FCurrentTime = 0;
    int FNextID = 0;
    bool FAutoFree = false;
};

// A key of a life-coloured manager: at LifeTime seconds of age the particle has these
// colours (RGBA) and its size is the manager's ParticleSize times SizeScale.
struct TPFXLifeColor {
    double LifeTime = 1;
    TVector ColorInner{0, 0, 0, 0};
    TVector ColorOuter{0, 0, 0, 0};
    float SizeScale = 1;
};

// The ordered keys of a life-coloured manager (kept in the order added).
class TPFXLifeColors {
public:
    void Clear() { FItems.clear(); }
    TPFXLifeColor& Add() { return FItems.emplace_back(); }
    TPFXLifeColor& Add(double lifeTime, const TVector& inner, const TVector& outer = {0, 0, 0, 0},
                       float sizeScale = 1);
    int Count() const { return static_cast<int>(FItems.size()); }
    // Key i (0 <= i < Count()); an assertion error otherwise.
    TPFXLifeColor& Items(int i);
    const TPFXLifeColor& Items(int i) const;
    // The last key's LifeTime, or infinity without keys.
    double MaxLifeTime() const;

private:
    std::vector<TPFXLifeColor> FItems;
};

// The colours and size scale of a particle of the given age.
struct TPFXLifeSample {
    TVector Inner, Outer;
    float SizeScale = 1;
    bool HasSizeScale = false; // false when there are no keys
};

// Managers whose particles change colour and size with age, and die at the last key's age.
class TGLLifeColoredPFXManager : public TGLParticleFXManager {
public:
    float ParticleSize = 1; // world units (half the sprite's side)
    TVector ColorInner{0, 0, 0, 0};
    TVector ColorOuter{0, 0, 0, 0};
    TPFXLifeColors LifeColors;

    // From the manager's colours at age 0 to the first key, then between the keys around
    // age; the last key beyond it.
    TPFXLifeSample ComputeLifeColors(double age) const;
    double MaxParticleAge() const override { return LifeColors.MaxLifeTime(); }

    const char* ClassName() const override { return "TGLLifeColoredPFXManager"; }
    void WriteProperties(TPFXProperties& props) const override;
    void ReadProperties(const TPFXProperties& props) override;
};

// The renderer object: one scene object drawing the particles of every manager attached to
// it, farthest first. It gathers and sorts the particles and builds the frame's triangles
// here; engine/gl draws them in one call with one texture holding every sprite picture.
class TGLParticleFXRenderer : public TGLBaseSceneObject {
public:
    TGLParticleFXRenderer();
    ~TGLParticleFXRenderer() override;

    // bmAdditive draws every manager additively; otherwise each manager's own mode counts.
    TBlendingMode BlendingMode = TBlendingMode::bmTransparency;
    // saHigh sorts exactly; the others sort into depth classes, as many as 1/32, 1/10 or 1/2
    // of the particles, keeping list order inside a class.
    TPFXSortAccuracy ZSortAccuracy = saHigh;
    // Particles farther than this (world units along the view) are drawn first, unsorted;
    // 0 sorts all.
    float ZMaxDistance = 0;
    // The resolution the soft particles (smoke, fire, dust) are filled at, as a divisor of the
    // view's: 1 draws them straight into the view; 2 into a picture of half the width and
    // height, laid over the view afterwards (a quarter of the pixels to blend, for soft sprites
    // the same picture to the eye). 0 picks 2 on software rasterizers of at most four threads
    // while the soft particles
    // would cover the view more than twice over (see LastSoftCoverage), where blending them is
    // most of the frame, and 1 otherwise: laying the picture over the view costs about one
    // covering of it.
    int FillDivisor = 0;

    int ManagerCount() const { return static_cast<int>(FManagers.size()); }
    TGLParticleFXManager* Managers(int i) const { return FManagers.at(i); }

    // Particles drawn in the last frame, and the milliseconds spent sorting them.
    int LastParticleCount() const { return FLastParticleCount; }
    double LastSortTime() const { return FLastSortTime; }

    // What the frame is built for: the view matrix (world to eye) and linear fog.
    struct TFrameSettings {
        TMatrix View;
        bool Fog = false;
        float FogStart = 0, FogEnd = 1;
        TVector FogColor{0, 0, 0, 1};
        // Pixels a unit spans at a depth of one unit (half the view's height times the
        // projection's y scale); 0 leaves LastSoftCoverage at 0.
        float PixelsPerUnit = 0;
    };
    // One vertex of the frame: world position, premultiplied colour, atlas coordinates.
    struct TVertex {
        float X, Y, Z;
        float R, G, B, A;
        float S, T;
    };
    // Gathers, sorts and builds the triangles of every particle in front of the eye.
    // The result stays valid until the next call.
    const std::vector<TVertex>& BuildFrame(const TFrameSettings& settings);
    // The frame's vertices in runs of soft-edged and sharp-edged managers' particles, in
    // drawing order: a caller filling the soft ones elsewhere draws the sharp ones after them.
    struct TRun {
        int First, Count;
        bool Sharp;
    };
    const std::vector<TRun>& Runs() const { return FRuns; }
    // The last frame's vertices (what BuildFrame returned).
    const std::vector<TVertex>& Vertices() const { return FVertices; }
    // The pixels the last frame's soft sprites cover, each counted as often as it is covered
    // (0 without TFrameSettings::PixelsPerUnit).
    double LastSoftCoverage() const { return FLastSoftCoverage; }

    // One picture holding every manager's sprite picture and a white corner for plain
    // colour; rebuilt by BuildFrame when a picture changed. AtlasRevision counts rebuilds.
    const TImage& Atlas() const { return FAtlas; }
    unsigned AtlasRevision() const { return FAtlasRevision; }

private:
    friend class TGLParticleFXManager;
    friend class TParticleBuilder;
    struct TAtlasEntry {
        const TGLParticleFXManager* Owner; // the manager whose picture it is
        const TImage* Image;
        unsigned Revision;
        float S0, T0, S1, T1;
    };
    struct TSortItem {
        float Depth;
        int Order; // gathering order, for stable classes
        const TGLParticle* Particle;
    };
    void AddManager(TGLParticleFXManager* manager);
    void RemoveManager(TGLParticleFXManager* manager);
    void UpdateAtlas();
    void SortItems();

    std::vector<TGLParticleFXManager*> FManagers; // not owned
    std::vector<TSortItem> FItems, FSortScratch;
    std::vector<int> FClassCounts;
    std::vector<TVertex> FVertices;
    std::vector<TRun> FRuns;
    double FLastSoftCoverage = 0;
    std::vector<TAtlasEntry> FAtlasEntries;
    TImage FAtlas;
    unsigned FAtlasRevision = 0;
    int FLastParticleCount = 0;
    double FLastSortTime = 0;
};

// Given to managers while the renderer builds a frame: the camera's axes and helpers that
// append coloured, textured triangles with the manager's blending and the frame's fog.
class TParticleBuilder {
public:
    // Camera right and up in world space as read from the view matrix, and unit copies.
    TVector Right, Up, RightN, UpN;
    // The eye's position and viewing direction (unit, world space).
    TVector Eye, ViewDirection;
    // The manager being built and its sprite picture's place in the atlas.
    const TGLParticleFXManager* Manager = nullptr;
    float S0 = 0, T0 = 0, S1 = 1, T1 = 1;

    // A triangle with a straight (not premultiplied) colour per corner, untextured.
    void Triangle(const TVector& a, const TVector& ca, const TVector& b, const TVector& cb, const TVector& c,
                  const TVector& cc);
    // A camera-facing square of half-side size around centre, turned by angle radians, of
    // one colour, textured with the part (s0, t0)-(s1, t1) of the manager's picture (0..1).
    // It fades out as its centre comes nearer the eye than twice its size, and is gone at its
    // size: closer, it would be a flat wash over the whole view.
    void Sprite(const TVector& centre, float size, float angle, const TVector& colour, float s0 = 0,
                float t0 = 0, float s1 = 1, float t1 = 1);
    // The fog factor of the particle being built (1: no fog).
    float FogFactor = 1;
    // Pixels a unit spans at a depth of one (0: none), and the soft sprites' pixels so far.
    float PixelsPerUnit = 0;
    double SoftPixels = 0;
    // Whether a particle of this colour (straight, not premultiplied) leaves every pixel of
    // an 8-bit frame as it was: it changes none by half a step (an additive one wholly in the
    // fog adds nothing).
    bool Invisible(const TVector& colour) const;

private:
    friend class TGLParticleFXRenderer;
    void Emit(const TVector& p, const TVector& colour, float s, float t);
    std::vector<TGLParticleFXRenderer::TVertex>* FOut = nullptr;
    bool FAdditive = false;
    TVector FFogColor;
    float FWhiteS = 0, FWhiteT = 0;
};

// How a source effect places its particles.
enum TGLSourcePFXPositionMode { spmAbsoluteOffset, spmRelative };
enum TGLSourcePFXVelocityMode { svmAbsolute, svmRelative };
// The shape of the random offsets within the dispersions.
enum TGLSourcePFXDispersionMode { sdmFast, sdmIsotropic };

// An effect of a scene object that emits particles into its Manager: about one every
// ParticleInterval seconds while Enabled, or Burst at will. Owned by the object's Effects.
class TGLSourcePFXEffect : public TGLObjectEffect {
public:
    // Not owned; cleared when the manager dies.
    TGLParticleFXManager* Manager() const { return FManager; }
    void SetManager(TGLParticleFXManager* manager);

    // Seconds between two particles; 0 emits none; a negative value is stored as 0.
    double ParticleInterval() const { return FParticleInterval; }
    void SetParticleInterval(double seconds);

    TVector InitialPosition{0, 0, 0, 1};
    TVector InitialVelocity{0, 0, 0, 0};
    float PositionDispersion = 0; // world (or local) units around InitialPosition
    float VelocityDispersion = 0; // units per second around InitialVelocity
    TGLSourcePFXPositionMode PositionMode = spmAbsoluteOffset;
    TGLSourcePFXVelocityMode VelocityMode = svmAbsolute;
    // sdmFast: a random offset in a cube; sdmIsotropic: in a ball.
    TGLSourcePFXDispersionMode DispersionMode = sdmFast;
    bool Enabled = true;
    // Multiplies the size of the particles emitted (their EffectScale).
    float EffectScale = 1;

    // count particles at once, dated at time (cadencer seconds), at the effect's position
    // plus a random offset within PositionDispersion, with InitialVelocity (turned by the
    // object with svmRelative) plus a random velocity within VelocityDispersion. Nothing
    // without a manager or an owner object, or for count <= 0.
    void Burst(double time, int count);
    // Accumulates the frame and emits the particles of the whole intervals it holds.
    void DoProgress(const TProgressTimes& times) override;
    ~TGLSourcePFXEffect() override;

private:
    friend class TGLParticleFXManager;
    TGLParticleFXManager* FManager = nullptr;
    double FParticleInterval = 0;
    double FTimeRemainder = 0;
};

// Creates a manager or a particle by class name (matched ignoring case), or nullptr for an
// unknown name. Every kind of the engine is registered; RegisterPFXClass adds others.
std::unique_ptr<TGLParticleFXManager> CreatePFXManagerByName(const std::string& className);
std::unique_ptr<TGLParticle> CreateParticleByName(const std::string& className);
void RegisterPFXManagerClass(const std::string& className,
                             std::function<std::unique_ptr<TGLParticleFXManager>()> factory);
void RegisterParticleClass(const std::string& className,
                           std::function<std::unique_ptr<TGLParticle>()> factory);
