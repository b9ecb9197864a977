// Feeds arbitrary bytes to the sound decoder (WAV, MP3 and whatever else libsndfile reads): it
// must either give sound in the shape it announces or raise the game's error, never crash,
// hang or read out of bounds. A sound decoded must survive being written as a WAV file and
// decoded again unchanged.
#include "engine/audio/SoundDecoder.h"
#include "engine/base/Errors.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TSoundPCM pcm;
    try {
        pcm = DecodeSound(data, size, "fuzz.wav");
    } catch (const EDravexError&) {
        return 0;
    }
    if (pcm.Channels < 1 || pcm.Channels > 8 || pcm.SampleRate < 1 || pcm.SampleRate > 384000) std::abort();
    if (pcm.Samples.empty() || pcm.Samples.size() % static_cast<size_t>(pcm.Channels) != 0) std::abort();
    const std::vector<uint8_t> bytes = EncodeWAV(pcm);
    const TSoundPCM again = DecodeSound(bytes.data(), bytes.size(), "again.wav");
    if (again.Channels != pcm.Channels || again.SampleRate != pcm.SampleRate || again.Samples != pcm.Samples)
        std::abort();
    return 0;
}
