/*
 * Keeps encoded sounds with their decoded samples, and plays them from emitters attached to scene
 * objects. An emitter that starts playing asks the active manager for a source; the manager finds
 * the sample by name, copies the settings, places the source and hands it to the backend. Each
 * progression step then moves the listener and the sources and drops those that ended. Emitter and
 * source point at each other without owning, so a source is taken down through ReleaseSource,
 * which clears the emitter's side, and a sample's sources are released before the sample is freed.
 */
#include "engine/sound/Sound.h"

#include "engine/base/Errors.h"
#include "engine/base/FileService.h"
#include "engine/base/TextCase.h"
#include "engine/scene/Camera.h"

#include <algorithm>
#include <atomic>

namespace {

TSoundDecoder& DecoderSlot() {
    static TSoundDecoder decoder;
    return decoder;
}

// A later sample may get the address of a freed one, but its serial still differs.
std::atomic<uint64_t> NextSampleSerial{1};

// Every living manager, oldest first; the last active one is the one emitters use.
std::vector<TGLSoundManager*>& LivingManagers() {
    static std::vector<TGLSoundManager*> list;
    return list;
}

TGLSoundManager*& LastActivated() {
    static TGLSoundManager* manager = nullptr;
    return manager;
}

} // namespace

void SetSoundDecoder(TSoundDecoder decoder) {
    DecoderSlot() = std::move(decoder);
}

const TSoundDecoder& SoundDecoder() {
    return DecoderSlot();
}

// --- samples and library ---

TGLSoundSample::TGLSoundSample(std::string name, std::string fileName, std::vector<uint8_t> data)
    : FName(std::move(name)), FFileName(std::move(fileName)), FData(std::move(data)),
      FSerial(NextSampleSerial++) {}

const TSoundPCM* TGLSoundSample::PCM() {
    // Decoding happens once and the result is kept, so a decoder set later does not affect samples
    // already decoded. Without a decoder nothing is stored, and a later call tries again.
    if (!FPCM) {
        const TSoundDecoder& decoder = SoundDecoder();
        if (!decoder) return nullptr;
        FPCM = std::make_unique<TSoundPCM>(
            decoder(FData.data(), FData.size(), FFileName.empty() ? FName : FFileName));
    }
    return FPCM.get();
}

std::vector<uint8_t> EncodeWAV(const TSoundPCM& pcm) {
    const auto dataBytes = static_cast<uint32_t>(pcm.Samples.size() * 2);
    const auto channels = static_cast<uint16_t>(pcm.Channels);
    const auto rate = static_cast<uint32_t>(pcm.SampleRate);
    std::vector<uint8_t> out;
    // The header takes 44 bytes: 12 for RIFF and WAVE, 24 for the fmt chunk and 8 for the data
    // chunk's tag and size.
    out.reserve(44 + dataBytes);
    auto tag = [&](const char* t) { out.insert(out.end(), t, t + 4); };
    // Bytes are written low first by shifting, so the output does not depend on the machine's byte
    // order.
    auto u16 = [&](uint16_t v) {
        out.push_back(static_cast<uint8_t>(v));
        out.push_back(static_cast<uint8_t>(v >> 8));
    };
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    tag("RIFF");
    // The RIFF size leaves out its own tag and size field, 8 bytes. For 100 stereo frames
    // dataBytes is 400, this field 436 and the whole output 444 bytes.
    u32(36 + dataBytes);
    tag("WAVE");
    tag("fmt ");
    u32(16);
    u16(1); // PCM
    u16(channels);
    u32(rate);
    u32(rate * channels * 2); // bytes per second
    u16(static_cast<uint16_t>(channels * 2));
    u16(16);
    tag("data");
    u32(dataBytes);
    for (int16_t s : pcm.Samples) u16(static_cast<uint16_t>(s));
    return out;
}

