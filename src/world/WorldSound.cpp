/*
 * Turns the world's requests for speech, music, one-shot sounds and 3D sounds into voice sets, two
 * playback slots and pools of emitters. Voices and both slots share the scene's channels, while 3D
 * sounds go through emitters that hang on scene objects and are reused once silent. Requests are
 * logged with the world's tick while Recording is on, before the sound itself is started. The
 * scene objects own the pooled emitters, so ForgetAirplaneEmitters must run before an airplane's
 * visual is destroyed, or the pool would keep dangling pointers.
 */
#include "world/WorldSound.h"

#include "engine/base/Errors.h"
#include "engine/base/FileService.h"
#include "engine/base/TextCase.h"
#include "engine/scene/Behaviours.h"
#include "engine/scene/SceneObject.h"
#include "engine/sound/Sound.h"
#include "voice/PlaybackChannels.h"
#include "voice/Voice.h"
#include "world/DVAirplane.h"
#include "world/DravexEngine.h"
#include "world/PlayerName.h"

#include <algorithm>

TDVWorldSound::TDVWorldSound(TDravexEngine& world) : FWorld(world) {}

TDVWorldSound::~TDVWorldSound() = default;

void TDVWorldSound::ApplyVolumes(const TDVSettings& settings) {
    MasterVolume = static_cast<float>(settings.MasterVolume) / 100;
    if (FWorld.Scene().SoundManager) FWorld.Scene().SoundManager->SetMasterVolume(MasterVolume);
    SetEnginesVolume(static_cast<float>(settings.EnginesVolume) / 100);
    // A channel of -1 means the music slot is unused. The factor 2.55 takes percent to the
    // channel's range of 0 to 255: 40 gives 102 and 100 gives 255.
    if (MusicChannel != -1)
        Channels().SetChannelVolume(MusicChannel,
                                    static_cast<int>(RoundHalfEven(settings.MusicVolume * 2.55)));
    const float voiceVolume = static_cast<float>(settings.VoiceVolume) / 100;
    // Only sets that already exist are reached here; a set created later takes its volume from the
    // settings in Say.
    for (auto& [name, voice] : FVoices) voice->Volume = voiceVolume;
}

void TDVWorldSound::StopAll() {
    StopAllVoices();
    StopMusic();
    StopSound();
    FreePositionalEmitters();
}

void TDVWorldSound::ClearLogs() {
    SaidLog.clear();
    SoundLog.clear();
}

void TDVWorldSound::Progress() {
    for (auto& [name, voice] : FVoices) voice->Progress();
}

// --- Voices -------------------------------------------------------------------------------

TSoundChannels& TDVWorldSound::Channels() const {
    // Precondition: the scene already has its SoundChannels, since the pointer is dereferenced
    // without a test.
    return *FWorld.Scene().SoundChannels;
}

TVoice* TDVWorldSound::FindVoice(const std::string& setName) const {
    for (auto& [name, voice] : FVoices)
        if (SameText(name, setName)) return voice.get();
    return nullptr;
}

void TDVWorldSound::Say(const std::string& setName, const std::string& phrase) {
    // The phrase is logged before the set is looked up, so it is on record even if creating the
    // set throws.
    if (Recording) SaidLog.push_back(TDVSaidRecord{FWorld.Tick, setName, phrase});
    TVoice* voice = FindVoice(setName);
    if (!voice) {
        // The set enters FVoices only once it is fully built; if its constructor throws, the list
        // is unchanged and the next Say tries again.
        auto created = std::make_unique<TVoice>(setName + ".voice", Channels());
        created->Volume = static_cast<float>(FWorld.Settings().VoiceVolume) / 100;
        voice = created.get();
        // Finds the first name not below setName, which keeps the list sorted: "bravo" goes
        // between "Alpha" and "Charlie".
        auto at = std::lower_bound(
            FVoices.begin(), FVoices.end(), setName,
            [](const auto& entry, const std::string& name) { return CompareText(entry.first, name) < 0; });
        FVoices.insert(at, {setName, std::move(created)});
    }
    voice->Say(phrase);
}

void TDVWorldSound::StopVoice(const std::string& setName) {
    if (TVoice* voice = FindVoice(setName)) voice->Stop();
}

void TDVWorldSound::StopAllVoices() {
    for (auto& [name, voice] : FVoices) voice->Stop();
}

void TDVWorldSound::PauseVoices() {
    for (auto& [name, voice] : FVoices) voice->Pause();
}

void TDVWorldSound::ResumeVoices() {
    for (auto& [name, voice] : FVoices) voice->Resume();
}

// --- Playback slots and sounds ------------------------------------------------------------

void TDVWorldSound::PlaySample(int& sample, int& channel, float volume, bool loop,
                               const std::string& fileName) {
    // The file is read before the slot is touched, so a read that throws leaves the old sound
    // playing.
    auto stream = CreateFileStream(fileName);
    const std::string data = ReadStreamText(*stream, fileName);
    // The old sample is remembered because its number is overwritten below; it is freed last,
    // after its channel has stopped using it. Zero means there was none.
    const int old = sample;
    TSoundChannels& channels = Channels();
    sample = channels.LoadSample(reinterpret_cast<const uint8_t*>(data.data()), data.size(), loop, fileName);
    if (channel != -1) channels.StopChannel(channel);
    channel = channels.PlaySample(sample);
    channels.SetChannelVolume(channel, static_cast<int>(RoundHalfEven(static_cast<double>(volume) * 255)));
    if (old != 0) channels.FreeSample(old);
}

