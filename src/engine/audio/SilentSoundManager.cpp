/*
 * Keeps time for sounds without any output. Samples are reduced to their length and rate, and
 * AdvanceTime moves emitters and channels on by the seconds it is given, which is how channel
 * sounds loop or run out. Emitters are judged separately: SourceEnded compares their Elapsed with
 * the length StartSource noted in FSourceInfo.
 */
#include "engine/audio/SilentSoundManager.h"

#include "engine/audio/SoundDecoder.h"

#include <algorithm>
#include <cmath>

TGLSMSilent::TGLSMSilent() : FChannels(ChannelCount) {}

TGLSMSilent::~TGLSMSilent() = default;

// A channel number is its slot plus ChannelCount times the slot's use count, so that a number
// kept after its sound ended never reaches the next sound of that slot.
TGLSMSilent::TChannel* TGLSMSilent::Channel(int channel) {
    // Stops PlaySample's -1 here; -1 % 32 is -1 in C++ and would index outside the vector.
    if (channel < 0) return nullptr;
    TChannel& c = FChannels[static_cast<size_t>(channel % ChannelCount)];
    // Number 69 is slot 5, generation 2; it matches nothing once that slot has started its next
    // sound.
    if (c.Sample == 0 || c.Generation != channel / ChannelCount) return nullptr;
    return &c;
}

const TGLSMSilent::TChannel* TGLSMSilent::Channel(int channel) const {
    return const_cast<TGLSMSilent*>(this)->Channel(channel);
}

int TGLSMSilent::LoadSample(const uint8_t* data, size_t size, bool loop, const std::string& name) {
    // Decodes the whole sound just to learn its frame count and rate, then drops the data. A
    // broken file throws before a handle is taken.
    TSoundPCM pcm = DecodeSound(data, size, name);
    int handle = FNextSample++;
    FSamples[handle] = {pcm.Frames(), pcm.SampleRate, loop};
    return handle;
}

void TGLSMSilent::FreeSample(int handle) {
    if (FSamples.erase(handle) == 0) return;
    // No channel may keep a freed handle: AdvanceTime and SetChannelPosition look it up with at(),
    // which would throw.
    for (TChannel& c : FChannels)
        if (c.Sample == handle) c.Sample = 0;
}

int TGLSMSilent::SampleFrequency(int handle) const {
    auto it = FSamples.find(handle);
    return it == FSamples.end() ? 0 : it->second.Rate;
}

int64_t TGLSMSilent::SampleLength(int handle) const {
    auto it = FSamples.find(handle);
    return it == FSamples.end() ? 0 : it->second.Frames;
}

int TGLSMSilent::PlaySample(int handle) {
    if (!FSamples.count(handle)) return -1;
    for (size_t i = 0; i < FChannels.size(); ++i) {
        TChannel& c = FChannels[i];
        if (c.Sample != 0) continue;
        // Worked out before the assignment below, which replaces the whole channel and resets
        // position, pause and volume.
        int generation = (c.Generation + 1) % (1 << 20);
        c = TChannel{handle, 0, false, 255, generation};
        return static_cast<int>(i) + ChannelCount * generation;
    }
    return -1;
}

void TGLSMSilent::StopChannel(int channel) {
    if (TChannel* c = Channel(channel)) c->Sample = 0;
}

void TGLSMSilent::SetChannelVolume(int channel, int volume) {
    if (TChannel* c = Channel(channel)) c->Volume = std::clamp(volume, 0, 255);
}

int TGLSMSilent::ChannelVolume(int channel) const {
    const TChannel* c = Channel(channel);
    return c ? c->Volume : -1;
}

bool TGLSMSilent::ChannelPlaying(int channel) const {
    // A paused channel still counts as playing; it gives up its slot only when stopped, freed or
    // run out.
    return Channel(channel) != nullptr;
}

int64_t TGLSMSilent::ChannelPosition(int channel) const {
    const TChannel* c = Channel(channel);
    return c ? static_cast<int64_t>(c->Position) : 0;
}

void TGLSMSilent::SetChannelPosition(int channel, int64_t position) {
    TChannel* c = Channel(channel);
    if (!c) return;
    int64_t frames = FSamples.at(c->Sample).Frames;
    // The end itself is allowed: the next advance of an unpaused channel then finishes it or wraps
    // it to the start.
    c->Position = static_cast<double>(std::clamp<int64_t>(position, 0, frames));
}

void TGLSMSilent::SetChannelPaused(int channel, bool paused) {
    if (TChannel* c = Channel(channel)) c->Paused = paused;
}

bool TGLSMSilent::StartSource(TGLSoundSource& source, const TSoundPCM& pcm) {
    source.Elapsed = 0;
    // Keyed by the emitter's address, so the entry must be erased by StopSource before that
    // address can stand for another emitter.
    FSourceInfo[&source] = {pcm.Frames(), pcm.SampleRate};
    return true;
}

void TGLSMSilent::StopSource(TGLSoundSource& source) {
    FSourceInfo.erase(&source);
}

bool TGLSMSilent::SourceEnded(const TGLSoundSource& source) const {
    if (source.NbLoops() >= ContinuousLoops) return false;
    auto it = FSourceInfo.find(&source);
    // An emitter without an entry was never started or has been stopped, and counts as ended.
    if (it == FSourceInfo.end()) return true;
    // Elapsed counts frames of the sample played (the frequency sets the pace).
    return source.Elapsed >= static_cast<double>(it->second.Frames) * source.NbLoops();
}

void TGLSMSilent::AdvanceTime(double seconds) {
    if (seconds <= 0) return;
    for (int i = 0; i < SourceCount(); ++i) {
        TGLSoundSource& s = *Sources(i);
        // At frequency 22050, a sample of 44100 frames with 2 loops needs 88200 frames and so ends
        // after 4 seconds.
        s.Elapsed += seconds * s.Frequency();
    }
    for (TChannel& c : FChannels) {
        if (c.Sample == 0 || c.Paused) continue;
        const TSample& sample = FSamples.at(c.Sample);
        c.Position += seconds * sample.Rate;
        if (c.Position >= static_cast<double>(sample.Frames)) {
            // The overshoot carries into the next pass: position 2300 in a loop of 1000 frames
            // becomes 300. An empty sample ends instead, as fmod by zero gives no number.
            if (sample.Loop && sample.Frames > 0)
                c.Position = std::fmod(c.Position, static_cast<double>(sample.Frames));
            else
                c.Sample = 0;
        }
    }
}
