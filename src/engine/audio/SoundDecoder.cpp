/*
 * Turns a sound file held in memory into interleaved 16-bit PCM with libsndfile. The Mem functions
 * present the bytes to the library as a file, and DecodeSound opens it, checks the format, reads
 * it in chunks and throws EFileError for whatever it cannot accept.
 */
#include "engine/audio/SoundDecoder.h"

#include "engine/base/Errors.h"

#include <sndfile.h>

#include <algorithm>
#include <cstring>

namespace {

// A read cursor over bytes it does not own; they must outlive it. Pos stays within 0..Size.
struct TMemoryFile {
    const uint8_t* Data;
    sf_count_t Size;
    sf_count_t Pos = 0;
};

sf_count_t MemLength(void* user) {
    return static_cast<TMemoryFile*>(user)->Size;
}

sf_count_t MemSeek(sf_count_t offset, int whence, void* user) {
    auto* f = static_cast<TMemoryFile*>(user);
    // With 100 bytes, an offset of -10 from SEEK_END lands on 90. Any other whence counts from the
    // start.
    sf_count_t base = whence == SEEK_CUR ? f->Pos : whence == SEEK_END ? f->Size : 0;
    sf_count_t pos = base + offset;
    // The end itself is a valid position. A target outside the data leaves Pos where it was.
    if (pos < 0 || pos > f->Size) return -1;
    f->Pos = pos;
    return pos;
}

sf_count_t MemRead(void* ptr, sf_count_t count, void* user) {
    auto* f = static_cast<TMemoryFile*>(user);
    // Reads what is left at most: at 90 of 100 bytes a request for 64 yields 10, and the next one
    // 0, which signals the end.
    sf_count_t n = std::clamp<sf_count_t>(f->Size - f->Pos, 0, std::max<sf_count_t>(count, 0));
    std::memcpy(ptr, f->Data + f->Pos, static_cast<size_t>(n));
    f->Pos += n;
    return n;
}

// Fills the write slot of SF_VIRTUAL_IO; the file is opened for reading only.
sf_count_t MemWrite(const void*, sf_count_t, void*) {
    return 0;
}

sf_count_t MemTell(void* user) {
    return static_cast<TMemoryFile*>(user)->Pos;
}

} // namespace

TSoundPCM DecodeSound(const uint8_t* data, size_t size, const std::string& name) {
    if (!data || size == 0) throw EFileError("Empty sound file: \"" + name + "\"");
    SF_VIRTUAL_IO io{MemLength, MemSeek, MemRead, MemWrite, MemTell};
    // Declared before closer, so both io and file still exist when sf_close runs at the end of the
    // scope.
    TMemoryFile file{data, static_cast<sf_count_t>(size)};
    SF_INFO info{};
    SNDFILE* sf = sf_open_virtual(&io, SFM_READ, &info, &file);
    if (!sf) throw EFileError("Not a sound file: \"" + name + "\" (" + sf_strerror(nullptr) + ")");
    // Closes the handle on each way out, including the throws below.
    struct TCloser {
        SNDFILE* F;
        ~TCloser() { sf_close(F); }
    } closer{sf};
    // Checked before channels and rate are used to compute the limit and the buffer size.
    if (info.channels < 1 || info.channels > 8 || info.samplerate < 1 || info.samplerate > 384000)
        throw EFileError("Unsupported sound format in \"" + name + "\" (" + std::to_string(info.channels) +
                         " channels at " + std::to_string(info.samplerate) + " Hz)");
    // Half an hour of sound at most, and 2^28 samples (512 MB): a compressed file of a few
    // hundred kilobytes can hold hours of silence, which would take gigabytes and seconds.
    const size_t limit = std::min<size_t>(MaxSoundSamples, static_cast<size_t>(MaxSoundSeconds) *
                                                               static_cast<size_t>(info.samplerate) *
                                                               static_cast<size_t>(info.channels));
    TSoundPCM pcm;
    pcm.Channels = info.channels;
    pcm.SampleRate = info.samplerate;
    // The header's frame count is not trusted (MP3 gives an estimate): read to the end.
    const sf_count_t chunk = 16384;
    std::vector<int16_t> buffer(static_cast<size_t>(chunk * info.channels));
    while (true) {
        // Counts frames, not single values, hence the factor of channels in the insert. The
        // library converts other sample formats to 16 bits.
        sf_count_t got = sf_readf_short(sf, buffer.data(), chunk);
        if (got <= 0) break;
        pcm.Samples.insert(pcm.Samples.end(), buffer.begin(), buffer.begin() + got * info.channels);
        // Tested after each chunk, so the excess held in memory is one chunk at most: 32768 values
        // for stereo.
        if (pcm.Samples.size() > limit)
            throw EFileError("Sound file too long: \"" + name + "\" (more than " +
                             std::to_string(MaxSoundSeconds / 60) + " minutes or " +
                             std::to_string(MaxSoundSamples) + " samples)");
    }
    // The loop ends alike at the end of the data and on an error, so the two are told apart here.
    // After an error the part already decoded is discarded.
    if (sf_error(sf) != SF_ERR_NO_ERROR)
        throw EFileError("Cannot decode sound \"" + name + "\" (" + sf_strerror(sf) + ")");
    if (pcm.Samples.empty()) throw EFileError("Sound file holds no sound: \"" + name + "\"");
    return pcm;
}

// Registers DecodeSound through SetSoundDecoder. LoadSample in both managers calls DecodeSound
// directly and does not depend on this.
void InstallSoundDecoder() {
    SetSoundDecoder(DecodeSound);
}
