#pragma once
// Proxies draw another object (the master) at their own place: the master's drawing and
// its visible children, with the proxy's frame instead of the master's, whether or not
// the master itself (or its parent) is visible. Freeing a proxy leaves the master; freeing
// the master clears the proxy's reference.

#include "engine/scene/SceneObject.h"

class TGLFreeForm;

class TGLProxyObject : public TGLBaseSceneObject {
public:
    ~TGLProxyObject() override;

    // Not owned; nullptr draws nothing.
    TGLBaseSceneObject* MasterObject() const { return FMasterObject; }
    void SetMasterObject(TGLBaseSceneObject* master);

    // The master's radius (local units of the proxy), 0 without master.
    float BoundingRadius() const override;

protected:
    void Notification(TGLBaseSceneObject* removed) override;

private:
    TGLBaseSceneObject* FMasterObject = nullptr;
};

// A proxy of a free form (a model).
class TGLFreeFormProxy : public TGLProxyObject {
public:
    // The master when it is a free form, else nullptr.
    TGLFreeForm* MasterFreeForm() const;
};

// A proxy that draws its master with other colours: FrontColor replaces the diffuse (and
// ambient) colour of every material of the master, FrontEmission its emission; textures still
// modulate them.
class TGLColorProxy : public TGLFreeFormProxy {
public:
    TVector FrontColor{1, 1, 1, 1};
    TVector FrontEmission{0, 0, 0, 1};
};
