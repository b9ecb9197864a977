#pragma once
// Helpers of the data set tests: the game folder opened the way the game opens it (the data
// folder hooks and the game's sound decoder), WAV headers, and sound levels.

#include "engine/sound/Sound.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace dataset {

// A file of the game folder by its folder and name.
inline std::filesystem::path GamePath(const std::string& folder, const std::string& name) {
    return std::filesystem::path(DRAVEX_GAME_DIR) / folder / name;
}

// Points the file service at the game folder with the front end's data folder hooks and
// installs the game's sound decoder, as start-up does. Safe to call from every test.
void UseGameData();

// The bytes of a data file, found and opened through the file service like the game's.
std::vector<uint8_t> ReadGameFile(const std::string& name);

// What a WAV file's header declares; problem is empty when it is a RIFF WAVE with a "fmt "
// chunk and a "data" chunk inside the file.
struct TWaveFormat {
    std::string Problem;
    int FormatTag = 0; // 1: integer PCM
    int Channels = 0;
    int SampleRate = 0;
    int BitsPerSample = 0;
    int64_t DataBytes = 0;
};
TWaveFormat ReadWaveFormat(const std::vector<uint8_t>& bytes);

// Decoded sound as floats in -1..1 (interleaved), from the game's 16-bit PCM.
struct TSound {
    int Rate = 0;
    int Channels = 0;
    std::vector<float> Samples;
};
TSound ToFloat(const TSoundPCM& pcm);

// The largest magnitude among samples [from, to).
float PeakOf(const std::vector<float>& v, std::size_t from = 0, std::size_t to = SIZE_MAX);

} // namespace dataset
