#pragma once
// The sound manager on OpenAL Soft: emitters become 3D sources (inverse distance, clamped at
// their maximum distance), the listener follows its object, and the channel API plays
// samples on a pool of 2D sources. One manager opens one device.

#include "engine/sound/Sound.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

enum class TOpenALDeviceKind {
    Default,  // the system's default output
    Loopback, // rendered by the program (RenderLoopback): exact and deterministic, for tests
};

class TGLSMOpenAL : public TGLSoundManager {
public:
    static constexpr int ChannelCount = 32;

    // Opens nothing yet: SetActive(true) opens the device.
    explicit TGLSMOpenAL(TOpenALDeviceKind kind = TOpenALDeviceKind::Default, int loopbackRate = 44100);
    ~TGLSMOpenAL() override;

    // Why the last activation failed ("" after a success).
    const std::string& LastError() const { return FLastError; }
    // The device's name (for messages); "" while inactive.
    std::string DeviceName() const;
    // With a loopback device: mixes frames of output (stereo 16-bit), advancing every source
    // and channel by exactly that many frames at the device's rate; returns the mix.
    const std::vector<int16_t>& RenderLoopback(int frames);

    int LoadSample(const uint8_t* data, size_t size, bool loop, const std::string& name) override;
    void FreeSample(int handle) override;
    int SampleFrequency(int handle) const override;
    int64_t SampleLength(int handle) const override;
    int PlaySample(int handle) override;
    void StopChannel(int channel) override;
    void SetChannelVolume(int channel, int volume) override;
    bool ChannelPlaying(int channel) const override;
    int64_t ChannelPosition(int channel) const override;
    void SetChannelPosition(int channel, int64_t position) override;
    void SetChannelPaused(int channel, bool paused) override;

protected:
    bool DoActivate() override;
    void DoDeActivate() override;
    void NotifyMasterVolumeChange() override;
    void NotifyPauseChange() override;
    void UpdateListener(const TVector& position, const TVector& direction, const TVector& up,
                        const TVector& velocity) override;
    bool StartSource(TGLSoundSource& source, const TSoundPCM& pcm) override;
    void UpdateSource(TGLSoundSource& source) override;
    void StopSource(TGLSoundSource& source) override;
    bool SourceEnded(const TGLSoundSource& source) const override;

private:
    struct TDevice;
    struct TSample {
        TSoundPCM PCM;
        bool Loop = false;
        unsigned Buffer = 0; // made when first played on an open device
    };
    struct TChannel {
        int Sample = 0; // 0: free
        bool Paused = false;
        int Generation = 0;
    };
    unsigned BufferFor(const TSoundPCM& pcm);
    unsigned SampleBuffer(TGLSoundSample& sample, const TSoundPCM& pcm);
    int ChannelSlot(int channel) const;
    bool SlotPlaying(int slot) const;
    void ApplyPause(unsigned source, bool ownPause) const;

    TOpenALDeviceKind FKind;
    int FLoopbackRate;
    std::unique_ptr<TDevice> FDevice;
    std::string FLastError;
    std::unordered_map<uint64_t, unsigned> FLibraryBuffers; // by sample serial
    std::unordered_map<int, TSample> FSamples;
    int FNextSample = 1;
    std::vector<TChannel> FChannels;
    std::vector<unsigned> FChannelSources; // AL names, made on activation
    std::vector<int16_t> FMix;
};
