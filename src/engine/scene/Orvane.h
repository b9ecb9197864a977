#pragma once
// The scene component: owns the tree of scene objects and progresses it when the
// cadencer steps. Children of the root are drawn in list order.

#include "engine/base/Cadencer.h"
#include "engine/scene/SceneObject.h"

// The root of a scene's tree; owned by the scene.
class TOrvaneRoot : public TGLBaseSceneObject {};

class TOrvane : public TGLCadenceAbleComponent {
public:
    TOrvane();
    ~TOrvane() override;

    // The root object whose children are the scene's objects.
    TGLBaseSceneObject& Objects() { return *FObjects; }
    const TGLBaseSceneObject& Objects() const { return *FObjects; }

    // Progresses every object, its behaviours and effects by times.deltaTime seconds;
    // called by the cadencer (only for non-zero steps).
    void DoProgress(const TProgressTimes& times) override;

    // Seconds of game time of the last progression (newTime), 0 before the first.
    double CurrentTime() const { return FCurrentTime; }

private:
    std::unique_ptr<TOrvaneRoot> FObjects;
    double FCurrentTime = 0;
};
