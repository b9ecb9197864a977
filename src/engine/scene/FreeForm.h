#pragma once
// A mesh object loaded from a model file.

#include "engine/scene/Mesh.h"
#include "engine/scene/SceneObject.h"

#include <memory>
#include <string>

class TGLFreeForm : public TGLCustomSceneObject {
public:
    TGLFreeForm();
    ~TGLFreeForm() override;

    // The meshes, in model coordinates. Call StructureChanged after editing them.
    TMeshObjectList MeshObjects;
    // true: each face group is drawn with the material its model names (added to
    // MaterialLibrary at load, or to the free form's own library when it has none);
    // false: everything is drawn with the object's material.
    bool UseMeshMaterials = true;

    // Replaces the meshes with the .3ds model read through the file service. Raises
    // EFileError naming the file when it cannot be read or is malformed; the free form
    // keeps its meshes then.
    void LoadFromFile(const std::string& fileName);
    // Replaces the meshes with these (normals must be built) and the model's materials.
    void Assign(TMeshObjectList meshes);
    const std::string& FileName() const { return FFileName; }

    // Where face group material names are looked up: MaterialLibrary, or the free form's
    // own library of the model's materials when MaterialLibrary is not set.
    TGLMaterialLibrary* MeshMaterialLibrary() const;

    // The length of the model's half-extent vector (half the diagonal of its box).
    float BoundingRadius() const override;

private:
    std::unique_ptr<TGLMaterialLibrary> FOwnLibrary;
    std::string FFileName;
    float FRadius = 0;
};
