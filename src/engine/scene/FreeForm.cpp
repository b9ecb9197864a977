/*
 * Loads a model with its coarser versions and picks the one to draw from its size on screen.
 * LoadFromFile reads the files before it changes the object, so a failed read leaves the old
 * meshes in place. It then fills the material library and passes the meshes to Assign, which
 * refreshes the cached radius.
 */
#include "engine/scene/FreeForm.h"

#include "engine/base/FileService.h"
#include "engine/scene/File3DS.h"

#include <algorithm>

std::string DetailLevelFileName(const std::string& fileName, int level) {
    if (level <= 0) return fileName;
    const size_t slash = fileName.find_last_of("/\\");
    const size_t dot = fileName.rfind('.');
    // A dot before the last slash belongs to a folder, so "a.b/ship" has no extension, while
    // "ship.3ds" at level 1 gives "ship.lod1.3ds".
    const bool extension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    const std::string stem = extension ? fileName.substr(0, dot) : fileName;
    return stem + ".lod" + std::to_string(level) + (extension ? fileName.substr(dot) : std::string());
}

float DetailOfLevel(int level) {
    return level <= 0 ? 1.0f : level == 1 ? 0.5f : 0.25f;
}

float DetailLevelRadius(int level) {
    return level <= 0 ? 1e30f : level == 1 ? 150.0f : 30.0f;
}

// With three levels and level 0 drawn last, a radius of 140 stays at 0 (150 * 0.9 is 135) and 130
// moves to 1; going back to 0 then takes more than 165.
int ChooseDetailLevel(float radiusPixels, int lastLevel, int levels) {
    const int last = std::clamp(lastLevel, 0, std::max(levels - 1, 0));
    int level = last;
    // Coarser while the radius is well under the next level's threshold, finer while it is
    // well over the current one's.
    while (level + 1 < levels && radiusPixels < DetailLevelRadius(level + 1) * 0.9f) ++level;
    while (level > 0 && radiusPixels > DetailLevelRadius(level) * 1.1f) --level;
    return level;
}

TGLFreeForm::TGLFreeForm() = default;

TGLFreeForm::~TGLFreeForm() = default;

void TGLFreeForm::LoadFromFile(const std::string& fileName) {
    T3DSModel model = LoadModel3DS(fileName);
    std::vector<T3DSModel> coarser;
    for (int level = 1; level < DetailLevelCount; ++level) {
        const std::string name = DetailLevelFileName(fileName, level);
        // The first missing level ends the search: a lod2 file without lod1 is ignored.
        if (!FileStreamExists(name)) break;
        coarser.push_back(LoadModel3DS(name));
    }
    auto ownLibrary = std::make_unique<TGLMaterialLibrary>();
    TGLMaterialLibrary& library = MaterialLibrary ? *MaterialLibrary : *ownLibrary;
    // The full model goes first, since names already in the library are skipped.
    AddModelMaterials(model, library);
    for (const T3DSModel& level : coarser) AddModelMaterials(level, library);
    FOwnLibrary = std::move(ownLibrary);
    FFileName = fileName;
    Assign(std::move(model.Meshes));
    // Must follow Assign, which clears CoarserLevels.
    for (T3DSModel& level : coarser) CoarserLevels.push_back(std::move(level.Meshes));
}

void TGLFreeForm::Assign(TMeshObjectList meshes) {
    MeshObjects = std::move(meshes);
    CoarserLevels.clear();
    FRadius = MeshObjects.BoundingRadius();
    StructureChanged();
}

TGLMaterialLibrary* TGLFreeForm::MeshMaterialLibrary() const {
    return MaterialLibrary ? MaterialLibrary : FOwnLibrary.get();
}

float TGLFreeForm::BoundingRadius() const {
    return FRadius;
}
