#pragma once
// Helpers of the data set tests: paths in the game folder and sound decoding. The game's own
// readers come later; until then the tests decode with libsndfile directly, the library the
// game's sound layer uses.

#include <sndfile.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace dataset {

inline std::filesystem::path GamePath(const std::string& folder, const std::string& name) {
    return std::filesystem::path(DRAVEX_GAME_DIR) / folder / name;
}

struct Sound {
    bool ok = false;
    std::string error;
    int rate = 0;
    int channels = 0;
    int format = 0; // libsndfile's SF_FORMAT_* of the file
    std::vector<float> samples;
};

inline Sound ReadSound(const std::filesystem::path& file) {
    Sound s;
    SF_INFO info{};
    SNDFILE* sf = sf_open(file.c_str(), SFM_READ, &info);
    if (!sf) {
        s.error = sf_strerror(nullptr);
        return s;
    }
    s.rate = info.samplerate;
    s.channels = info.channels;
    s.format = info.format;
    s.samples.resize(static_cast<std::size_t>(info.frames) * static_cast<std::size_t>(info.channels));
    const sf_count_t got = sf_readf_float(sf, s.samples.data(), info.frames);
    sf_close(sf);
    s.samples.resize(static_cast<std::size_t>(got) * static_cast<std::size_t>(info.channels));
    s.ok = true;
    return s;
}

inline float PeakOf(const std::vector<float>& v, std::size_t from = 0, std::size_t to = SIZE_MAX) {
    float p = 0.0f;
    for (std::size_t i = from; i < std::min(to, v.size()); ++i) p = std::max(p, std::fabs(v[i]));
    return p;
}

} // namespace dataset
