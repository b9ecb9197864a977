#pragma once
// Decoding of WAV and MP3 files (and whatever else libsndfile reads) into 16-bit PCM.

#include "engine/sound/Sound.h"

// The longest sound decoded, in seconds and in samples (all channels).
constexpr int MaxSoundSeconds = 30 * 60;
constexpr size_t MaxSoundSamples = size_t{1} << 28;

// Decodes a sound file's bytes; EFileError naming name when it is not a sound libsndfile
// reads, or an absurd one (no channels, more than 8, a rate outside 1 Hz to 384 kHz, longer
// than the limits above).
TSoundPCM DecodeSound(const uint8_t* data, size_t size, const std::string& name);
// Makes DecodeSound the engine's decoder (sound libraries then check files when adding them).
void InstallSoundDecoder();
