#pragma once
// The 2D playback channels that voice sets, music and one-shot sounds play on: load a
// sample from memory, play it on a channel, stop, volume 0..255, playing?, position in
// samples, reposition, pause. The front end hands the world an adapter over the sound
// manager's channels; the silent implementation below keeps the same timing with no device.

#include <cstdint>
#include <map>
#include <string>

class TSoundChannels;

class TPlaybackChannels {
public:
    virtual ~TPlaybackChannels() = default;

    // Loads a sample from a file's bytes (WAV or MP3); a handle above 0. fileName names the
    // data in errors (EFileError when it is not a sound).
    virtual int LoadSample(const std::string& data, bool loop, const std::string& fileName) = 0;
    // Frees a sample; its channels stop. Unknown handles are ignored.
    virtual void FreeSample(int sample) = 0;
    // Starts the sample from its beginning on a free channel; the channel (0 or more), or -1.
    virtual int PlaySound(int sample) = 0;
    // Stops the channel; it is free again. Unknown channels are ignored.
    virtual void StopSound(int channel) = 0;
    // 0 (silent) to 255 (full).
    virtual void SetVolume(int channel, int volume) = 0;
    // Whether the channel is playing (a paused channel still is).
    virtual bool IsPlaying(int channel) const = 0;
    // The sample frame the channel plays, counted from the start of the sample.
    virtual int64_t GetCurrentPosition(int channel) const = 0;
    virtual void SetCurrentPosition(int channel, int64_t position) = 0;
    virtual void SetPaused(int channel, bool paused) = 0;
};

// Channels without a device: a channel's position advances with the time given to Advance
// at its sample's rate, so game code sees the timing of a real device, deterministically.
// A sample's rate and length come from its WAV or MP3 header; an MP3's length is not known
// without decoding, so it plays until stopped.
class TSilentPlaybackChannels : public TPlaybackChannels {
public:
    int LoadSample(const std::string& data, bool loop, const std::string& fileName) override;
    void FreeSample(int sample) override;
    int PlaySound(int sample) override;
    void StopSound(int channel) override;
    void SetVolume(int channel, int volume) override;
    bool IsPlaying(int channel) const override;
    int64_t GetCurrentPosition(int channel) const override;
    void SetCurrentPosition(int channel, int64_t position) override;
    void SetPaused(int channel, bool paused) override;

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
};

// The playback slots on a sound manager's channels (what the game window hands the world):
// voices, music and one-shot sounds are heard on the device, at the master volume, paused
// with the manager.
class TSoundManagerChannels : public TPlaybackChannels {
public:
    // channels: the sound manager's, not owned; it must outlive this adapter.
    explicit TSoundManagerChannels(TSoundChannels& channels) : FChannels(channels) {}

    int LoadSample(const std::string& data, bool loop, const std::string& fileName) override;
    void FreeSample(int sample) override;
    int PlaySound(int sample) override;
    void StopSound(int channel) override;
    void SetVolume(int channel, int volume) override;
    bool IsPlaying(int channel) const override;
    int64_t GetCurrentPosition(int channel) const override;
    void SetCurrentPosition(int channel, int64_t position) override;
    void SetPaused(int channel, bool paused) override;

private:
    TSoundChannels& FChannels;
};
