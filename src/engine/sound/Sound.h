#pragma once
// Sound as data: the library of named samples, emitters attached to scene objects, the sound
// manager that the backends (engine/audio: OpenAL Soft, or a silent one with the same timing)
// derive from, and the small channel API that 2D playback slots and voice sets use. Nothing
// here talks to a sound device; without a manager, emitters simply do not play.

#include "engine/base/Cadencer.h"
#include "engine/scene/SceneObject.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Decoded sound: interleaved signed 16-bit frames.
struct TSoundPCM {
    int Channels = 1;
    int SampleRate = 22050; // frames per second
    std::vector<int16_t> Samples;

    int64_t Frames() const { return Channels > 0 ? static_cast<int64_t>(Samples.size()) / Channels : 0; }
};

// The sound as a 16-bit PCM WAV file's bytes (the generators' and tests' sounds in memory).
std::vector<uint8_t> EncodeWAV(const TSoundPCM& pcm);

// Turns a sound file's bytes into PCM; raises EFileError naming name when it cannot.
using TSoundDecoder = std::function<TSoundPCM(const uint8_t* data, size_t size, const std::string& name)>;
// Installed by engine/audio; empty until then (samples then stay undecoded).
void SetSoundDecoder(TSoundDecoder decoder);
const TSoundDecoder& SoundDecoder();

// A named sound: the file's bytes, decoded once when a decoder is installed.
class TGLSoundSample {
public:
    TGLSoundSample(std::string name, std::string fileName, std::vector<uint8_t> data);

    const std::string& Name() const { return FName; }
    const std::string& FileName() const { return FFileName; }
    const std::vector<uint8_t>& Data() const { return FData; }
    // Distinguishes samples for backend caches (never reused within a process).
    uint64_t Serial() const { return FSerial; }
    // The decoded sound, decoding it on first use; nullptr without a decoder. Raises
    // EFileError naming the file when the data is not a sound.
    const TSoundPCM* PCM();

private:
    std::string FName, FFileName;
    std::vector<uint8_t> FData;
    uint64_t FSerial;
    std::unique_ptr<TSoundPCM> FPCM;
};

// Named samples, found by name ignoring case.
class TGLSoundLibrary {
public:
    // Reads fileName through the file service and adds it as name, or as the file name without
    // folder and extension when name is empty. A decoder, when installed, checks the data at
    // once. Errors (missing or undecodable file) are EFileError naming the file; a sample of
    // the same name is replaced. Returns the sample (owned by the library).
    TGLSoundSample* AddFile(const std::string& fileName, const std::string& name = "");
    // The same from bytes already in memory; fileName only names them in errors.
    TGLSoundSample* AddData(const std::string& name, std::vector<uint8_t> data,
                            const std::string& fileName = "");
    // The sample named name, or nullptr.
    TGLSoundSample* Find(const std::string& name) const;
    int Count() const { return static_cast<int>(FSamples.size()); }
    TGLSoundSample* Samples(int i) const { return FSamples.at(static_cast<size_t>(i)).get(); }
    // Frees every sample (sounds playing them stop at the manager's next progression).
    void Clear();
    ~TGLSoundLibrary();

private:
    friend class TGLSoundManager;
    std::vector<std::unique_ptr<TGLSoundSample>> FSamples;
};

// The file name without folders (either slash) and without its last extension.
std::string SoundNameFromFileName(const std::string& fileName);

// What an emitter plays and how.
struct TGLBaseSoundSource {
    TGLSoundLibrary* SoundLibrary = nullptr; // not owned
    std::string SoundName;
    float Volume = 1;        // 0 to 1
    float MinDistance = 1;   // world units within which the sound is at full volume
    float MaxDistance = 100; // world units beyond which it gets no quieter
    // Times the sound plays; 999999 or more loops continuously.
    int NbLoops = 1;
    // Playback rate in Hz; 0 plays at the sample's own rate.
    int Frequency = 0;
};

// Loop counts at or above this play continuously.
constexpr int ContinuousLoops = 999999;