// The channel stops before its sample is freed. Resetting to -1 and 0 makes a second call do
// nothing.
void TDVWorldSound::StopSample(int& sample, int& channel) {
    if (channel != -1) {
        Channels().StopChannel(channel);
        channel = -1;
    }
    if (sample != 0) {
        Channels().FreeSample(sample);
        sample = 0;
    }
}

void TDVWorldSound::PlayMusic(const std::string& fileName, bool loop) {
    RecordSound("music", fileName, std::string(), TVector());
    PlaySample(MusicSample, MusicChannel, static_cast<float>(FWorld.Settings().MusicVolume) / 100, loop,
               fileName);
}

void TDVWorldSound::StopMusic() {
    StopSample(MusicSample, MusicChannel);
}

// There is one slot for these sounds, so a new one cuts off the one before.
void TDVWorldSound::PlaySound(const std::string& fileName) {
    RecordSound("2d", fileName, std::string(), TVector());
    PlaySample(SoundSample, SoundChannel, 1, false, fileName);
}

void TDVWorldSound::StopSound() {
    StopSample(SoundSample, SoundChannel);
}

void TDVWorldSound::RecordSound(const char* kind, const std::string& name, const std::string& at,
                                const TVector& point) {
    if (Recording) SoundLog.push_back(TDVSoundRecord{FWorld.Tick, kind, name, at, point});
}

// --- 3D sounds ------------------------------------------------------------------------------

TGLBSoundEmitter* TDVWorldSound::TakeEmitter(std::vector<TEmitterEntry>& pool, const std::string& sound,
                                             const std::function<TGLBSoundEmitter*()>& create) {
    auto first = std::lower_bound(
        pool.begin(), pool.end(), sound,
        [](const TEmitterEntry& entry, const std::string& s) { return CompareText(entry.Sound, s) < 0; });
    auto it = first;
    // When every emitter of this name is busy, the loop ends just past the last of them, and
    // inserting there keeps the pool sorted.
    for (; it != pool.end() && SameText(it->Sound, sound); ++it)
        if (!it->Emitter->Playing()) return it->Emitter;
    // None free: a new one, entered after the others of its name.
    TGLBSoundEmitter* emitter = create();
    emitter->Source.SoundLibrary = FWorld.Scene().SoundLibrary;
    emitter->Source.SoundName = sound;
    emitter->Source.MaxDistance = 50000;
    pool.insert(it, TEmitterEntry{sound, emitter});
    return emitter;
}

void TDVWorldSound::PlaySoundAt(const std::string& mobileName, const std::string& sound) {
    const std::string name = mobileName.empty() ? PlayerName : mobileName;
    auto* airplane = dynamic_cast<TDVAirplane*>(FWorld.FindMobile(name));
    // Checked before the sound is recorded, so a refused call leaves no log entry.
    Assert(airplane != nullptr && airplane->Visual() != nullptr, "No airplane with a visual named ", name);
    RecordSound("at", sound, name, TVector());
    TGLDummyCube* visual = airplane->Visual();
    TGLBSoundEmitter* emitter = TakeEmitter(
        AirplaneEmitters, sound, [visual] { return visual->Behaviours.AddNew<TGLBSoundEmitter>(); });
    // A silent emitter from the pool may still sit on the airplane that used it last, so it is
    // moved to this one before it plays.
    if (emitter->OwnerBaseSceneObject() != visual) emitter->MoveTo(*visual);
    emitter->SetPlaying(true);
}

void TDVWorldSound::PlaySoundAtPoint(const std::string& sound, const TVector& position) {
    RecordSound("point", sound, std::string(), position);
    TGLBaseSceneObject* root = FWorld.Scene().RootCube;
    // Each new emitter gets a cube of its own, so placing one sound does not drag along another
    // that is still playing.
    TGLBSoundEmitter* emitter = TakeEmitter(PositionalEmitters, sound, [root] {
        auto* cube = root->AddNewChild<TGLDummyCube>();
        cube->Name = "SoundAtPoint";
        return cube->Behaviours.AddNew<TGLBSoundEmitter>();
    });
    TGLBaseSceneObject* cube = emitter->OwnerBaseSceneObject();
    cube->Position.DirectVector() = TVector(position.x, position.y, position.z, 1);
    // The position was written in place through DirectVector, so the cube has to be told about the
    // change.
    cube->TransformationChanged();
    emitter->SetPlaying(true);
}

// Drops the pool entries only and destroys no emitter. It reads each emitter's owner, so the
// emitters must still exist when it is called.
void TDVWorldSound::ForgetAirplaneEmitters(const TGLBaseSceneObject& visual) {
    std::erase_if(AirplaneEmitters, [&](const TEmitterEntry& entry) {
        return entry.Emitter->OwnerBaseSceneObject() == &visual;
    });
}

void TDVWorldSound::FreePositionalEmitters() {
    // The pool is emptied before any cube is destroyed, so it never lists an emitter that is
    // already gone.
    std::vector<TEmitterEntry> entries;
    entries.swap(PositionalEmitters);
    for (const TEmitterEntry& entry : entries)
        if (TGLBaseSceneObject* cube = entry.Emitter->OwnerBaseSceneObject()) {
            // A cube with a parent is released through the scene's own Free; one without a parent
            // is simply deleted. Its emitter goes with it either way.
            if (cube->Parent())
                TGLBaseSceneObject::Free(cube);
            else
                delete cube;
        }
}

void TDVWorldSound::SetEnginesVolume(float volume) {
    EnginesVolume = volume;
    for (TMobile* mobile : FWorld.Mobiles)
        if (auto* airplane = dynamic_cast<TDVAirplane*>(mobile)) airplane->SetJetVolume(volume);
}
