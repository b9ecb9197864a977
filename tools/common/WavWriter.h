#pragma once
// Writes mono 16-bit PCM WAV files for the data generators.

#include <filesystem>
#include <span>

namespace tools {

// Writes samples (nominally -1..1; values beyond are clamped) as a mono 16-bit PCM WAV file at
// sampleRate Hz. Writes to a temporary file and renames it, so a failed run leaves no half file.
// Throws std::runtime_error naming the file when it cannot be written.
void WriteWav(const std::filesystem::path& fileName, int sampleRate, std::span<const float> samples);

// The same for samples already in 16-bit form.
void WriteWav16(const std::filesystem::path& fileName, int sampleRate, std::span<const short> samples);

// Converts one sample to 16 bits: rounds to nearest and clamps to -32768..32767.
short FloatToPcm16(float value);

} // namespace tools