class TGLSoundManager;
class TGLBSoundEmitter;

// A sound the manager is playing for an emitter. Changes of volume and frequency reach the
// backend at once. Owned by the manager; gone when the sound ends or is stopped.
class TGLSoundSource {
public:
    TGLBSoundEmitter* Emitter() const { return FEmitter; }
    TGLSoundSample* Sample() const { return FSample; }
    float Volume() const { return FVolume; }
    void SetVolume(float volume);
    // Hz (the sample's own rate when the emitter asked for 0).
    int Frequency() const { return FFrequency; }
    void SetFrequency(int hz);
    int NbLoops() const { return FNbLoops; }
    float MinDistance() const { return FMinDistance; }
    float MaxDistance() const { return FMaxDistance; }
    // World position and velocity (units per second) given to the backend last.
    const TVector& Position() const { return FPosition; }
    const TVector& Velocity() const { return FVelocity; }

    // Backend bookkeeping: a handle and how much has been played (the backend's unit).
    uint32_t Handle = 0;
    double Elapsed = 0;

private:
    friend class TGLSoundManager;
    friend class TGLBSoundEmitter;
    TGLSoundManager* FManager = nullptr;
    TGLBSoundEmitter* FEmitter = nullptr;
    TGLSoundSample* FSample = nullptr;
    uint64_t FSampleSerial = 0;
    float FVolume = 1, FMinDistance = 1, FMaxDistance = 100;
    int FFrequency = 0, FNbLoops = 1;
    TVector FPosition{0, 0, 0, 1}, FVelocity{0, 0, 0, 0};
    bool FPlaced = false;
};

// The channel API of 2D playback: samples loaded from memory, played on numbered channels.
// Channel numbers stay unique for a long while, so a stale number never reaches a newer sound.
class TSoundChannels {
public:
    virtual ~TSoundChannels() = default;
    // Decodes a WAV or MP3 file's bytes into a sample; returns its handle (> 0). EFileError
    // naming name when the data is not a sound. loop: channels playing it loop.
    virtual int LoadSample(const uint8_t* data, size_t size, bool loop, const std::string& name) = 0;
    // Frees the sample (channels playing it stop); unknown handles are ignored.
    virtual void FreeSample(int handle) = 0;
    // The sample's rate in Hz and length in frames; 0 for an unknown handle.
    virtual int SampleFrequency(int handle) const = 0;
    virtual int64_t SampleLength(int handle) const = 0;
    // Starts the sample from its start on a free channel; the channel, or -1 when the handle
    // is unknown or no channel is free.
    virtual int PlaySample(int handle) = 0;
    // Stops the channel; a finished or unknown channel is ignored.
    virtual void StopChannel(int channel) = 0;
    // 0 (silent) to 255 (full), times the manager's master volume.
    virtual void SetChannelVolume(int channel, int volume) = 0;
    // Whether the channel still plays (a paused channel still does); false once it ended.
    virtual bool ChannelPlaying(int channel) const = 0;
    // Frames played from the sample's start; 0 for a finished or unknown channel.
    virtual int64_t ChannelPosition(int channel) const = 0;
    // Continues playing from that frame (clamped to the sample).
    virtual void SetChannelPosition(int channel, int64_t position) = 0;
    virtual void SetChannelPaused(int channel, bool paused) = 0;
};

// The sound manager: 3D sources for emitters that follow their scene objects, a listener
// following a scene object, master volume and pause. Progressed by its cadencer. A backend
// derives from it; the most recently activated manager is the one emitters play on.
class TGLSoundManager : public TGLCadenceAbleComponent, public TSoundChannels {
public:
    TGLSoundManager();
    ~TGLSoundManager() override;

