#include "common/WavWriter.h"

#include <cmath>
#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace tools {

namespace {

void PutU32(std::vector<unsigned char>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

void PutU16(std::vector<unsigned char>& out, std::uint16_t v) {
    out.push_back(static_cast<unsigned char>(v));
    out.push_back(static_cast<unsigned char>(v >> 8));
}

void PutTag(std::vector<unsigned char>& out, const char* tag) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(tag[i]));
}

void WriteBytes(const std::filesystem::path& fileName, const std::vector<unsigned char>& bytes) {
    std::filesystem::path temp = fileName;
    temp += ".tmp";
    {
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
    const float scaled = std::nearbyint(value * 32767.0f);
    if (!(scaled > -32768.0f)) return -32768; // also catches NaN
    if (scaled > 32767.0f) return 32767;
    return static_cast<short>(scaled);
}

void WriteWav16(const std::filesystem::path& fileName, int sampleRate, std::span<const short> samples) {
    if (sampleRate <= 0) throw std::runtime_error("bad sample rate for \"" + fileName.string() + "\"");
    const std::uint32_t dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    std::vector<unsigned char> bytes;
    bytes.reserve(44 + dataBytes);
    PutTag(bytes, "RIFF");
    PutU32(bytes, 36 + dataBytes);
    PutTag(bytes, "WAVE");
    PutTag(bytes, "fmt ");
    PutU32(bytes, 16);
    PutU16(bytes, 1); // PCM
    PutU16(bytes, 1); // mono
    PutU32(bytes, static_cast<std::uint32_t>(sampleRate));
    PutU32(bytes, static_cast<std::uint32_t>(sampleRate) * 2);
    PutU16(bytes, 2);
    PutU16(bytes, 16);
    PutTag(bytes, "data");
    PutU32(bytes, dataBytes);
    for (short s : samples) PutU16(bytes, static_cast<std::uint16_t>(s));
    WriteBytes(fileName, bytes);
}

void WriteWav(const std::filesystem::path& fileName, int sampleRate, std::span<const float> samples) {
    std::vector<short> pcm(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) pcm[i] = FloatToPcm16(samples[i]);
    WriteWav16(fileName, sampleRate, pcm);
}

} // namespace tools
