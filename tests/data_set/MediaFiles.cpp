/*
 * Gives the tests the game's media as plain data. The file and sound hooks are installed once per
 * process, and reading a game file triggers that by itself. From there the bytes can go to the WAV
 * header walk, which never touches the samples, while PCM decoded elsewhere becomes floats whose
 * peak can be measured. Apart from the installation, these functions keep no state between calls.
 */
#include "data_set/MediaFiles.h"

#include "core/DataPaths.h"
#include "engine/audio/SoundDecoder.h"
#include "engine/base/FileService.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace dataset {

void UseGameData() {
    static const bool installed = [] {
        // Runs on the first call only; if it throws, the static stays uninitialised and the next
        // call tries again.
        InstallDataFolderHooks(DRAVEX_GAME_DIR);
        InstallSoundDecoder();
        return true;
    }();
    (void)installed;
}

std::vector<uint8_t> ReadGameFile(const std::string& name) {
    UseGameData();
    auto stream = CreateFileStream(name);
    const std::string text = ReadStreamText(*stream, name);
    return std::vector<uint8_t>(text.begin(), text.end());
}

namespace {

uint32_t Le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

uint16_t Le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

} // namespace

TWaveFormat ReadWaveFormat(const std::vector<uint8_t>& bytes) {
    TWaveFormat w;
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
        w.Problem = "not a RIFF WAVE file";
        return w;
    }
    bool haveFormat = false, haveData = false;
    std::size_t at = 12;
    while (at + 8 <= bytes.size()) {
        const uint8_t* chunk = bytes.data() + at;
        const uint64_t size = Le32(chunk + 4);
        // The loop condition guarantees at + 8 <= bytes.size(), so this subtraction can't wrap
        // below zero.
        if (size > bytes.size() - at - 8) {
            w.Problem = "chunk runs past the end of the file";
            return w;
        }
        // The fields read below end at chunk + 23, so a body under 16 bytes is skipped and later
        // reported as a missing format.
        if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 16) {
            w.FormatTag = Le16(chunk + 8);
            w.Channels = Le16(chunk + 10);
            w.SampleRate = static_cast<int>(Le32(chunk + 12));
            w.BitsPerSample = Le16(chunk + 22);
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            w.DataBytes = static_cast<int64_t>(size);
            haveData = true;
        }
        // Chunks are padded to even length: a 5-byte body advances 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
    if (!haveFormat)
        w.Problem = "no \"fmt \" chunk";
    else if (!haveData)
        w.Problem = "no \"data\" chunk";
    return w;
}

TSound ToFloat(const TSoundPCM& pcm) {
    TSound s;
    s.Rate = pcm.SampleRate;
    s.Channels = pcm.Channels;
    s.Samples.reserve(pcm.Samples.size());
    // Dividing by 32768 maps -32768 to exactly -1, and 32767 to just under 1.
    for (const int16_t v : pcm.Samples) s.Samples.push_back(static_cast<float>(v) / 32768.0f);
    return s;
}

float PeakOf(const std::vector<float>& v, std::size_t from, std::size_t to) {
    float p = 0.0f;
    for (std::size_t i = from; i < std::min(to, v.size()); ++i) p = std::max(p, std::fabs(v[i]));
    return p;
}

} // namespace dataset
