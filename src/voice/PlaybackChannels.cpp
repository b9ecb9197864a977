/*
 * Simulates sound playback without output: samples are reduced to a rate, a length in frames and a
 * loop flag, and channels are positions moving through them. Loading parses the WAV or MP3 header,
 * playing creates a channel that refers to its sample by handle, and Advance is what moves time
 * on, so a channel ends only there, by StopChannel or when its sample is freed. Handles and
 * channel numbers come from counters and are not reused after removal.
 */
#include "voice/PlaybackChannels.h"

#include "engine/sound/Sound.h"

#include <algorithm>
#include <cmath>

namespace {

// Builds the value from the last byte down, so bytes 0x22 0x56 give 0x5622, or 22050. The caller
// must make sure the bytes exist.
uint32_t ReadLE(const std::string& data, size_t at, int bytes) {
    uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(data[at + static_cast<size_t>(i)]);
    return value;
}

// Walks the RIFF chunks until "data". Frames is left untouched when no usable "fmt " chunk came
// first, so the caller must preset it.
bool ReadWaveHeader(const std::string& data, int& rate, int64_t& frames) {
    if (data.size() < 12 || data.compare(0, 4, "RIFF") != 0 || data.compare(8, 4, "WAVE") != 0) return false;
    int channels = 0, bits = 0;
    size_t at = 12;
    while (at + 8 <= data.size()) {
        const uint32_t size = ReadLE(data, at + 4, 4);
        const size_t body = at + 8;
        if (data.compare(at, 4, "fmt ") == 0 && body + 16 <= data.size()) {
            channels = static_cast<int>(ReadLE(data, body + 2, 2));
            rate = static_cast<int>(ReadLE(data, body + 4, 4));
            bits = static_cast<int>(ReadLE(data, body + 14, 2));
        } else if (data.compare(at, 4, "data") == 0) {
            // For 2 channels of 16 bits a frame is 4 bytes, so 176400 data bytes are 44100 frames.
            // The test avoids dividing by zero when no format was read.
            const int frameBytes = channels * bits / 8;
            if (frameBytes > 0) frames = static_cast<int64_t>(size) / frameBytes;
            return rate > 0;
        }
        // A chunk claiming more bytes than remain ends the walk; the subtraction cannot wrap
        // because the loop condition keeps body within the data.
        if (size > data.size() - body) break;
        // Chunks are padded to an even length: a 5-byte body is followed by one filler byte.
        at = body + size + (size & 1);
    }
    return rate > 0;
}

bool ReadMp3Header(const std::string& data, int& rate) {
    size_t at = 0;
    if (data.size() >= 10 && data.compare(0, 3, "ID3") == 0) {
        uint32_t size = 0;
        // An ID3 tag size holds 7 bits per byte, so 0, 0, 2, 1 means 2 * 128 + 1 = 257 and the
        // search starts at 267.
        for (size_t i = 6; i < 10; ++i) size = (size << 7) | (static_cast<unsigned char>(data[i]) & 0x7F);
        at = 10 + size;
    }
    static const int Rates[3] = {44100, 48000, 32000};
    for (; at + 4 <= data.size(); ++at) {
        const auto b0 = static_cast<unsigned char>(data[at]), b1 = static_cast<unsigned char>(data[at + 1]),
                   b2 = static_cast<unsigned char>(data[at + 2]);
        // A frame header starts with eleven set bits; anything else moves the search on by one
        // byte.
        if (b0 != 0xFF || (b1 & 0xE0) != 0xE0) continue;
        const int version = (b1 >> 3) & 3, layer = (b1 >> 1) & 3, rateIndex = (b2 >> 2) & 3;
        if (version == 1 || layer == 0 || rateIndex == 3) continue;
        // Version 3 is MPEG-1 at the full rate, 2 halves it and 0 quarters it: 44100, 22050 or
        // 11025 for rate index 0.
        rate = Rates[rateIndex] / (version == 3 ? 1 : version == 2 ? 2 : 4);
        return true;
    }
    return false;
}

} // namespace

