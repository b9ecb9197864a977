#include "engine/base/Cadencer.h"

#include "engine/base/Errors.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

// Differences below this are clock noise: a frame of 0.03 s still holds three steps of 0.01 s
// although 0.03 - 0.01 - 0.01 is slightly less than 0.01 in binary.
constexpr double TimeEpsilon = 1e-9;

// Every living cadencer, oldest first; the platform loop drives those in cmASAP mode.
std::vector<TGLCadencer*>& LivingCadencers() {
    static std::vector<TGLCadencer*> list;
    return list;
}

double MonotonicSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void RemoveValue(std::vector<TGLCadencer*>& list, TGLCadencer* value) {
    list.erase(std::remove(list.begin(), list.end(), value), list.end());
}

} // namespace

TGLCadenceAbleComponent::~TGLCadenceAbleComponent() {
    // Forget calls back into FCadencers, so walk a copy.
    std::vector<TGLCadencer*> cadencers = FCadencers;
    for (TGLCadencer* cadencer : cadencers) cadencer->Forget(this);
}

TGLCadencer::TGLCadencer() {
    LivingCadencers().push_back(this);
}

TGLCadencer::~TGLCadencer() {
    RemoveValue(LivingCadencers(), this);
    if (FScene) RemoveValue(FScene->FCadencers, this);
    for (TGLCadenceAbleComponent* component : FSubscribers)
        if (component) RemoveValue(component->FCadencers, this);
}

void TGLCadencer::Attach(TGLCadenceAbleComponent* component) {
    auto& list = component->FCadencers;
    if (std::find(list.begin(), list.end(), this) == list.end()) list.push_back(this);
}

void TGLCadencer::Detach(TGLCadenceAbleComponent* component) {
    bool stillUsed = FScene == component ||
                     std::find(FSubscribers.begin(), FSubscribers.end(), component) != FSubscribers.end();
    if (!stillUsed) RemoveValue(component->FCadencers, this);
}

void TGLCadencer::Forget(TGLCadenceAbleComponent* component) {
    if (FScene == component) FScene = nullptr;
    Unsubscribe(component);
    RemoveValue(component->FCadencers, this);
}

void TGLCadencer::SetScene(TGLCadenceAbleComponent* scene) {
    if (FScene == scene) return;
    TGLCadenceAbleComponent* old = FScene;
    FScene = scene;
    if (old) Detach(old);
    if (scene) Attach(scene);
}

double TGLCadencer::ReadClock() const {
    if (FClock) return FClock();
    switch (FTimeReference) {
    case cmRTC:
        return std::floor(MonotonicSeconds() * 1000.0) / 1000.0;
    case cmPerformanceCounter:
        return MonotonicSeconds();
    case cmExternal:
        break;
    }
    return 0;
}

void TGLCadencer::EnsureStarted() {
    if (FStarted) return;
    FStarted = true;
    FOriginTime = ReadClock();
    FBaseTime = 0;
    FLastTime = 0;
    FDownTime = 0;
}

double TGLCadencer::CurrentTime() {
    EnsureStarted();
    if (!FEnabled) return FDownTime;
    return FBaseTime + (ReadClock() - FOriginTime) * FTimeMultiplier;
}

void TGLCadencer::SetEnabled(bool value) {
    if (FEnabled == value) return;
    EnsureStarted();
    if (value) {
        // Continue from the moment of disabling: the time spent disabled is not given out.
        FBaseTime = FDownTime;
        FOriginTime = ReadClock();
        FEnabled = true;
    } else {
        FDownTime = CurrentTime();
        FEnabled = false;
    }
}

void TGLCadencer::SetTimeMultiplier(double value) {
    if (!(value >= 0) || !std::isfinite(value))
        throw EAssertionFailed("Invalid TimeMultiplier " + std::to_string(value));
    if (value == FTimeMultiplier) return;
    EnsureStarted();
    FBaseTime = CurrentTime();
    FOriginTime = ReadClock();
    FTimeMultiplier = value;
    if (value == 0) SetEnabled(false);
}

void TGLCadencer::SetTimeReference(TGLCadencerTimeReference value) {
    if (value == FTimeReference) return;
    if (!FStarted || FClock) {
        FTimeReference = value;
        return;
    }
    FBaseTime = CurrentTime();
    FTimeReference = value;
    FOriginTime = ReadClock();
}

