/*
 * Plays emitters and channel sounds through OpenAL. DoActivate opens the device and reserves a
 * fixed pool of sources for the channels, while each emitter gets a source of its own in
 * StartSource that StopSource deletes. Sound data is uploaded when first played and its buffer is
 * kept, by serial for emitters and in FSamples for channels, until FreeSample or DoDeActivate
 * drops it. OpenAL calls act on the current context, so Use() has to come before them, and FDevice
 * is null while inactive.
 */
#include "engine/audio/OpenALSoundManager.h"

#include "engine/audio/SoundDecoder.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <cmath>

// Owns the device and its context, so letting go of the object also cleans up an activation that
// failed halfway. Render is set only for a loopback device.
struct TGLSMOpenAL::TDevice {
    ALCdevice* Device = nullptr;
    ALCcontext* Context = nullptr;
    LPALCRENDERSAMPLESSOFT Render = nullptr;

    // Makes this device's context the current one (several managers may be open in tests).
    void Use() const {
        if (alcGetCurrentContext() != Context) alcMakeContextCurrent(Context);
    }
    ~TDevice() {
        // The context has to go before its device, and a current context must be released before
        // it is destroyed. Another manager's current context is left alone.
        if (Context) {
            if (alcGetCurrentContext() == Context) alcMakeContextCurrent(nullptr);
            alcDestroyContext(Context);
        }
        if (Device) alcCloseDevice(Device);
    }
};

namespace {

// Mixes the frames of pcm down to at most maxChannels (1 or 2) channels.
std::vector<int16_t> Downmix(const TSoundPCM& pcm, int maxChannels, int& channels) {
    // The resulting count goes back through channels and is never raised: mono stays mono even
    // when two are allowed. Data that already fits is returned as it is.
    channels = std::min(pcm.Channels, maxChannels);
    if (channels == pcm.Channels) return pcm.Samples;
    int64_t frames = pcm.Frames();
    std::vector<int16_t> out(static_cast<size_t>(frames * channels));
    for (int64_t f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c) {
            // Source channels are spread over the output ones in turn.
            int sum = 0, count = 0;
            // Six channels into two: output 0 takes source channels 0, 2 and 4, output 1 takes 1,
            // 3 and 5.
            for (int k = c; k < pcm.Channels; k += channels, ++count)
                sum += pcm.Samples[static_cast<size_t>(f * pcm.Channels + k)];
            // Dividing the int sum by the number of channels added gives an average, which fits 16
            // bits again without clipping.
            out[static_cast<size_t>(f * channels + c)] = static_cast<int16_t>(sum / std::max(count, 1));
        }
    return out;
}

// Playback speed relative to the recorded rate: 22050 on a 44100 Hz sample gives 0.5, an octave
// lower. An unknown rate or frequency plays at normal speed.
float Pitch(int frequency, int rate) {
    if (rate <= 0 || frequency <= 0) return 1;
    return std::clamp(static_cast<float>(frequency) / static_cast<float>(rate), 0.01f, 16.0f);
}

} // namespace

TGLSMOpenAL::TGLSMOpenAL(TOpenALDeviceKind kind, int loopbackRate)
    : FKind(kind), FLoopbackRate(std::clamp(loopbackRate, 8000, 192000)), FChannels(ChannelCount) {}

// Has to happen here: once the base class destructor runs, virtual calls no longer reach this
// class's DoDeActivate.
TGLSMOpenAL::~TGLSMOpenAL() {
    SetActive(false);
}

std::string TGLSMOpenAL::DeviceName() const {
    if (!FDevice) return "";
    const ALCchar* name = alcGetString(FDevice->Device, ALC_DEVICE_SPECIFIER);
    return name ? name : "";
}