std::string SoundNameFromFileName(const std::string& fileName) {
    size_t slash = fileName.find_last_of("/\\");
    std::string base = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
    size_t dot = base.find_last_of('.');
    // Only the last extension goes, and a leading dot is kept: "a/boom.big.wav" gives "boom.big",
    // while ".wav" stays ".wav".
    if (dot != std::string::npos && dot > 0) base.resize(dot);
    return base;
}

TGLSoundSample* TGLSoundLibrary::AddFile(const std::string& fileName, const std::string& name) {
    auto stream = CreateFileStream(fileName, TFileMode::fmOpenRead);
    std::string bytes = ReadStreamText(*stream, fileName);
    return AddData(name.empty() ? SoundNameFromFileName(fileName) : name,
                   std::vector<uint8_t>(bytes.begin(), bytes.end()), fileName);
}

TGLSoundSample* TGLSoundLibrary::AddData(const std::string& name, std::vector<uint8_t> data,
                                         const std::string& fileName) {
    if (data.empty()) throw EFileError("Empty sound file: \"" + (fileName.empty() ? name : fileName) + "\"");
    // The new sample is built and decoded before the list is touched, so an exception leaves any
    // older sample of that name in place and playing.
    auto sample = std::make_unique<TGLSoundSample>(name, fileName, std::move(data));
    sample->PCM(); // with a decoder, a bad file fails here, naming itself
    for (auto& s : FSamples)
        if (SameText(s->Name(), name)) {
            // Sources still playing the old sample must stop first, because the next assignment
            // frees it. The new sample takes the same slot, and pointers to the old one become
            // invalid.
            TGLSoundManager::ForgetSample(s.get());
            s = std::move(sample);
            return s.get();
        }
    FSamples.push_back(std::move(sample));
    return FSamples.back().get();
}

TGLSoundSample* TGLSoundLibrary::Find(const std::string& name) const {
    for (auto& s : FSamples)
        if (SameText(s->Name(), name)) return s.get();
    return nullptr;
}

void TGLSoundLibrary::Clear() {
    for (auto& s : FSamples) TGLSoundManager::ForgetSample(s.get());
    FSamples.clear();
}

TGLSoundLibrary::~TGLSoundLibrary() {
    Clear();
}

// --- playing sources ---

void TGLSoundSource::SetVolume(float volume) {
    FVolume = std::clamp(volume, 0.0f, 1.0f);
    if (FManager) FManager->UpdateSource(*this);
}

void TGLSoundSource::SetFrequency(int hz) {
    FFrequency = std::max(hz, 1);
    if (FManager) FManager->UpdateSource(*this);
}

// --- manager ---

// Watches the listener object so that the manager never keeps a dead pointer to it.
class TGLSoundManager::TListenerWatch : public TGLBaseSceneObject {
public:
    TGLBaseSceneObject* Target = nullptr;
    void Watch(TGLBaseSceneObject* target) {
        // The old target is dropped before the new one is watched, so its later destruction no
        // longer concerns this object.
        if (Target) RemoveFreeNotification(Target);
        Target = target;
        if (Target) FreeNotification(Target);
    }

protected:
    void Notification(TGLBaseSceneObject* removed) override {
        if (removed == Target) Target = nullptr;
    }
};

TGLSoundManager::TGLSoundManager() : FListenerWatch(std::make_unique<TListenerWatch>()) {
    LivingManagers().push_back(this);
}

TGLSoundManager::~TGLSoundManager() {
    // Backends stop their sources and close their device in their own destructors; here only
    // the emitters are told that nothing plays any more.
    for (auto& s : FSources)
        if (s->FEmitter) s->FEmitter->FPlayingSource = nullptr, s->FEmitter->FManager = nullptr;
    FSources.clear();
    auto& living = LivingManagers();
    living.erase(std::remove(living.begin(), living.end(), this), living.end());
    // Without this, ActiveManager would read a destroyed manager.
    if (LastActivated() == this) LastActivated() = nullptr;
}

