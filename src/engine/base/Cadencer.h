#pragma once
// The cadencer: measures real time and gives it out, once per frame, to the scene, to the
// time-based components subscribed to it and to the game's progress handler.

#include <exception>
#include <functional>
#include <vector>

class TGLCadencer;

// The step handed to a time-based component: deltaTime and newTime in seconds of game time.
struct TProgressTimes {
    double deltaTime;
    double newTime;
};

// Something a cadencer progresses: the scene, particle managers, the sound manager.
// A component that dies while a cadencer still refers to it is removed from that cadencer
// (as its scene or as a subscriber), so the cadencer never holds a dangling pointer.
class TGLCadenceAbleComponent {
public:
    TGLCadenceAbleComponent() = default;
    TGLCadenceAbleComponent(const TGLCadenceAbleComponent&) = delete;
    TGLCadenceAbleComponent& operator=(const TGLCadenceAbleComponent&) = delete;
    virtual ~TGLCadenceAbleComponent();

    // Advances the component by times.deltaTime seconds; called by the cadencer.
    virtual void DoProgress(const TProgressTimes& times) = 0;

private:
    friend class TGLCadencer;
    std::vector<TGLCadencer*> FCadencers; // cadencers that refer to this component, not owned
};

// cmManual: the owner calls Progress. cmASAP: the platform loop progresses the cadencer once
// per frame (ProgressASAP). cmApplicationIdle: kept for files and callers that name it; the
// platform loop treats it like cmManual.
enum TGLCadencerMode { cmManual, cmASAP, cmApplicationIdle };
// The built-in clock: cmRTC reads a monotonic clock in whole milliseconds, cmPerformanceCounter
// the same clock at full resolution; cmExternal gives time only through SetClock.
enum TGLCadencerTimeReference { cmRTC, cmPerformanceCounter, cmExternal };

class TGLCadencer {
public:
    // The game's per-frame hook: sender, step and newTime in seconds of game time.
    using TProgressEvent = std::function<void(TGLCadencer& sender, double deltaTime, double newTime)>;
    // Reports an exception raised inside a progression driven by the platform loop.
    using TErrorHandler = std::function<void(const std::exception& error)>;

    // A new cadencer is enabled, in cmASAP mode, with game time 0 at its first reading.
    TGLCadencer();
    ~TGLCadencer();
    TGLCadencer(const TGLCadencer&) = delete;
    TGLCadencer& operator=(const TGLCadencer&) = delete;

    // The scene progressed by every non-zero step; not owned, nullptr for none.
    TGLCadenceAbleComponent* Scene() const { return FScene; }
    void SetScene(TGLCadenceAbleComponent* scene);

    // Only an enabled cadencer progresses. Game time stands still while disabled: enabling
    // again shifts the origin by the time spent disabled.
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool value);

    // Scale of game time against real time, 1 by default. A new positive value keeps the
    // current game time continuous; 0 disables the cadencer; a negative value is an
    // assertion error.
    double TimeMultiplier() const { return FTimeMultiplier; }
    void SetTimeMultiplier(double value);

    TGLCadencerTimeReference TimeReference() const { return FTimeReference; }
    // Switches the built-in clock; game time stays continuous.
    void SetTimeReference(TGLCadencerTimeReference value);

    // Replaces the time source (seconds, any origin) by clock, or restores the built-in clock
    // with an empty function. Game time stays continuous. Tests install a fake clock here.
    void SetClock(std::function<double()> clock);
    // Replaces the sleep used by SleepLength (milliseconds); empty restores the real sleep.
    void SetSleep(std::function<void(int milliseconds)> sleep);

    TGLCadencerMode Mode = cmASAP;
    // The longest step given out, seconds; the excess of a longer frame is dropped. 0: no limit.
    double MaxDeltaTime = 0;
    // Shorter elapsed times are kept for later, seconds.
    double MinDeltaTime = 0;
    // When above 0, time is given out in steps of exactly this many seconds.
    double FixedDeltaTime = 0;
    // When 0 or more, milliseconds slept before each progression; -1: no sleep.
    int SleepLength = -1;
    // Called after the scene and the subscribers at every step, even a step of 0.
    TProgressEvent OnProgress;

    // Adds a time-based component progressed by every step (once, however often subscribed).
    // Not owned: it leaves the list by Unsubscribe or by being destroyed.
    void Subscribe(TGLCadenceAbleComponent* component);
    void Unsubscribe(TGLCadenceAbleComponent* component);

    // Game time in seconds: (clock - origin) * TimeMultiplier, frozen while disabled.
    double CurrentTime();

    // Whether a progression of this cadencer is running.
    bool IsBusy() const { return FProgressing > 0; }

    // One progression. Does nothing while disabled or inside a progression of this cadencer.
    // Exceptions raised by the scene, the subscribers or OnProgress propagate to the caller.
    void Progress();

    // The platform loop's frame in cmASAP mode: one progression when this cadencer is in
    // cmASAP mode, enabled, has a scene and is not progressing; returns whether it ran.
    // An exception is reported through onError and then disables the cadencer.
    bool ProgressASAP(const TErrorHandler& onError);
    // Runs ProgressASAP on every living cadencer, from the newest to the oldest; returns how
    // many progressed. The platform loop calls it once per frame between input events.
    static int ProgressAllASAP(const TErrorHandler& onError);

private:
    friend class TGLCadenceAbleComponent;

    double ReadClock() const;
    void EnsureStarted();
    void Forget(TGLCadenceAbleComponent* component);
    void Attach(TGLCadenceAbleComponent* component);
    void Detach(TGLCadenceAbleComponent* component);
    void ProgressStep(double step, double newTime);

    TGLCadenceAbleComponent* FScene = nullptr;
    bool FEnabled = true;
    double FTimeMultiplier = 1;
    TGLCadencerTimeReference FTimeReference = cmPerformanceCounter;
    std::function<double()> FClock;
    std::function<void(int)> FSleep;

    bool FStarted = false;
    double FOriginTime = 0;                             // clock seconds at which game time was FBaseTime
    double FBaseTime = 0;                               // game seconds at FOriginTime
    double FDownTime = 0;                               // game seconds when disabled
    double FLastTime = 0;                               // game seconds given out so far
    int FProgressing = 0;                               // re-entrance guard
    std::vector<TGLCadenceAbleComponent*> FSubscribers; // not owned; nullptr while removed in a pass
    bool FSubscribersDirty = false;
};