// Works on a local device and moves it into FDevice only at the end, so each failing return closes
// what was opened and leaves the manager without a device.
bool TGLSMOpenAL::DoActivate() {
    auto device = std::make_unique<TDevice>();
    // A zero ends the attribute list, so for the default device this is an empty list and the
    // driver picks the format.
    ALCint attributes[16] = {0};
    if (FKind == TOpenALDeviceKind::Loopback) {
        // The loopback calls are an OpenAL Soft extension, so they are looked up by name at run
        // time; other implementations may lack them.
        auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
            alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
        device->Render =
            reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
        if (!open || !device->Render) {
            FLastError = "OpenAL has no loopback device";
            return false;
        }
        device->Device = open(nullptr);
        ALCint a[] = {ALC_FORMAT_CHANNELS_SOFT,
                      ALC_STEREO_SOFT,
                      ALC_FORMAT_TYPE_SOFT,
                      ALC_SHORT_SOFT,
                      ALC_FREQUENCY,
                      FLoopbackRate,
                      0};
        std::copy(std::begin(a), std::end(a), attributes);
    } else {
        device->Device = alcOpenDevice(nullptr);
    }
    if (!device->Device) {
        FLastError = "no sound device could be opened";
        return false;
    }
    device->Context = alcCreateContext(device->Device, attributes);
    if (!device->Context || !alcMakeContextCurrent(device->Context)) {
        FLastError = "the sound device refused a context";
        return false;
    }
    // Clears any older error, so that the check below speaks for the calls made here.
    alGetError();
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    FChannelSources.assign(ChannelCount, 0);
    // All channel voices are reserved at once, so PlaySample never has to create a source.
    alGenSources(ChannelCount, FChannelSources.data());
    if (alGetError() != AL_NO_ERROR) {
        FChannelSources.clear();
        FLastError = "the sound device has too few voices";
        return false;
    }
    // Channel sounds are 2D: placed at the listener itself and with no rolloff, they keep their
    // volume wherever the listener goes.
    for (ALuint s : FChannelSources) {
        alSourcei(s, AL_SOURCE_RELATIVE, AL_TRUE);
        alSource3f(s, AL_POSITION, 0, 0, 0);
        alSourcef(s, AL_ROLLOFF_FACTOR, 0);
    }
    FDevice = std::move(device);
    FLastError.clear();
    return true;
}

// Sources go before the buffers they hold, since OpenAL refuses to delete a buffer still attached
// to a source. The decoded PCM in FSamples stays, so sample handles survive and PlaySample uploads
// them again after the next activation.
void TGLSMOpenAL::DoDeActivate() {
    if (!FDevice) return;
    FDevice->Use();
    for (ALuint s : FChannelSources) alSourceStop(s);
    if (!FChannelSources.empty())
        alDeleteSources(static_cast<ALsizei>(FChannelSources.size()), FChannelSources.data());
    FChannelSources.clear();
    // Only Sample is cleared. Generation is kept, so channel numbers from before do not match
    // sounds started later.
    for (TChannel& c : FChannels) c.Sample = 0;
    for (auto& [handle, sample] : FSamples)
        if (sample.Buffer) alDeleteBuffers(1, &sample.Buffer), sample.Buffer = 0;
    for (auto& [serial, buffer] : FLibraryBuffers) alDeleteBuffers(1, &buffer);
    FLibraryBuffers.clear();
    FDevice.reset();
}

void TGLSMOpenAL::NotifyMasterVolumeChange() {
    if (!FDevice) return;
    FDevice->Use();
    // The listener's gain scales all sources of the context, so no source needs its own update.
    alListenerf(AL_GAIN, MasterVolume());
}

// Pauses only what is playing and resumes only what is paused. Without the state check, unpausing
// would restart sounds that had already ended, because alSourcePlay begins a stopped source anew.
void TGLSMOpenAL::ApplyPause(unsigned source, bool ownPause) const {
    ALint state = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    bool paused = Pause() || ownPause;
    if (paused && state == AL_PLAYING) alSourcePause(source);
    if (!paused && state == AL_PAUSED) alSourcePlay(source);
}

void TGLSMOpenAL::NotifyPauseChange() {
    if (!FDevice) return;
    FDevice->Use();
    for (int i = 0; i < SourceCount(); ++i) ApplyPause(Sources(i)->Handle, false);
    // A channel paused on its own stays paused when the manager's pause is lifted.
    for (size_t i = 0; i < FChannels.size(); ++i)
        if (FChannels[i].Sample) ApplyPause(FChannelSources[i], FChannels[i].Paused);
}

