#include "engine/scene/Orvane.h"

TOrvane::TOrvane() : FObjects(std::make_unique<TOrvaneRoot>()) {
    FObjects->Name = "Root";
    FObjects->FScene = this;
}

TOrvane::~TOrvane() {
    // Objects may still ask for their scene while they die.
    FObjects->DeleteChildren();
}

void TOrvane::DoProgress(const TProgressTimes& times) {
    FCurrentTime = times.newTime;
    FObjects->DoProgress(times);
}