void TSilentPlaybackChannels::ReadHeader(const std::string& data, int& rate, int64_t& frames) {
    rate = 22050;
    frames = -1;
    int wavRate = 0;
    if (ReadWaveHeader(data, wavRate, frames)) {
        rate = wavRate;
        return;
    }
    // The WAV attempt can set frames and still fail on a zero rate, so the length goes back to
    // unknown (-1). It stays so for MP3, and an unrecognised format keeps the rate of 22050.
    frames = -1;
    int mp3Rate = 0;
    if (ReadMp3Header(data, mp3Rate)) rate = mp3Rate;
}

int TSilentPlaybackChannels::LoadSample(const uint8_t* data, size_t size, bool loop, const std::string&) {
    TSample sample;
    ReadHeader(std::string(reinterpret_cast<const char*>(data), size), sample.Rate, sample.Frames);
    sample.Loop = loop;
    FSamples[FNextSample] = sample;
    return FNextSample++;
}

void TSilentPlaybackChannels::FreeSample(int handle) {
    // Channels go together with their sample, since Advance looks the sample up with at(), which
    // throws for a missing handle.
    std::erase_if(FChannels, [&](const auto& entry) { return entry.second.Sample == handle; });
    FSamples.erase(handle);
}

int TSilentPlaybackChannels::SampleFrequency(int handle) const {
    auto it = FSamples.find(handle);
    return it == FSamples.end() ? 0 : it->second.Rate;
}

int64_t TSilentPlaybackChannels::SampleLength(int handle) const {
    auto it = FSamples.find(handle);
    // An unknown length is reported as 0, the same as a missing sample.
    return it == FSamples.end() ? 0 : std::max<int64_t>(it->second.Frames, 0);
}

int TSilentPlaybackChannels::PlaySample(int handle) {
    if (!FSamples.count(handle)) return -1;
    const int channel = FNextChannel++;
    FChannels[channel] = TChannel{handle, 0, 255, false};
    return channel;
}

void TSilentPlaybackChannels::StopChannel(int channel) {
    FChannels.erase(channel);
}

void TSilentPlaybackChannels::SetChannelVolume(int channel, int volume) {
    if (auto it = FChannels.find(channel); it != FChannels.end())
        it->second.Volume = std::clamp(volume, 0, 255);
}

bool TSilentPlaybackChannels::ChannelPlaying(int channel) const {
    return FChannels.count(channel) != 0;
}

int64_t TSilentPlaybackChannels::ChannelPosition(int channel) const {
    auto it = FChannels.find(channel);
    return it == FChannels.end() ? 0 : static_cast<int64_t>(std::floor(it->second.Position));
}

void TSilentPlaybackChannels::SetChannelPosition(int channel, int64_t position) {
    if (auto it = FChannels.find(channel); it != FChannels.end())
        it->second.Position = static_cast<double>(position);
}

void TSilentPlaybackChannels::SetChannelPaused(int channel, bool paused) {
    if (auto it = FChannels.find(channel); it != FChannels.end()) it->second.Paused = paused;
}

int TSilentPlaybackChannels::Volume(int channel) const {
    auto it = FChannels.find(channel);
    return it == FChannels.end() ? -1 : it->second.Volume;
}

bool TSilentPlaybackChannels::IsPaused(int channel) const {
    auto it = FChannels.find(channel);
    return it != FChannels.end() && it->second.Paused;
}

void TSilentPlaybackChannels::Advance(double seconds) {
    for (auto it = FChannels.begin(); it != FChannels.end();) {
        TChannel& channel = it->second;
        const TSample& sample = FSamples.at(channel.Sample);
        // Half a second at 22050 adds 11025 frames. The position is fractional, so short steps
        // lose nothing to rounding.
        if (!channel.Paused) channel.Position += seconds * sample.Rate;
        // A sample of unknown length never reaches an end and plays until stopped or freed.
        if (sample.Frames >= 0 && channel.Position >= static_cast<double>(sample.Frames)) {
            if (sample.Loop && sample.Frames > 0) {
                // Keeps the overshoot, even over several loops: position 2500 in 1000 frames
                // becomes 500. A looping sample of 0 frames is removed instead, as fmod by zero
                // gives NaN.
                channel.Position = std::fmod(channel.Position, static_cast<double>(sample.Frames));
            } else {
                // Erase returns the next entry, so the increment below must be skipped.
                it = FChannels.erase(it);
                continue;
            }
        }
        ++it;
    }
}
