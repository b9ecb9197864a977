#include "engine/gl/RenderScaleControl.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr float Scales[] = {1.0f, 0.75f, 0.5f};
constexpr int Percents[] = {100, 75, 50};
constexpr int LastStep = 2;
// A step up taken back within this many seconds doubles the wait, up to the longest.
constexpr double QuickFall = 3, LongestRaiseWait = 32;
// Seconds at the target before a finer step is tried whatever its cost was, and how far the
// rate must have moved from the one its cost was learnt at.
constexpr double RetryAfter = 8, SceneChange = 0.15;

// The most a frame at step - 1 can cost over one at step: all of it grows with the pixels.
double MostStepCost(int step) {
    const double r = Scales[step - 1] / Scales[step];
    return r * r;
}

} // namespace

void TRenderScaleControl::SetPercent(int percent) {
    if (percent == FPercentSet) return;
    FPercentSet = percent;
    FAutomatic = percent == 0;
    FStep = percent == 75 ? 1 : percent == 50 ? 2 : 0;
    FRaiseWait = Window;
    FLastWasRaise = false;
    FStepBefore = -1;
    Reset();
}

void TRenderScaleControl::Reset() {
    FQuarterTime = 0;
    FQuarterFrames = 0;
    FSlowTime = FFastTime = FHoldTime = 0;
    FSinceChange = 0;
    FQuarterNext = FQuartersSeen = 0;
}

float TRenderScaleControl::Scale() const {
    return Scales[FStep];
}

int TRenderScaleControl::Percent() const {
    return Percents[FStep];
}

double TRenderScaleControl::RaiseCost() const {
    return FStep > 0 ? FStepCost[FStep] : 1;
}

void TRenderScaleControl::Change(int step) {
    const int quarters = std::min(FQuartersSeen, 4);
    double time = 0;
    int frames = 0;
    for (int i = 0; i < quarters; ++i) time += FQuarterSeconds[i], frames += FQuarterCounts[i];
    FRateBefore = time > 0 ? frames / time : 0;
    FStepBefore = FRateBefore > 0 ? FStep : -1;
    FStep = step;
    Reset();
}

float TRenderScaleControl::Frame(double seconds) {
    if (!FAutomatic) return Scale();
    if (!(seconds >= 0)) return Scale();
    FQuarterTime += seconds;
    FSinceChange += seconds;
    ++FQuarterFrames;
    if (FQuarterTime < Quarter) return Scale();
    const double rate = FQuarterFrames / FQuarterTime;
    FQuarterSeconds[FQuarterNext] = FQuarterTime;
    FQuarterCounts[FQuarterNext] = FQuarterFrames;
    FQuarterNext = (FQuarterNext + 1) % 4;
    ++FQuartersSeen;
    // A whole second after a change between two neighbouring steps: what the finer one costs.
    if (FStepBefore >= 0 && FQuartersSeen == 4) {
        double time = 0;
        int frames = 0;
        for (int i = 0; i < 4; ++i) time += FQuarterSeconds[i], frames += FQuarterCounts[i];
        const double rateNow = frames / time;
        const int coarser = std::max(FStep, FStepBefore);
        const double finerRate = FStep < FStepBefore ? rateNow : FRateBefore;
        const double coarserRate = FStep < FStepBefore ? FRateBefore : rateNow;
        if (std::abs(FStep - FStepBefore) == 1 && finerRate > 0) {
            FStepCost[coarser] = std::clamp(coarserRate / finerRate, 1.0, MostStepCost(coarser));
            FCostRate[coarser] = coarserRate;
        }
        FStepBefore = -1;
    }
    FSlowTime = rate < LowerBelow ? FSlowTime + FQuarterTime : 0;
    FFastTime = FStep > 0 && rate / FStepCost[FStep] >= Target ? FFastTime + FQuarterTime : 0;
    // A cost learnt in another scene (this step then ran at another rate) may be out of
    // date: holding the target here for long enough, the finer step is tried again, which
    // measures its cost afresh.
    const bool sceneChanged = FCostRate[FStep] <= 0 || std::abs(rate / FCostRate[FStep] - 1) > SceneChange;
    FHoldTime = FStep > 0 && rate >= Target && sceneChanged ? FHoldTime + FQuarterTime : 0;
    FQuarterTime = 0;
    FQuarterFrames = 0;
    if (FSlowTime >= Window && FStep < LastStep) {
        if (FLastWasRaise && FSinceChange < QuickFall)
            FRaiseWait = std::min(FRaiseWait * 2, LongestRaiseWait);
        FLastWasRaise = false;
        Change(FStep + 1);
    } else if (FStep > 0 && ((FFastTime >= Window && FSinceChange >= FRaiseWait) ||
                             (FHoldTime >= std::max(RetryAfter, FRaiseWait)))) {
        FLastWasRaise = true;
        Change(FStep - 1);
    }
    return Scale();
}