void TGLSMOpenAL::UpdateListener(const TVector& position, const TVector& direction, const TVector& up,
                                 const TVector& velocity) {
    if (!FDevice) return;
    FDevice->Use();
    alListener3f(AL_POSITION, position.x, position.y, position.z);
    alListener3f(AL_VELOCITY, velocity.x, velocity.y, velocity.z);
    // OpenAL takes the orientation as six floats, the forward vector first and then up.
    ALfloat orientation[6] = {direction.x, direction.y, direction.z, up.x, up.y, up.z};
    alListenerfv(AL_ORIENTATION, orientation);
    alDopplerFactor(std::max(Doppler, 0.0f));
}

// Uploads as mono or stereo and returns the AL buffer name, or 0 on failure, which callers can
// test because OpenAL never hands out 0 as a buffer name.
unsigned TGLSMOpenAL::BufferFor(const TSoundPCM& pcm) {
    int channels = 1;
    std::vector<int16_t> data = Downmix(pcm, 2, channels);
    ALuint buffer = 0;
    alGetError();
    alGenBuffers(1, &buffer);
    alBufferData(buffer, channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, data.data(),
                 static_cast<ALsizei>(data.size() * sizeof(int16_t)), pcm.SampleRate);
    if (alGetError() != AL_NO_ERROR) {
        alDeleteBuffers(1, &buffer);
        return 0;
    }
    return buffer;
}

// Emitters that play the same sample share one buffer, found by its serial. A failed upload is not
// remembered, so the next start tries again.
unsigned TGLSMOpenAL::SampleBuffer(TGLSoundSample& sample, const TSoundPCM& pcm) {
    auto it = FLibraryBuffers.find(sample.Serial());
    if (it != FLibraryBuffers.end()) return it->second;
    // Positional sounds must be mono: OpenAL does not place stereo sources.
    TSoundPCM mono;
    mono.SampleRate = pcm.SampleRate;
    int channels = 1;
    mono.Samples = Downmix(pcm, 1, channels);
    unsigned buffer = BufferFor(mono);
    if (buffer) FLibraryBuffers[sample.Serial()] = buffer;
    return buffer;
}

bool TGLSMOpenAL::StartSource(TGLSoundSource& source, const TSoundPCM& pcm) {
    if (!FDevice) return false;
    FDevice->Use();
    ALuint buffer = SampleBuffer(*source.Sample(), pcm);
    if (!buffer) return false;
    ALuint s = 0;
    alGetError();
    alGenSources(1, &s);
    if (alGetError() != AL_NO_ERROR) return false;
    // Three cases: ContinuousLoops or more uses AL_LOOPING, one or fewer plays once, and a count
    // between them is queued. With 3 loops the source stops by itself after the third pass, which
    // SourceEnded then sees.
    if (source.NbLoops() >= ContinuousLoops || source.NbLoops() <= 1) {
        alSourcei(s, AL_BUFFER, static_cast<ALint>(buffer));
        alSourcei(s, AL_LOOPING, source.NbLoops() >= ContinuousLoops ? AL_TRUE : AL_FALSE);
    } else {
        // A counted loop: the same buffer queued that many times plays without gaps.
        std::vector<ALuint> queue(static_cast<size_t>(source.NbLoops()), buffer);
        alSourceQueueBuffers(s, static_cast<ALsizei>(queue.size()), queue.data());
    }
    // The handle must be set before UpdateSource, which does nothing for a source without one.
    source.Handle = s;
    UpdateSource(source);
    alSourcePlay(s);
    // Started and then paused, the source is in the paused state, the one from which ApplyPause
    // resumes it.
    if (Pause()) alSourcePause(s);
    return alGetError() == AL_NO_ERROR;
}

// Copies the emitter's current settings to its source. With the inverse model, a minimum distance
// of 10 and a rolloff of 1, a sound 40 units away has gain 10 / (10 + 30) = 0.25; beyond the
// maximum distance it fades no further.
void TGLSMOpenAL::UpdateSource(TGLSoundSource& source) {
    if (!FDevice || !source.Handle) return;
    FDevice->Use();
    ALuint s = source.Handle;
    const TSoundPCM* pcm = source.Sample() ? source.Sample()->PCM() : nullptr;
    alSourcef(s, AL_GAIN, source.Volume());
    alSourcef(s, AL_PITCH, Pitch(source.Frequency(), pcm ? pcm->SampleRate : 0));
    alSourcef(s, AL_REFERENCE_DISTANCE, std::max(source.MinDistance(), 0.001f));
    alSourcef(s, AL_MAX_DISTANCE, source.MaxDistance());
    alSourcef(s, AL_ROLLOFF_FACTOR, std::max(RollOffFactor, 0.0f));
    const TVector& p = source.Position();
    const TVector& v = source.Velocity();
    alSource3f(s, AL_POSITION, p.x, p.y, p.z);
    alSource3f(s, AL_VELOCITY, v.x, v.y, v.z);
}

