#pragma once
// Silent 2D playback channels for voice sets, music and one-shot sounds when there is no sound
// device (headless): the sound manager's channel interface with the same timing and no sound.

#include "engine/sound/Sound.h"

#include <cstdint>
#include <map>
#include <string>

// Channels without a device: a channel's position advances with the time given to Advance
// at its sample's rate, so game code sees the timing of a real device, deterministically.
// A sample's rate and length come from its WAV or MP3 header; an MP3's length is not known
// without decoding, so it plays until stopped.
class TSilentPlaybackChannels : public TSoundChannels {
public:
    // Reads the sample's rate and length from its header (the data is never decoded; name is
    // not used: every sample is accepted).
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

    // Lets seconds of time pass on every unpaused channel.
    void Advance(double seconds);
    // The volume last set on a playing channel, -1 when it does not play (for tests).
    int Volume(int channel) const;
    bool IsPaused(int channel) const;
    int PlayingCount() const { return static_cast<int>(FChannels.size()); }

    // The sample rate and frame count read from a WAV or MP3 file's header: 22050 and -1
    // (unknown) when the header says nothing usable.
    static void ReadHeader(const std::string& data, int& rate, int64_t& frames);

private:
    struct TSample {
        int Rate = 22050;
        int64_t Frames = -1; // -1: unknown, plays until stopped
        bool Loop = false;
    };
    struct TChannel {
        int Sample = 0;
        double Position = 0; // frames
        int Volume = 255;
        bool Paused = false;
    };
    std::map<int, TSample> FSamples;
    std::map<int, TChannel> FChannels;
    int FNextSample = 1;
    int FNextChannel = 0; // channel numbers are never reused
};
