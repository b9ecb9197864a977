#pragma once
// A mesh object loaded from a model file.

#include "engine/scene/Mesh.h"
#include "engine/scene/SceneObject.h"

#include <memory>
#include <string>
#include <vector>

// Levels of detail. A model file "NAME.3ds" may come with coarser versions of itself beside
// it, "NAME.lod1.3ds" and "NAME.lod2.3ds", built with a half and a quarter of its sides and
// sections; a level is drawn while the model's bounding radius covers at most its pixels on
// screen (150 and 30), where its facets stray from the full model's by at most about half a pixel
// and the two pictures have a structural similarity of at least 0.97.
constexpr int DetailLevelCount = 3;
// The file of a level (0: fileName itself).
std::string DetailLevelFileName(const std::string& fileName, int level);
// The share of the full model's sides and sections a level is built with.
float DetailOfLevel(int level);
// The largest bounding radius on screen, pixels, at which the level is drawn (level 0: any).
float DetailLevelRadius(int level);
// The level to draw at a bounding radius of radiusPixels, given the level drawn last
// (levels: how many the model has). A level changes only once the radius is a tenth past its
// threshold, so that a model at the threshold does not flicker between two.
int ChooseDetailLevel(float radiusPixels, int lastLevel, int levels);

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

    // The coarser levels of detail (1, 2, ...), drawn when the model is small on screen;
    // empty: the model is always drawn in full. Call StructureChanged after editing them.
    std::vector<TMeshObjectList> CoarserLevels;

    // Replaces the meshes with the .3ds model read through the file service, and the coarser
    // levels with the level files found beside it. Raises EFileError naming the file when one
    // cannot be read or is malformed; the free form keeps its meshes then.
    void LoadFromFile(const std::string& fileName);
    // Replaces the meshes with these (normals must be built), without coarser levels.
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