void TGLSMOpenAL::StopSource(TGLSoundSource& source) {
    if (!FDevice || !source.Handle) return;
    FDevice->Use();
    ALuint s = source.Handle;
    alSourceStop(s);
    alDeleteSources(1, &s);
    // A zero handle marks the emitter as having no source, so a second stop does nothing.
    source.Handle = 0;
}

// A paused source has not ended. An emitter without a source, or without a device, counts as
// ended.
bool TGLSMOpenAL::SourceEnded(const TGLSoundSource& source) const {
    if (!FDevice || !source.Handle) return true;
    FDevice->Use();
    ALint state = 0;
    alGetSourcei(source.Handle, AL_SOURCE_STATE, &state);
    return state == AL_STOPPED;
}

const std::vector<int16_t>& TGLSMOpenAL::RenderLoopback(int frames) {
    // Two values per frame, left and right: 100 frames give 200. The buffer starts as silence,
    // which is what comes back without a loopback device. The next call overwrites it.
    FMix.assign(static_cast<size_t>(std::max(frames, 0)) * 2, 0);
    if (FDevice && FDevice->Render && frames > 0) {
        FDevice->Use();
        FDevice->Render(FDevice->Device, FMix.data(), frames);
    }
    return FMix;
}

// --- channels ---

int TGLSMOpenAL::ChannelSlot(int channel) const {
    // Splits a channel number into slot and generation: 70 is slot 6, generation 2. It gives -1
    // when the slot is free or has since been reused, and also while inactive, so callers holding
    // a valid slot may use FDevice unchecked.
    if (channel < 0 || FChannelSources.empty()) return -1;
    int slot = channel % ChannelCount;
    const TChannel& c = FChannels[static_cast<size_t>(slot)];
    if (c.Sample == 0 || c.Generation != channel / ChannelCount) return -1;
    return slot;
}

// Paused counts as playing, or PlaySample would take over the slots of paused sounds. Callers make
// sure that a device is open.
bool TGLSMOpenAL::SlotPlaying(int slot) const {
    if (FChannels[static_cast<size_t>(slot)].Sample == 0) return false;
    FDevice->Use();
    ALint state = 0;
    alGetSourcei(FChannelSources[static_cast<size_t>(slot)], AL_SOURCE_STATE, &state);
    return state == AL_PLAYING || state == AL_PAUSED;
}

int TGLSMOpenAL::LoadSample(const uint8_t* data, size_t size, bool loop, const std::string& name) {
    TSample sample;
    // Decoding comes first: if it throws, no handle is used up and nothing is stored. Handles
    // start at 1, which leaves 0 to mean a free channel.
    sample.PCM = DecodeSound(data, size, name);
    sample.Loop = loop;
    int handle = FNextSample++;
    FSamples[handle] = std::move(sample);
    return handle;
}

void TGLSMOpenAL::FreeSample(int handle) {
    auto it = FSamples.find(handle);
    if (it == FSamples.end()) return;
    if (FDevice) {
        FDevice->Use();
        // Channels still holding the sample are stopped and detached first, since an attached
        // buffer cannot be deleted. Freeing them also keeps the lookup in SetChannelPosition
        // valid.
        for (size_t i = 0; i < FChannels.size(); ++i)
            if (FChannels[i].Sample == handle) {
                alSourceStop(FChannelSources[i]);
                alSourcei(FChannelSources[i], AL_BUFFER, 0);
                FChannels[i].Sample = 0;
            }
        if (it->second.Buffer) alDeleteBuffers(1, &it->second.Buffer);
    }
    FSamples.erase(it);
}

int TGLSMOpenAL::SampleFrequency(int handle) const {
    auto it = FSamples.find(handle);
    return it == FSamples.end() ? 0 : it->second.PCM.SampleRate;
}

