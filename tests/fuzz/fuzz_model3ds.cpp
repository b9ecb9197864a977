// Feeds arbitrary bytes to the .3ds reader: it must either give a consistent model or
// raise the game's error, never read out of bounds. A model it accepts must survive
// being written and read again.
#include "engine/base/Errors.h"
#include "engine/scene/File3DS.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    T3DSModel model;
    try {
        model = LoadModel3DSFromMemory(data, size, "fuzz.3ds");
    } catch (const EDravexError&) {
        return 0;
    }
    for (const auto& mesh : model.Meshes.Items) {
        mesh->Validate();
        if (mesh->Normals.size() != mesh->Vertices.size()) std::abort();
    }
    std::vector<uint8_t> bytes;
    try {
        bytes = SaveModel3DSToMemory(model, "fuzz.3ds");
    } catch (const EFileError&) {
        return 0; // names or counts the format cannot hold after splitting
    }
    T3DSModel again = LoadModel3DSFromMemory(bytes.data(), bytes.size(), "again.3ds");
    if (again.Meshes.TriangleCount() != model.Meshes.TriangleCount()) std::abort();
    return 0;
}
