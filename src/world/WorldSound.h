#pragma once
// The world's sound: voice sets, the music and one-shot playback slots, the pooled 3D sound
// emitters on airplanes and at points, and the logs of what was said and played. The world
// owns one; its effects, airplanes, weapons, actions and menus play through it.

#include "engine/base/VectorGeometry.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class TDravexEngine;
class TDVSettings;
class TGLBaseSceneObject;
class TGLBSoundEmitter;
class TSoundChannels;
class TVoice;

// What the world was asked to say and play, kept while the sound is recording (the headless
// runner's report reads them).
struct TDVSaidRecord {
    int32_t Tick = 0;
    std::string Set;
    std::string Phrase;
};
struct TDVSoundRecord {
    int32_t Tick = 0;
    std::string Kind; // "at" (on an airplane), "point", "2d" (one-shot) or "music"
    std::string Name; // the sound's name or file
    std::string At;   // kind "at": the airplane's name
    TVector Point;    // kind "point": where
};

class TDVWorldSound {
public:
    // The sound of that world (its scene's channels, library and roots; its tick and mobiles).
    explicit TDVWorldSound(TDravexEngine& world);
    // Frees the voice sets; pooled emitters sit on scene objects and go with them.
    ~TDVWorldSound();
    TDVWorldSound(const TDVWorldSound&) = delete;
    TDVWorldSound& operator=(const TDVWorldSound&) = delete;

    // A pooled 3D sound emitter and the sound name it is entered under.
    struct TEmitterEntry {
        std::string Sound;
        TGLBSoundEmitter* Emitter; // owned by the scene object it sits on
    };
    // Emitters on airplane visuals, and emitters on their own cubes under RootCube, sorted
    // by sound name (letter case ignored); a name may appear many times.
    std::vector<TEmitterEntry> AirplaneEmitters, PositionalEmitters;
    float EnginesVolume = 1;                // 0..1
    float MasterVolume = 1;                 // 0..1, for the sound manager
    int MusicSample = 0, MusicChannel = -1; // music slot
    int SoundSample = 0, SoundChannel = -1; // one-shot sound slot

    // Record Say calls and sounds in the logs below (off by default; a long match says and
    // plays tens of thousands).
    bool Recording = false;
    std::vector<TDVSaidRecord> SaidLog;
    std::vector<TDVSoundRecord> SoundLog;

    // The volumes of the settings, at once: master, engines, the playing music, every voice set.
    void ApplyVolumes(const TDVSettings& settings);
    // Stops voices, music and the one-shot sound and frees the positional emitters' cubes
    // (the world clears itself).
    void StopAll();
    // Empties the said and sound logs.
    void ClearLogs();
    // Every voice set's step (the world's step, also for dt = 0).
    void Progress();

    // --- Voice sets ---
    // Queues the phrase on the set, creating the set on first use (file errors propagate).
    void Say(const std::string& setName, const std::string& phrase);
    void StopVoice(const std::string& setName);
    void StopAllVoices();
    void PauseVoices();
    void ResumeVoices();
    // The set of that name (letter case ignored), or none.
    TVoice* FindVoice(const std::string& setName) const;
    // The channels voices and the playback slots use.
    TSoundChannels& Channels() const;

    // --- Playback slots and 3D sounds ---
    // Music from a file, looped or not, at "MusicVolume"; stops the music before.
    void PlayMusic(const std::string& fileName, bool loop);
    void StopMusic();
    // A one-shot 2D sound from a file at full volume.
    void PlaySound(const std::string& fileName);
    void StopSound();
    // A 3D sound on the airplane of that name ("Player" when empty), which must be a
    // TDVAirplane with a visual (EAssertionFailed otherwise), and at a world point. The scene's
    // sound emitters play them; the logs record them.
    void PlaySoundAt(const std::string& mobileName, const std::string& sound);
    void PlaySoundAtPoint(const std::string& sound, const TVector& position);
    // The engine noise volume (0..1) of every airplane from now on and at once.
    void SetEnginesVolume(float volume);
    // Removes from AirplaneEmitters the emitters that sit on the object (its visual is going).
    void ForgetAirplaneEmitters(const TGLBaseSceneObject& visual);

private:
    void PlaySample(int& sample, int& channel, float volume, bool loop, const std::string& fileName);
    void StopSample(int& sample, int& channel);
    void RecordSound(const char* kind, const std::string& name, const std::string& at, const TVector& point);
    // The first silent emitter of the sound in the pool, or a new one made by create and
    // entered under the name.
    TGLBSoundEmitter* TakeEmitter(std::vector<TEmitterEntry>& pool, const std::string& sound,
                                  const std::function<TGLBSoundEmitter*()>& create);
    // Frees the positional emitters' cubes and empties the list.
    void FreePositionalEmitters();

    TDravexEngine& FWorld;
    // Voice sets by name, sorted ignoring letter case.
    std::vector<std::pair<std::string, std::unique_ptr<TVoice>>> FVoices;
};
