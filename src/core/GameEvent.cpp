#include "core/GameEvent.h"

#include "core/GameEngine.h"

#include <algorithm>
#include <cmath>
#include <limits>

void TGameEvent::SetDisabled(bool value) {
    if (value != FDisabled && !Done) {
        int64_t tick = GameEngine ? GameEngine->Tick : 0;
        int64_t time = value ? int64_t{Time} - tick : int64_t{Time} + tick;
        Time = static_cast<int32_t>(std::clamp<int64_t>(time, std::numeric_limits<int32_t>::min(),
                                                        std::numeric_limits<int32_t>::max()));
    }
    FDisabled = value;
}

bool TGameEvent::IsTriggered() {
    return GameEngine && GameEngine->Tick >= Time;
}

void TGameEvent::Trigger() {
    Done = true;
}

void TGameEvent::SaveToStrings(TStringList& list) const {
    TGameEngineObject::SaveToStrings(list);
    list.SetValue("Time", FloatToStr(Time * 0.01));
}

void TGameEvent::LoadFromStrings(const TStringList& list) {
    TGameEngineObject::LoadFromStrings(list);
    // A time beyond single range reads like one at the end of it: held at the counter's end below.
    const double seconds = std::clamp(StrToFloatDef(list.Value("Time"), 0), -1e30, 1e30);
    float hundredths = static_cast<float>(seconds) * 100.0f;
    // Halves go to even (the default rounding mode). Times beyond the tick counter's range
    // are held at its ends rather than overflowing.
    float rounded = std::nearbyint(hundredths);
    if (rounded >= 2147483520.0f)
        Time = std::numeric_limits<int32_t>::max();
    else if (rounded <= -2147483648.0f)
        Time = std::numeric_limits<int32_t>::min();
    else
        Time = static_cast<int32_t>(rounded);
}

void TGameEventTerminator::Trigger() {
    for (auto& victim : Victims) victim.reset();
    Victims.clear();
    TGameEvent::Trigger();
}
