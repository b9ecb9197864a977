#include "core/Mobile.h"

#include "core/Controler.h"
#include "core/GameEngine.h"

#include <memory>

const char* CollisionTypeName(TCollisionType type) {
    switch (type) {
    case ctStatic:
        return "Static";
    case ctMobile:
        return "Mobile";
    case ctAmmo:
        return "Ammo";
    case ctImmaterial:
        return "Immaterial";
    }
    return "Static";
}

TCollisionVolume::TCollisionVolume(TMobile* owner) : FOwner(owner) {
    if (FOwner) {
        delete FOwner->FCollisionVolume;
        FOwner->FCollisionVolume = this;
    }
}

TCollisionVolume::~TCollisionVolume() {
    if (FOwner && FOwner->FCollisionVolume == this) FOwner->FCollisionVolume = nullptr;
}

void TCollisionVolume::SetSize(const TVector& size) {
    FSize = {size.x, size.y, size.z, 0};
    FRadius = std::max(FSize.x, std::max(FSize.y, FSize.z));
}

void TCollisionVolume::SaveToStrings(TStringList& list) const {
    list.SetValue("Size", FormatVector(FSize));
    list.SetValue("Type", CollisionTypeName(CollisionType));
}

void TCollisionVolume::LoadFromStrings(const TStringList& list) {
    SetSize(ReadVectorKey(list, "Size", MaxCoordinate));
    std::string type = list.Value("Type");
    for (TCollisionType t : {ctStatic, ctMobile, ctAmmo, ctImmaterial}) {
        if (type == CollisionTypeName(t)) CollisionType = t;
    }
}

TMobile::TMobile(TGameEngine* engine) {
    if (engine) engine->AddMobile(this);
}

TMobile::~TMobile() {
    delete FCollisionVolume;
    delete FControler;
    if (FGameEngine) {
        // A destructor cannot pass a failed announcement on; the mobile leaves all the same.
        try {
            FGameEngine->RemoveMobile(this);
        } catch (...) {
        }
    }
}

void TMobile::Free(TMobile* mobile) {
    if (!mobile) return;
    // Freed even when the announcement of its removal fails; the failure follows.
    const std::unique_ptr<TMobile> owned(mobile);
    if (mobile->FGameEngine) mobile->FGameEngine->RemoveMobile(mobile);
}

void TMobile::SetVelocity(const TVector& v) {
    FVelocity = {v.x, v.y, v.z, 0};
    FSpeed = VectorLength(FVelocity);
}

void TMobile::AlignToVelocity() {
    TVector r = VectorCrossProduct(FVelocity, ZVector);
    // Straight up or down there is no horizontal to bank from: the nose came over from +x, so
    // the wings lie along y (a climb has its Up towards -x). Without this Up would be zero and
    // the airplane could never be steered.
    if (!(VectorLength(r) > 1e-6f * FSpeed)) r = VectorCrossProduct(FVelocity, TVector(-1, 0, 0, 0));
    Direction = VectorNormalize(FVelocity);
    Up = VectorNormalize(VectorCrossProduct(r, Direction));
}

void TMobile::SetName(const std::string& name) {
    if (name == FName) return;
    if (FGameEngine) {
        if (!FName.empty()) FGameEngine->RemoveNameEntry(this, true);
        FName = name;
        if (!FName.empty()) FGameEngine->AddNameEntry(this);
    } else {
        FName = name;
    }
}

void TMobile::Progress(double dt) {
    const float speed = FGameEngine ? FGameEngine->GameSpeed : 1.0f;
    Position = VectorCombine(Position, FVelocity, static_cast<float>(dt * speed));
    Position.w = 1;
}

void TMobile::Terminate() {
    Free(this);
}

void TMobile::Notify(TMobile* other, unsigned char operation) {
    if (FControler) FControler->Notify(other, operation);
}

void TMobile::SaveToStrings(TStringList& list) const {
    TGameEngine3DObject::SaveToStrings(list);
    if (FCollisionVolume) list.SetValue("Collision", SaveToCommaText(*FCollisionVolume));
}

void TMobile::LoadFromStrings(const TStringList& list) {
    TGameEngine3DObject::LoadFromStrings(list);
    delete FCollisionVolume;
    std::string collision = list.Value("Collision");
    if (!collision.empty()) {
        auto* volume = new TCollisionVolume(this);
        LoadFromCommaText(*volume, collision);
    }
}
