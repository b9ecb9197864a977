#pragma once
// 3D Studio (.3ds) models: our reader and writer of the chunk format's mesh and
// material subset. Read: named triangle objects (vertices, faces, texture coordinates,
// material groups, smoothing groups, mesh matrix) and materials (ambient, diffuse and
// specular colours, shininess, transparency, two-sidedness, texture map file name);
// every other chunk (lights, cameras, the keyframer) is skipped. Numbers are
// little-endian. A .3ds mesh holds at most 65535 vertices and 65535 faces.

#include "engine/base/VectorGeometry.h"
#include "engine/scene/Mesh.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class TGLMaterialLibrary;

// A material as the model file describes it. Colours are RGB in 0..1 with w = 1.
struct T3DSMaterial {
    std::string Name;
    TVector Ambient{0.2f, 0.2f, 0.2f, 1};
    TVector Diffuse{0.8f, 0.8f, 0.8f, 1};
    TVector Specular{0, 0, 0, 1};
    float Shininess = 0;    // 0..1
    float Transparency = 0; // 0 opaque .. 1 invisible
    bool TwoSided = false;
    std::string TextureMapName; // picture file of the first texture map; empty: none
};

// A whole model: its meshes and its materials.
struct T3DSModel {
    TMeshObjectList Meshes;
    std::vector<T3DSMaterial> Materials;

    // The material with exactly that name, or nullptr.
    const T3DSMaterial* FindMaterial(const std::string& name) const;
};

// Reads a model from memory. fileName only names the source in errors: malformed data
// (a chunk running past its parent, a count past the data, an index out of range, a
// model with no triangles) raises EFileError "Bad 3DS file "NAME": problem". Normals
// are built (TMeshObject::BuildNormals).
T3DSModel LoadModel3DSFromMemory(const void* data, size_t size, const std::string& fileName);
// Opens the file through the file service (CreateFileStream) and reads it.
T3DSModel LoadModel3DS(const std::string& fileName);

// Encodes a model. Raises EFileError naming fileName when a mesh passes 65535
// vertices or faces, or a name is empty, longer than 64 bytes or holds a zero byte.
// (Other tools may want object names of at most 10 and material names of at most 16.)
std::vector<uint8_t> SaveModel3DSToMemory(const T3DSModel& model, const std::string& fileName);
// Encodes and writes the model atomically.
void SaveModel3DS(const T3DSModel& model, const std::string& fileName);

// Adds the model's materials to the library under their own names, skipping names the
// library already has (models loaded earlier keep theirs): colours, shininess,
// transparency blending when Transparency > 0, and the texture map as a picture file
// loaded on first use. Used for free forms that use their mesh materials.
void AddModelMaterials(const T3DSModel& model, TGLMaterialLibrary& library);
