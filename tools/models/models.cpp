// Writes the game's models into a folder, or draws .3ds files into a preview picture.
//   models OUTDIR                       Kestrel.3ds, Vulture.3ds, aaram.3ds, aim9.3ds, gate.3ds,
//                                       and the coarser levels of the airplanes and missiles
//                                       (Kestrel.lod1.3ds, Kestrel.lod2.3ds, ...)
//   models --preview [--size N] OUT.png FILE...
//                                       side, top, front and three-quarter views of each file
#include "Aircraft.h"
#include "Preview.h"

#include "engine/base/Errors.h"
#include "engine/scene/FreeForm.h"

#include <cstdio>
#include <filesystem>
#include <functional>

namespace {

// One model to write, with the limits it must meet: the triangle range holds for level 0 only, the
// length range for each level. make needs an explicit detail, because default arguments do not
// carry through std::function.
struct TModelFile {
    const char* name;
    std::function<T3DSModel(float detail)> make;
    int minTriangles, maxTriangles;
    float minLength, maxLength; // along z
    bool levels = true;         // coarser levels written too
};

int WriteModels(const std::string& dir) {
    std::filesystem::create_directories(dir);
    const TModelFile files[] = {
        {"Kestrel.3ds", MakeKestrel, 1000, 4000, 14, 16},
        {"Vulture.3ds", MakeVulture, 1000, 4000, 14, 16},
        {"aaram.3ds", MakeAaram, 100, 2000, 3.4f, 3.8f},
        {"aim9.3ds", MakeAim9, 100, 2000, 2.8f, 3.2f},
        {"gate.3ds", [](float) { return MakeGate(); }, 100, 4000, 0.05f, 0.2f, false},
    };
    for (const auto& f : files) {
        // Triangle count of the level before, which the next level must undercut; level 0 does not
        // read it.
        int finer = 0;
        // The gate stops at level 0. Its maker ignores the detail, so a second level would have
        // the same 1280 triangles and fail the test for being coarser.
        for (int level = 0; level <= (f.levels ? DetailLevelCount - 1 : 0); ++level) {
            T3DSModel model = f.make(DetailOfLevel(level));
            // The builder adds vertices and faces but no normals, so they are built here, before
            // the model is saved.
            for (auto& mesh : model.Meshes.Items) mesh->BuildNormals();
            TVector lo, hi;
            model.Meshes.GetExtents(lo, hi);
            const std::string name = DetailLevelFileName(f.name, level);
            int triangles = model.Meshes.TriangleCount();
            std::printf("%-17s %5d triangles, %zu materials, %.2f x %.2f x %.2f\n", name.c_str(), triangles,
                        model.Materials.size(), hi.x - lo.x, hi.y - lo.y, hi.z - lo.z);
            if (level == 0)
                Assert(triangles >= f.minTriangles && triangles <= f.maxTriangles,
                       "Triangle count out of range for " + name);
            else
                Assert(triangles >= 24 && triangles < finer, "A coarser level no coarser for " + name);
            // Less detail must not change the length. The missiles keep theirs because the nose
            // tip and tail sit at fixed z: 1.8 - (-1.8) = 3.6, inside 3.4 to 3.8. The checks come
            // before this level's save, but earlier models are already on disk by then.
            Assert(hi.z - lo.z >= f.minLength && hi.z - lo.z <= f.maxLength, "Wrong length for " + name);
            SaveModel3DS(model, (std::filesystem::path(dir) / name).string());
            finer = triangles;
        }
    }
    return 0;
}

int Preview(const std::string& out, const std::vector<std::string>& files, int size) {
    std::vector<T3DSModel> models;
    for (const auto& f : files) models.push_back(LoadModel3DS(f));
    std::vector<const T3DSModel*> list;
    // Pointers are taken only after all models are loaded, since a growing vector may move its
    // elements. The list borrows from models, which must outlive the ContactSheet call.
    for (const auto& m : models) list.push_back(&m);
    SaveBytesToFile(out, EncodePNG(ContactSheet(list, size)));
    return 0;
}

} // namespace

// Returns 0 on success, 1 when an exception is caught and 2 when the arguments match no form.
int main(int argc, char** argv) {
    try {
        // Tested before the shorter form, which would also match and take "--size" for the output
        // name. The smallest call has six entries: program, --preview, --size, N, output and one
        // file. A size that is not a number makes stoi throw, which ends in the handler below.
        if (argc >= 6 && std::string(argv[1]) == "--preview" && std::string(argv[2]) == "--size")
            return Preview(argv[4], std::vector<std::string>(argv + 5, argv + argc), std::stoi(argv[3]));
        if (argc >= 4 && std::string(argv[1]) == "--preview")
            return Preview(argv[2], std::vector<std::string>(argv + 3, argv + argc), 360);
        if (argc == 2) return WriteModels(argv[1]);
        std::fprintf(stderr, "usage: models OUTDIR | models --preview [--size N] OUT.png FILE.3ds...\n");
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "models: %s\n", e.what());
        return 1;
    }
}
