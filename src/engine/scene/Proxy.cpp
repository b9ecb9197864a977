/*
 * Keeps a proxy's unowned pointer to its master valid: setting a master registers for its free
 * notification, which clears the pointer again.
 */
#include "engine/scene/Proxy.h"

#include "engine/scene/FreeForm.h"

TGLProxyObject::~TGLProxyObject() = default;

void TGLProxyObject::SetMasterObject(TGLBaseSceneObject* master) {
    if (master == FMasterObject) return;
    if (FMasterObject) RemoveFreeNotification(FMasterObject);
    // A proxy cannot be its own master: BoundingRadius would call itself without end.
    FMasterObject = master == this ? nullptr : master;
    if (FMasterObject) FreeNotification(FMasterObject);
    StructureChanged();
}

void TGLProxyObject::Notification(TGLBaseSceneObject* removed) {
    if (removed == FMasterObject) {
        FMasterObject = nullptr;
        StructureChanged();
    }
}

float TGLProxyObject::BoundingRadius() const {
    return FMasterObject ? FMasterObject->BoundingRadius() : 0;
}

TGLFreeForm* TGLFreeFormProxy::MasterFreeForm() const {
    return dynamic_cast<TGLFreeForm*>(MasterObject());
}
