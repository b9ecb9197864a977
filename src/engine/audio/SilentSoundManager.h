#pragma once
// The sound manager used when no sound device opens (and by headless runs): nothing is
// heard, but time passes as on a device. Sounds play for their length at their frequency,
// loop, end, pause; channel positions advance with the game time the manager is progressed
// by (so a headless run is deterministic).

#include "engine/sound/Sound.h"

#include <unordered_map>
#include <vector>

class TGLSMSilent : public TGLSoundManager {
public:
    // Channels that can play at once.
    static constexpr int ChannelCount = 32;

    TGLSMSilent();
    ~TGLSMSilent() override;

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
    // The channel's volume 0..255 (-1 for a finished channel): what a device would be given.
    int ChannelVolume(int channel) const;

protected:
    bool DoActivate() override { return true; }
    void DoDeActivate() override {}
    void UpdateListener(const TVector&, const TVector&, const TVector&, const TVector&) override {}
    bool StartSource(TGLSoundSource& source, const TSoundPCM& pcm) override;
    void UpdateSource(TGLSoundSource&) override {}
    void StopSource(TGLSoundSource& source) override;
    bool SourceEnded(const TGLSoundSource& source) const override;
    void AdvanceTime(double seconds) override;

private:
    struct TSample {
        int64_t Frames = 0;
        int Rate = 0;
        bool Loop = false;
    };
    struct TChannel {
        int Sample = 0; // 0: free
        double Position = 0;
        bool Paused = false;
        int Volume = 255;
        int Generation = 0;
    };
    struct TSourceInfo {
        int64_t Frames;
        int Rate;
    };
    TChannel* Channel(int channel);
    const TChannel* Channel(int channel) const;

    std::unordered_map<int, TSample> FSamples;
    int FNextSample = 1;
    std::vector<TChannel> FChannels;
    std::unordered_map<const TGLSoundSource*, TSourceInfo> FSourceInfo;
};