    // Activating opens the backend (false when it cannot: the manager stays inactive).
    bool Active() const { return FActive; }
    bool SetActive(bool value);
    // Pauses every source and channel, or resumes them.
    bool Pause() const { return FPause; }
    void SetPause(bool value);
    // 0 to 1.
    float MasterVolume() const { return FMasterVolume; }
    void SetMasterVolume(float value);
    // The object the sound is heard from (not owned; cleared when it dies).
    TGLBaseSceneObject* Listener() const;
    void SetListener(TGLBaseSceneObject* listener);
    // How fast sounds fade with distance, and how strong the Doppler shift is; read at every
    // progression.
    float RollOffFactor = 1;
    float Doppler = 1;
    // Progressed by this cadencer (not owned).
    TGLCadencer* Cadencer() const { return FCadencer; }
    void SetCadencer(TGLCadencer* cadencer);

    // Moves the listener and the sources to their objects, ends finished sources and, for the
    // silent backend, advances time. Called by the cadencer.
    void DoProgress(const TProgressTimes& times) override;

    int SourceCount() const { return static_cast<int>(FSources.size()); }
    TGLSoundSource* Sources(int i) const { return FSources.at(static_cast<size_t>(i)).get(); }

    // The manager emitters play on: the last activated one still active, or nullptr.
    static TGLSoundManager* ActiveManager();

protected:
    // --- backend ---
    virtual bool DoActivate() = 0;
    virtual void DoDeActivate() = 0;
    virtual void NotifyMasterVolumeChange() {}
    virtual void NotifyPauseChange() {}
    // Listener at position with unit view direction and up, velocity in units per second.
    virtual void UpdateListener(const TVector& position, const TVector& direction, const TVector& up,
                                const TVector& velocity) = 0;
    // Starts source (its sample decoded); false when it cannot play.
    virtual bool StartSource(TGLSoundSource& source, const TSoundPCM& pcm) = 0;
    // Volume, frequency, position, velocity or roll-off changed.
    virtual void UpdateSource(TGLSoundSource& source) = 0;
    virtual void StopSource(TGLSoundSource& source) = 0;
    virtual bool SourceEnded(const TGLSoundSource& source) const = 0;
    // Game seconds passed (the silent backend's clock); called before sources are checked.
    virtual void AdvanceTime(double seconds) { (void)seconds; }

private:
    friend class TGLBSoundEmitter;
    friend class TGLSoundSource;
    friend class TGLSoundLibrary;
    class TListenerWatch;
    // Stops every source of sample in every manager (the library is about to free it).
    static void ForgetSample(const TGLSoundSample* sample);
    TGLSoundSource* StartEmitter(TGLBSoundEmitter& emitter);
    void StopEmitter(TGLBSoundEmitter& emitter);
    void ReleaseSource(size_t index);
    void PlaceSource(TGLSoundSource& source, double dt);

    bool FActive = false, FPause = false;
    float FMasterVolume = 1;
    TGLCadencer* FCadencer = nullptr;
    std::unique_ptr<TListenerWatch> FListenerWatch;
    TVector FListenerPosition{0, 0, 0, 1};
    bool FListenerPlaced = false;
    std::vector<std::unique_ptr<TGLSoundSource>> FSources;
};

// A sound attached to a scene object: set Source, then Playing. Owned by the object's
// Behaviours; freeing it stops its sound.
class TGLBSoundEmitter : public TGLBehaviour {
public:
    ~TGLBSoundEmitter() override;

    TGLBaseSoundSource Source;

    // Whether the sound plays. Setting true starts it on the active manager (nothing happens
    // without one, or when the sample is not found); false stops it. A sound that ended is
    // seen as not playing from the manager's next progression on.
    bool Playing() const { return FPlayingSource != nullptr; }
    void SetPlaying(bool value);
    // The sound being played, for live changes of volume and frequency; nullptr when silent.
    TGLSoundSource* PlayingSource() const { return FPlayingSource; }
    // Moves this emitter from its object's Behaviours to object's, still playing; the sound
    // follows the new object from the next progression.
    void MoveTo(TGLBaseSceneObject& object);

private:
    friend class TGLSoundManager;
    TGLSoundSource* FPlayingSource = nullptr;
    TGLSoundManager* FManager = nullptr;
};