TGLSoundManager* TGLSoundManager::ActiveManager() {
    TGLSoundManager* m = LastActivated();
    // Deactivation leaves LastActivated set, so the flag is checked here too.
    return m && m->FActive ? m : nullptr;
}

bool TGLSoundManager::SetActive(bool value) {
    if (value == FActive) return FActive;
    if (value) {
        if (!DoActivate()) return false;
        FActive = true;
        LastActivated() = this;
        // The volume and pause setters tell the backend only while active, so values set earlier
        // are passed on now.
        NotifyMasterVolumeChange();
        if (FPause) NotifyPauseChange();
    } else {
        while (!FSources.empty()) ReleaseSource(FSources.size() - 1);
        // The sources are stopped before this call, while the backend is still active.
        DoDeActivate();
        FActive = false;
    }
    return FActive;
}

void TGLSoundManager::SetPause(bool value) {
    if (value == FPause) return;
    FPause = value;
    if (FActive) NotifyPauseChange();
}

void TGLSoundManager::SetMasterVolume(float value) {
    FMasterVolume = std::clamp(value, 0.0f, 1.0f);
    if (FActive) NotifyMasterVolumeChange();
}

TGLBaseSceneObject* TGLSoundManager::Listener() const {
    return FListenerWatch->Target;
}

void TGLSoundManager::SetListener(TGLBaseSceneObject* listener) {
    FListenerWatch->Watch(listener);
    // The next step then reports zero velocity instead of a jump from the previous listener's
    // position.
    FListenerPlaced = false;
}

void TGLSoundManager::SetCadencer(TGLCadencer* cadencer) {
    if (FCadencer == cadencer) return;
    if (FCadencer) FCadencer->Unsubscribe(this);
    FCadencer = cadencer;
    if (FCadencer) FCadencer->Subscribe(this);
}

void TGLSoundManager::ForgetSample(const TGLSoundSample* sample) {
    // Samples are not tied to one manager, so all living ones are searched. Indices run downwards
    // because ReleaseSource erases the entry at i.
    for (TGLSoundManager* m : LivingManagers())
        for (size_t i = m->FSources.size(); i-- > 0;)
            if (m->FSources[i]->FSample == sample) m->ReleaseSource(i);
}

TGLSoundSource* TGLSoundManager::StartEmitter(TGLBSoundEmitter& emitter) {
    if (!FActive) return nullptr;
    const TGLBaseSoundSource& settings = emitter.Source;
    TGLSoundSample* sample =
        settings.SoundLibrary ? settings.SoundLibrary->Find(settings.SoundName) : nullptr;
    if (!sample) return nullptr;
    const TSoundPCM* pcm = sample->PCM();
    if (!pcm || pcm->Frames() == 0) return nullptr;
    auto source = std::make_unique<TGLSoundSource>();
    source->FManager = this;
    source->FEmitter = &emitter;
    source->FSample = sample;
    source->FSampleSerial = sample->Serial();
    source->FVolume = std::clamp(settings.Volume, 0.0f, 1.0f);
    // A Frequency of 0 or less means the sample's own rate.
    source->FFrequency = settings.Frequency > 0 ? settings.Frequency : pcm->SampleRate;
    source->FNbLoops = std::max(settings.NbLoops, 1);
    source->FMinDistance = std::max(settings.MinDistance, 0.0f);
    // The maximum is never below the minimum: MinDistance 10 with MaxDistance 5 gives 10 for both.
    source->FMaxDistance = std::max(settings.MaxDistance, source->FMinDistance);
    // The position is set before the backend starts the source; a dt of 0 gives zero velocity.
    PlaceSource(*source, 0);
    // On failure the source is freed here and was never listed, so there is nothing to undo.
    if (!StartSource(*source, *pcm)) return nullptr;
    FSources.push_back(std::move(source));
    return FSources.back().get();
}

void TGLSoundManager::StopEmitter(TGLBSoundEmitter& emitter) {
    for (size_t i = FSources.size(); i-- > 0;)
        if (FSources[i]->FEmitter == &emitter) ReleaseSource(i);
}

