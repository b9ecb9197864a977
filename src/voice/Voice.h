#pragma once
// A voice set: one sound file holding many spoken phrases back to back, and an index of
// where each phrase starts and how long it lasts. Phrases asked for are queued and spoken
// one after another on one channel, each as a segment of the one loaded sample.

#include "core/PropertyText.h"

#include <cstdint>
#include <deque>
#include <string>

class TSoundChannels;

class TVoice {
public:
    // Loads the index (a ".voice" file found through the file service) and the sound of the
    // same name with ".mp3", and loads the sound as a sample on channels (not owned; it must
    // outlive the voice). File errors propagate; a "!Frequency" outside 1000 to 384000 raises
    // EConvertError naming the index file.
    TVoice(const std::string& indexFileName, TSoundChannels& channels);
    // Stops the channel, if any, and frees the sample.
    ~TVoice();
    TVoice(const TVoice&) = delete;
    TVoice& operator=(const TVoice&) = delete;

    // Queues a phrase; it is spoken from a later Progress.
    void Say(const std::string& phrase);
    // Ends a phrase that is done and starts the next queued one; called once per world step.
    // A phrase missing from the index is dropped; one whose start or length is not a number of
    // 0 to 86400 seconds is dropped too and raises EConvertError naming the index file and the
    // phrase (the set's other phrases still play).
    void Progress();
    // With a phrase playing: stops it and empties the queue. Idle: nothing (the queue stays).
    void Stop();
    void Pause();
    void Resume();

    // Playback volume, 0..1; applied from the next phrase on.
    float Volume = 1;

    int Channel() const { return FChannel; }
    int Frequency() const { return FFrequency; }
    int64_t EndPosition() const { return FEndPosition; }
    const std::deque<std::string>& Queue() const { return FQueue; }

private:
    TSoundChannels& FChannels;
    TStringList FIndex;
    std::string FFileName;
    std::deque<std::string> FQueue;
    int FChannel = -1;
    int FSample = 0;
    std::string FData;
    int FFrequency = 16000;
    int64_t FEndPosition = 0;
};

// Rounds to the nearest integer, halves to the even one (127.5 gives 128, 126.5 gives 126).
int64_t RoundHalfEven(double value);
