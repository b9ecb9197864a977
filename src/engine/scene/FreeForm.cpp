#include "engine/scene/FreeForm.h"

#include "engine/scene/File3DS.h"

TGLFreeForm::TGLFreeForm() = default;

TGLFreeForm::~TGLFreeForm() = default;

void TGLFreeForm::LoadFromFile(const std::string& fileName) {
    T3DSModel model = LoadModel3DS(fileName);
    auto ownLibrary = std::make_unique<TGLMaterialLibrary>();
    AddModelMaterials(model, MaterialLibrary ? *MaterialLibrary : *ownLibrary);
    FOwnLibrary = std::move(ownLibrary);
    FFileName = fileName;
    Assign(std::move(model.Meshes));
}

void TGLFreeForm::Assign(TMeshObjectList meshes) {
    MeshObjects = std::move(meshes);
    FRadius = MeshObjects.BoundingRadius();
    StructureChanged();
}

TGLMaterialLibrary* TGLFreeForm::MeshMaterialLibrary() const {
    return MaterialLibrary ? MaterialLibrary : FOwnLibrary.get();
}

float TGLFreeForm::BoundingRadius() const {
    return FRadius;
}