void TGLCadencer::SetClock(std::function<double()> clock) {
    if (!FStarted) {
        FClock = std::move(clock);
        return;
    }
    FBaseTime = CurrentTime();
    FClock = std::move(clock);
    FOriginTime = ReadClock();
}

void TGLCadencer::SetSleep(std::function<void(int)> sleep) {
    FSleep = std::move(sleep);
}

void TGLCadencer::Subscribe(TGLCadenceAbleComponent* component) {
    if (!component) return;
    if (std::find(FSubscribers.begin(), FSubscribers.end(), component) != FSubscribers.end()) return;
    FSubscribers.push_back(component);
    Attach(component);
}

void TGLCadencer::Unsubscribe(TGLCadenceAbleComponent* component) {
    if (!component) return;
    auto it = std::find(FSubscribers.begin(), FSubscribers.end(), component);
    if (it == FSubscribers.end()) return;
    // During a pass the list is being walked by index: leave a hole, compacted afterwards.
    if (FProgressing > 0) {
        *it = nullptr;
        FSubscribersDirty = true;
    } else {
        FSubscribers.erase(it);
    }
    Detach(component);
}

void TGLCadencer::ProgressStep(double step, double newTime) {
    FLastTime += step;
    TProgressTimes times{step, newTime};
    if (FScene && step != 0) FScene->DoProgress(times);
    // Components subscribed during the pass wait for the next step.
    size_t count = FSubscribers.size();
    for (size_t i = 0; i < count; ++i)
        if (TGLCadenceAbleComponent* component = FSubscribers[i]) component->DoProgress(times);
    if (OnProgress) OnProgress(*this, step, newTime);
}

void TGLCadencer::Progress() {
    if (!FEnabled || FProgressing > 0) return;
    struct TGuard {
        TGLCadencer& Self;
        explicit TGuard(TGLCadencer& self) : Self(self) { ++Self.FProgressing; }
        ~TGuard() {
            if (--Self.FProgressing == 0 && Self.FSubscribersDirty) {
                auto& list = Self.FSubscribers;
                list.erase(std::remove(list.begin(), list.end(), nullptr), list.end());
                Self.FSubscribersDirty = false;
            }
        }
    } guard(*this);

    if (SleepLength >= 0) {
        if (FSleep)
            FSleep(SleepLength);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(SleepLength));
    }

    double newTime = CurrentTime();
    double delta = newTime - FLastTime;
    if (delta + TimeEpsilon < MinDeltaTime || delta + TimeEpsilon < FixedDeltaTime) return;

    // A limit shorter than the fixed step would never let a step through: the fixed step wins.
    double maxDelta = std::max(MaxDeltaTime, FixedDeltaTime);
    if (MaxDeltaTime > 0 && delta > maxDelta) {
        FBaseTime -= delta - maxDelta; // the excess is dropped: the origin moves forward
        delta = maxDelta;
        newTime = FLastTime + delta;
    }

    if (FixedDeltaTime <= 0) {
        ProgressStep(delta, newTime);
        return;
    }
    double left = delta;
    // A handler that disables the cadencer (a menu opens, the match ends) stops the steps
    // still due; they are given out once it is enabled again.
    while (FEnabled && left + TimeEpsilon >= FixedDeltaTime) {
        ProgressStep(FixedDeltaTime, newTime);
        left -= FixedDeltaTime;
    }
}

bool TGLCadencer::ProgressASAP(const TErrorHandler& onError) {
    if (Mode != cmASAP || !FEnabled || !FScene || FProgressing > 0) return false;
    auto report = [&](const std::exception& error) {
        try {
            if (onError) onError(error);
        } catch (...) {
            SetEnabled(false);
            throw;
        }
        SetEnabled(false);
    };
    try {
        Progress();
    } catch (const std::exception& error) {
        report(error);
    } catch (...) {
        report(std::runtime_error("Unknown error during a progression"));
    }
    return true;
}

int TGLCadencer::ProgressAllASAP(const TErrorHandler& onError) {
    auto& list = LivingCadencers();
    int progressed = 0;
    for (size_t i = list.size(); i-- > 0;) {
        // A progression may destroy cadencers; re-check the bound at every turn.
        if (i >= list.size()) continue;
        if (list[i]->ProgressASAP(onError)) ++progressed;
    }
    return progressed;
}