int64_t TGLSMOpenAL::SampleLength(int handle) const {
    auto it = FSamples.find(handle);
    return it == FSamples.end() ? 0 : it->second.PCM.Frames();
}

// Takes the first slot that is not sounding, including one whose sound ran out without
// StopChannel. Returns -1 for an unknown handle, a failed upload or when all slots are busy.
int TGLSMOpenAL::PlaySample(int handle) {
    auto it = FSamples.find(handle);
    if (it == FSamples.end() || !FDevice) return -1;
    FDevice->Use();
    TSample& sample = it->second;
    if (!sample.Buffer) sample.Buffer = BufferFor(sample.PCM);
    if (!sample.Buffer) return -1;
    for (int slot = 0; slot < ChannelCount; ++slot) {
        if (SlotPlaying(slot)) continue;
        TChannel& c = FChannels[static_cast<size_t>(slot)];
        ALuint s = FChannelSources[static_cast<size_t>(slot)];
        alSourceStop(s);
        alSourcei(s, AL_BUFFER, static_cast<ALint>(sample.Buffer));
        alSourcei(s, AL_LOOPING, sample.Loop ? AL_TRUE : AL_FALSE);
        // Undoes the volume that SetChannelVolume may have left for the slot's previous sound.
        alSourcef(s, AL_GAIN, 1);
        alSourcePlay(s);
        if (Pause()) alSourcePause(s);
        c.Sample = handle;
        c.Paused = false;
        // The first sound on slot 0 gets generation 1 and thus number 32. Wrapping at 2^20 keeps
        // the numbers below 2^25, well within an int.
        c.Generation = (c.Generation + 1) % (1 << 20);
        return slot + ChannelCount * c.Generation;
    }
    return -1;
}

void TGLSMOpenAL::StopChannel(int channel) {
    int slot = ChannelSlot(channel);
    if (slot < 0) return;
    FDevice->Use();
    alSourceStop(FChannelSources[static_cast<size_t>(slot)]);
    FChannels[static_cast<size_t>(slot)].Sample = 0;
}

void TGLSMOpenAL::SetChannelVolume(int channel, int volume) {
    int slot = ChannelSlot(channel);
    if (slot < 0) return;
    FDevice->Use();
    // Maps 0..255 to a gain of 0..1: 51 becomes 0.2.
    alSourcef(FChannelSources[static_cast<size_t>(slot)], AL_GAIN,
              static_cast<float>(std::clamp(volume, 0, 255)) / 255);
}

bool TGLSMOpenAL::ChannelPlaying(int channel) const {
    int slot = ChannelSlot(channel);
    return slot >= 0 && SlotPlaying(slot);
}

int64_t TGLSMOpenAL::ChannelPosition(int channel) const {
    int slot = ChannelSlot(channel);
    if (slot < 0 || !SlotPlaying(slot)) return 0;
    // The offset counts frames, the same unit as SampleLength.
    ALint offset = 0;
    alGetSourcei(FChannelSources[static_cast<size_t>(slot)], AL_SAMPLE_OFFSET, &offset);
    return offset;
}

void TGLSMOpenAL::SetChannelPosition(int channel, int64_t position) {
    int slot = ChannelSlot(channel);
    if (slot < 0 || !SlotPlaying(slot)) return;
    // The sample is still there, because FreeSample empties the channels that use it. SlotPlaying
    // has already made the context current.
    int64_t frames = FSamples.at(FChannels[static_cast<size_t>(slot)].Sample).PCM.Frames();
    // The last frame is the furthest place a playing source can stand on.
    int64_t clamped = std::clamp<int64_t>(position, 0, std::max<int64_t>(frames - 1, 0));
    alSourcei(FChannelSources[static_cast<size_t>(slot)], AL_SAMPLE_OFFSET, static_cast<ALint>(clamped));
}

void TGLSMOpenAL::SetChannelPaused(int channel, bool paused) {
    int slot = ChannelSlot(channel);
    if (slot < 0) return;
    FDevice->Use();
    // Remembered so that NotifyPauseChange can tell this pause from the manager's; the sound runs
    // only when both are off.
    FChannels[static_cast<size_t>(slot)].Paused = paused;
    ApplyPause(FChannelSources[static_cast<size_t>(slot)], paused);
}