void TGLSoundManager::ReleaseSource(size_t index) {
    // The local pointer keeps the source alive after it leaves the list, until the backend has
    // stopped it and the emitter's pointers are cleared.
    std::unique_ptr<TGLSoundSource> source = std::move(FSources[index]);
    FSources.erase(FSources.begin() + static_cast<std::ptrdiff_t>(index));
    StopSource(*source);
    if (TGLBSoundEmitter* e = source->FEmitter) {
        e->FPlayingSource = nullptr;
        e->FManager = nullptr;
    }
}

void TGLSoundManager::PlaceSource(TGLSoundSource& source, double dt) {
    TGLBaseSceneObject* object = source.FEmitter ? source.FEmitter->OwnerBaseSceneObject() : nullptr;
    if (!object) return;
    // Velocity is the distance moved divided by the step: 0.5 units in 0.02 s gives 25 units per
    // second. The first placement has no earlier position and gives zero.
    TVector p = object->AbsolutePosition();
    if (source.FPlaced && dt > 0)
        source.FVelocity = (p - source.FPosition) * static_cast<float>(1 / dt);
    else
        source.FVelocity = {0, 0, 0, 0};
    source.FPosition = p;
    source.FPlaced = true;
}

void TGLSoundManager::DoProgress(const TProgressTimes& times) {
    if (!FActive) return;
    double dt = times.deltaTime;
    // A pause holds back only the playing time; the listener and sources below still follow their
    // objects.
    if (!FPause) AdvanceTime(dt);
    if (TGLBaseSceneObject* listener = Listener()) {
        TVector p = listener->AbsolutePosition();
        TVector velocity{0, 0, 0, 0};
        if (FListenerPlaced && dt > 0) velocity = (p - FListenerPosition) * static_cast<float>(1 / dt);
        FListenerPosition = p;
        FListenerPlaced = true;
        TVector direction = listener->AbsoluteDirection();
        // A camera's view direction replaces the plain Direction of its frame.
        if (auto* camera = dynamic_cast<TGLCamera*>(listener)) direction = camera->AbsoluteViewDirection();
        UpdateListener(p, direction, listener->AbsoluteUp(), velocity);
    }
    // Going downwards lets an ended source be released without skipping the next one.
    for (size_t i = FSources.size(); i-- > 0;) {
        TGLSoundSource& s = *FSources[i];
        if (SourceEnded(s)) {
            ReleaseSource(i);
            continue;
        }
        PlaceSource(s, dt);
        UpdateSource(s);
    }
}

// --- emitter ---

TGLBSoundEmitter::~TGLBSoundEmitter() {
    // The source holds a raw pointer to this emitter, so it must be released before the emitter is
    // gone.
    SetPlaying(false);
}

void TGLBSoundEmitter::SetPlaying(bool value) {
    if (value == Playing()) return;
    if (value) {
        TGLSoundManager* manager = TGLSoundManager::ActiveManager();
        // With no active manager the request is dropped, not remembered for later.
        if (!manager) return;
        FPlayingSource = manager->StartEmitter(*this);
        // FManager is set only together with a source, since StartEmitter may return nullptr.
        FManager = FPlayingSource ? manager : nullptr;
    } else if (FManager) {
        FManager->StopEmitter(*this);
    }
}

void TGLBSoundEmitter::MoveTo(TGLBaseSceneObject& object) {
    TGLBaseSceneObject* owner = OwnerBaseSceneObject();
    if (owner == &object) return;
    Assert(owner != nullptr, "Sound emitter is not attached to an object");
    // Ownership passes through self, so the emitter is never destroyed on the way and its sound
    // keeps playing.
    std::unique_ptr<TGLBehaviour> self = owner->Behaviours.Extract(this);
    object.Behaviours.Add(std::move(self));
    // A jump to another object is not a movement: no Doppler shift from it.
    if (FPlayingSource) FPlayingSource->FPlaced = false;
}
