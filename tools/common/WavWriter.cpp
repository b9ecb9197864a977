/*
 * Brings samples to 16 bits, has EncodeWAV build the file's bytes and writes those out in one go.
 * WriteWav ends in WriteWav16, so both share the sample rate check and the output path.
 */
#include "common/WavWriter.h"

#include "engine/sound/Sound.h"

#include <cmath>
#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace tools {

namespace {

void WriteBytes(const std::filesystem::path& fileName, const std::vector<uint8_t>& bytes) {
    std::filesystem::path temp = fileName;
    temp += ".tmp";
    {
        // The stream's scope ends before the rename, so the file is flushed and closed by then.
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) throw std::runtime_error("cannot write \"" + temp.string() + "\"");
    }
    std::error_code error;
    std::filesystem::rename(temp, fileName, error);
    if (error) throw std::runtime_error("cannot rename to \"" + fileName.string() + "\": " + error.message());
}

} // namespace

short FloatToPcm16(float value) {
    // Scaling by 32767 maps 1 to 32767 and -1 to -32767; only values below -1 can reach -32768.
    const float scaled = std::nearbyint(value * 32767.0f);
    // Limits are applied before the cast, since converting an out-of-range float to short is
    // undefined.
    if (!(scaled > -32768.0f)) return -32768; // also catches NaN
    if (scaled > 32767.0f) return 32767;
    return static_cast<short>(scaled);
}

void WriteWav16(const std::filesystem::path& fileName, int sampleRate, std::span<const short> samples) {
    if (sampleRate <= 0) throw std::runtime_error("bad sample rate for \"" + fileName.string() + "\"");
    TSoundPCM pcm;
    pcm.SampleRate = sampleRate;
    pcm.Samples.assign(samples.begin(), samples.end());
    WriteBytes(fileName, EncodeWAV(pcm));
}

void WriteWav(const std::filesystem::path& fileName, int sampleRate, std::span<const float> samples) {
    std::vector<short> pcm(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) pcm[i] = FloatToPcm16(samples[i]);
    WriteWav16(fileName, sampleRate, pcm);
}

} // namespace tools
