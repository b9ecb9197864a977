#include "engine/gl/RenderScaleControl.h"

#include <algorithm>

namespace {

constexpr float Scales[] = {1.0f, 0.75f, 0.5f};
constexpr int Percents[] = {100, 75, 50};
constexpr int LastStep = 2;
// A step up taken back within this many seconds doubles the wait, up to the longest.
constexpr double QuickFall = 3, LongestRaiseWait = 32;

} // namespace

void TRenderScaleControl::SetPercent(int percent) {
    if (percent == FPercentSet) return;
    FPercentSet = percent;
    FAutomatic = percent == 0;
    FStep = percent == 75 ? 1 : percent == 50 ? 2 : 0;
    FRaiseWait = Window;
    FLastWasRaise = false;
    Reset();
}

void TRenderScaleControl::Reset() {
    FQuarterTime = 0;
    FQuarterFrames = 0;
    FSlowTime = FFastTime = 0;
    FSinceChange = 0;
}

float TRenderScaleControl::Scale() const {
    return Scales[FStep];
}

int TRenderScaleControl::Percent() const {
    return Percents[FStep];
}

float TRenderScaleControl::Frame(double seconds) {
    if (!FAutomatic) return Scale();
    if (!(seconds >= 0)) return Scale();
    FQuarterTime += seconds;
    FSinceChange += seconds;
    ++FQuarterFrames;
    if (FQuarterTime < Quarter) return Scale();
    const double rate = FQuarterFrames / FQuarterTime;
    FSlowTime = rate < LowerBelow ? FSlowTime + FQuarterTime : 0;
    FFastTime = rate > RaiseAbove ? FFastTime + FQuarterTime : 0;
    FQuarterTime = 0;
    FQuarterFrames = 0;
    if (FSlowTime >= Window && FStep < LastStep) {
        if (FLastWasRaise && FSinceChange < QuickFall)
            FRaiseWait = std::min(FRaiseWait * 2, LongestRaiseWait);
        ++FStep;
        FLastWasRaise = false;
        Reset();
    } else if (FFastTime >= Window && FStep > 0 && FSinceChange >= FRaiseWait) {
        --FStep;
        FLastWasRaise = true;
        Reset();
    }
    return Scale();
}
