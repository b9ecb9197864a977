/*
 * Checks the 3DS reader and writer against each other, against a fixture file and against damaged
 * data. SampleModel builds a model in memory that is written and read back; the pyramid file is
 * loaded as it stands and then copied with a few bytes changed to make most of the malformed
 * cases. FanOfGroups writes models that sit at the smoothing limit or one past it. Reader and
 * writer are both expected to report trouble as EFileError, and the last test passes a model's
 * materials on to a material library.
 */
#include "engine/scene/File3DS.h"

#include "engine/base/Errors.h"
#include "engine/base/FileService.h"
#include "engine/scene/MaterialLibrary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

const std::string kModels = std::string(DRAVEX_TEST_DATA) + "/models/";

// A file that cannot be opened gives an empty string and no error, so a caller has to check for
// that. Binary mode keeps the bytes from being translated as line ends.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Two meshes: a textured quad in two material groups (one of them unnamed) and a
// smoothed triangle fan with a moved mesh matrix.
T3DSModel SampleModel() {
    T3DSModel model;
    T3DSMaterial hull;
    hull.Name = "Falcon_Hull";
    hull.Ambient = {0.1f, 0.2f, 0.3f, 1};
    hull.Diffuse = {0.5f, 0.6f, 0.7f, 1};
    hull.Specular = {1, 1, 1, 1};
    hull.Shininess = 0.35f;
    hull.TextureMapName = "hull.jpg";
    T3DSMaterial glass;
    glass.Name = "Falcon_Canopy";
    glass.Transparency = 0.4f;
    glass.TwoSided = true;
    model.Materials = {hull, glass};

    TMeshObject& quad = model.Meshes.Add("Quad");
    quad.Vertices = {PointMake(0, 0, 0), PointMake(1, 0, 0), PointMake(1, 1, 0), PointMake(0, 1, 0)};
    quad.TexCoords = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // The last list holds one smoothing mask per triangle, and 0 means flat.
    quad.FaceGroups.push_back({"Falcon_Hull", {0, 1, 2}, {0}});
    quad.FaceGroups.push_back({"", {0, 2, 3}, {0}});

    TMeshObject& fan = model.Meshes.Add("Fan");
    fan.Vertices = {PointMake(0, 0, 1), PointMake(1, 0, 0), PointMake(0, 1, 0), PointMake(-1, 0, 0)};
    // Masks 1 and 3 differ but share a bit, so the two triangles are smoothed together. The round
    // trip must keep both values as they are.
    fan.FaceGroups.push_back({"Falcon_Canopy", {0, 1, 2, 0, 2, 3}, {1, 3}});
    // Moves the mesh by its matrix alone. If the writer or the reader applied the offset to the
    // vertices on one side only, the comparison after the round trip would show it.
    fan.Matrix[3] = PointMake(5, -2, 7);
    // The format stores no normals. They are built here so that they can be compared with those
    // the reader works out.
    for (auto& m : model.Meshes.Items) m->BuildNormals();
    return model;
}

TEST(File3DS, WriteThenReadGivesTheSameModel) {
    T3DSModel model = SampleModel();
    auto bytes = SaveModel3DSToMemory(model, "sample.3ds");
    T3DSModel back = LoadModel3DSFromMemory(bytes.data(), bytes.size(), "sample.3ds");

    ASSERT_EQ(back.Meshes.Count(), 2);
    for (int i = 0; i < 2; ++i) {
        const TMeshObject& a = model.Meshes[i];
        const TMeshObject& b = back.Meshes[i];
        SCOPED_TRACE(a.Name);
        EXPECT_EQ(b.Name, a.Name);
        // Exact comparison is right here: the format holds coordinates as 32-bit floats, so
        // nothing is rounded on the way.
        EXPECT_EQ(b.Vertices, a.Vertices);
        EXPECT_EQ(b.TexCoords, a.TexCoords);
        EXPECT_EQ(b.Normals, a.Normals);
        EXPECT_EQ(b.Matrix, a.Matrix);
        ASSERT_EQ(b.FaceGroups.size(), a.FaceGroups.size());
        for (size_t g = 0; g < a.FaceGroups.size(); ++g) {
            EXPECT_EQ(b.FaceGroups[g].MaterialName, a.FaceGroups[g].MaterialName);
            EXPECT_EQ(b.FaceGroups[g].Indices, a.FaceGroups[g].Indices);
            EXPECT_EQ(b.FaceGroups[g].SmoothingGroups, a.FaceGroups[g].SmoothingGroups);
        }
    }
    ASSERT_EQ(back.Materials.size(), 2u);
    const T3DSMaterial& hull = back.Materials[0];
    EXPECT_EQ(hull.Name, "Falcon_Hull");
    EXPECT_EQ(hull.Diffuse, (TVector{0.5f, 0.6f, 0.7f, 1}));
    EXPECT_EQ(hull.Ambient, (TVector{0.1f, 0.2f, 0.3f, 1}));
    // The format can hold a percentage as a whole number, which may shift a value by up to half a
    // percent, 0.005. The tolerance is just above that.
    EXPECT_NEAR(hull.Shininess, 0.35f, 0.006f);
    EXPECT_EQ(hull.TextureMapName, "hull.jpg");
    EXPECT_FALSE(hull.TwoSided);
    const T3DSMaterial* glass = back.FindMaterial("Falcon_Canopy");
    ASSERT_NE(glass, nullptr);
    EXPECT_NEAR(glass->Transparency, 0.4f, 0.006f);
    EXPECT_TRUE(glass->TwoSided);
    EXPECT_TRUE(glass->TextureMapName.empty());
    EXPECT_FLOAT_EQ(back.Meshes.BoundingRadius(), model.Meshes.BoundingRadius());
}

TEST(File3DS, ReadsAFileWrittenByAnotherTool) {
    T3DSModel model = LoadModel3DS(kModels + "pyramid.3ds");
    ASSERT_EQ(model.Meshes.Count(), 1); // the light object is not a mesh
    const TMeshObject& m = model.Meshes[0];
    EXPECT_EQ(m.Name, "Pyramid");
    // Four sides and two triangles for the square base.
    EXPECT_EQ(m.TriangleCount(), 6);
    ASSERT_EQ(m.FaceGroups.size(), 2u);
    EXPECT_EQ(m.FaceGroups[0].MaterialName, "Red");
    EXPECT_EQ(m.FaceGroups[0].SmoothingGroups, (std::vector<uint32_t>{1, 1, 1, 1}));
    EXPECT_EQ(m.FaceGroups[1].MaterialName, "");
    // The apex is shared by four smoothed sides: one vertex pointing straight up.
    int apexes = 0;
    for (size_t i = 0; i < m.Vertices.size(); ++i)
        if (m.Vertices[i].z == 2) {
            ++apexes;
            EXPECT_NEAR(m.Normals[i].z, 1, 1e-5f);
        }
    // Splitting the apex for each side would give 4 here, each copy with the slanted normal of its
    // own side.
    EXPECT_EQ(apexes, 1);
    // The flat base faces down at every corner.
    for (uint32_t i : m.FaceGroups[1].Indices) EXPECT_NEAR(m.Normals[i].z, -1, 1e-5f);
    // The model measures 2 along each axis, and the radius is half the diagonal of that box:
    // sqrt(12) / 2, about 1.732.
    EXPECT_NEAR(model.Meshes.BoundingRadius(), std::sqrt(4.0f + 4 + 4) / 2, 1e-5f);

    ASSERT_EQ(model.Materials.size(), 1u);
    const T3DSMaterial& red = model.Materials[0];
    EXPECT_EQ(red.Diffuse, (TVector{1, 0, 0, 1}));
    EXPECT_NEAR(red.Ambient.x, 0.2f, 1e-6f);
    EXPECT_NEAR(red.Shininess, 0.4f, 1e-6f);
    EXPECT_NEAR(red.Transparency, 0.25f, 1e-6f);
    EXPECT_TRUE(red.TwoSided);
    EXPECT_EQ(red.TextureMapName, "red.jpg");
}

// Little-endian patching of a copy of the fixture.
std::string Patch16(std::string data, size_t at, uint16_t v) {
    // data is a copy, so the caller's bytes stay whole for the next case. The low byte goes first:
    // 500 is stored as F4 01.
    data[at] = static_cast<char>(v & 0xFF);
    data[at + 1] = static_cast<char>(v >> 8);
    return data;
}
// from lets a search skip earlier matches. "Red" occurs first as the material's own name and again
// in the face data, and the two are patched for different cases.
size_t Find(const std::string& data, const std::string& what, size_t from = 0) {
    size_t at = data.find(what, from);
    EXPECT_NE(at, std::string::npos) << "fixture lacks the pattern";
    return at;
}

// A fan of `count` triangles round one apex, each in a smoothing group of its own.
std::string FanOfGroups(int count) {
    T3DSModel model;
    TMeshObject& fan = model.Meshes.Add("Fan");
    fan.Vertices.push_back(PointMake(0, 0, 1));
    TFaceGroup group;
    // There is one more rim point than there are triangles. For a count of 3 the rim is vertices 1
    // to 4 and the triangles are (0,1,2), (0,2,3) and (0,3,4); the break after the last point
    // keeps i + 2 within the vertices. Dividing by count + 1 leaves a gap, so the last rim point
    // does not fall on the first.
    for (int i = 0; i <= count; ++i) {
        const float angle = 6.2831853f * float(i) / float(count + 1);
        fan.Vertices.push_back(PointMake(std::cos(angle), std::sin(angle), 0));
        if (i == count) break;
        group.Indices.insert(group.Indices.end(), {0, uint32_t(i + 1), uint32_t(i + 2)});
        // The masks are the plain numbers 1, 2, 3 and so on. They share bits, but as whole values
        // they all differ, and that is how a 32-bit mask can exceed a limit of 256.
        group.SmoothingGroups.push_back(uint32_t(i + 1));
    }
    fan.FaceGroups.push_back(group);
    const std::vector<uint8_t> bytes = SaveModel3DSToMemory(model, "fan.3ds");
    return {bytes.begin(), bytes.end()};
}

TEST(File3DS, MalformedFilesRaiseFileErrorsNamingTheFile) {
    const std::string good = ReadFile(kModels + "pyramid.3ds");
    ASSERT_FALSE(good.empty());
    // Offsets of a few fields inside the fixture.
    const size_t points = Find(good, std::string("\x10\x41", 2));        // point array id
    const size_t faces = Find(good, std::string("\x20\x41", 2), points); // face array id
    const size_t group = Find(good, "Red", faces);                       // material group name
    std::string nan = good;
    // The bits of a float NaN, laid over the x of the first vertex.
    uint32_t nanBits = 0x7FC00000;
    std::memcpy(&nan[points + 8], &nanBits, 4);
    std::string badLength = good;
    badLength[points + 2] = 3; // a chunk shorter than its header
    std::string unterminated = good;
    unterminated.replace(Find(good, "Red") + 3, 1, "x"); // the material name's zero byte

    struct Case {
        const char* what;
        std::string data;
        // A piece of the expected message, so that a case passes only when the intended check
        // refused the data and not some other one.
        const char* problem;
    } cases[] = {
        {"empty", "", "not a 3D Studio file"},
        {"another format", "BM this is a bitmap", "not a 3D Studio file"},
        {"main chunk longer than the file", good.substr(0, good.size() - 1), "past the end"},
        {"chunk shorter than its header", badLength, "runs past"},
        {"vertex count past the chunk", Patch16(good, points + 6, 500), "past the end"},
        {"face vertex out of range", Patch16(good, faces + 8, 40), "vertex out of range"},
        {"material group face out of range", Patch16(good, group + 4 + 2, 9), "out of range"},
        {"unterminated name", unterminated, "unterminated name"},
        {"vertex not a number", nan, "not finite"},
        {"no triangles", Patch16(good, faces, 0x4121), "no triangle mesh"}, // faces in an unknown chunk
        // Smoothing weighs each group at a point against every other one there.
        {"too many smoothing groups at one point", FanOfGroups(int(MaxSmoothingMasksAtOnePoint) + 1),
         "Mesh \"Fan\": more than 256 different smoothing groups meet at one point"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Just EFileError is caught; an exception of another type leaves the test body and fails
        // it too.
        try {
            // The name is a label for the messages; the bytes come from memory and no such file is
            // opened.
            LoadModel3DSFromMemory(c.data.data(), c.data.size(), "Models/bad.3ds");
            ADD_FAILURE() << "no error";
        } catch (const EFileError& e) {
            std::string message = e.what();
            EXPECT_NE(message.find("\"Models/bad.3ds\""), std::string::npos) << message;
            EXPECT_NE(message.find(c.problem), std::string::npos) << message;
        }
    }
    // The limit itself is still allowed: 256 masks at the apex load, while 257 were refused above.
    const std::string fan = FanOfGroups(int(MaxSmoothingMasksAtOnePoint));
    EXPECT_EQ(LoadModel3DSFromMemory(fan.data(), fan.size(), "fan.3ds").Meshes.TriangleCount(), 256);
    // Every shorter prefix of a good file is an error, never a crash or a partial model.
    for (size_t n = 0; n < good.size(); ++n)
        EXPECT_THROW(LoadModel3DSFromMemory(good.data(), n, "cut.3ds"), EFileError) << n;
}

TEST(File3DS, WriterRefusesWhatTheFormatCannotHold) {
    struct Case {
        const char* what;
        // Breaks one rule of the format in an otherwise sound model. Vertices are counted in 16
        // bits, so 65535 is the most and 70000 does not fit; the second mesh has 4 vertices, so
        // index 99 points at nothing.
        void (*spoil)(T3DSModel&);
    } cases[] = {
        {"too many vertices", [](T3DSModel& m) { m.Meshes[0].Vertices.resize(70000, PointMake(0, 0, 0)); }},
        {"unnamed mesh", [](T3DSModel& m) { m.Meshes[0].Name.clear(); }},
        {"overlong material name", [](T3DSModel& m) { m.Materials[0].Name = std::string(80, 'a'); }},
        {"index out of range", [](T3DSModel& m) { m.Meshes[1].FaceGroups[0].Indices[0] = 99; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        T3DSModel model = SampleModel();
        // Without these arrays, the case that resizes the vertices cannot be refused for lists of
        // unequal length instead of for the count.
        model.Meshes[0].Normals.clear();
        model.Meshes[0].TexCoords.clear();
        c.spoil(model);
        EXPECT_THROW(SaveModel3DSToMemory(model, "out.3ds"), EFileError);
    }
}

TEST(File3DS, FilesGoThroughTheFileService) {
    const std::string dir = std::string(DRAVEX_BINARY_DIR) + "/test-file3ds";
    // Does nothing when the folder is still there from an earlier run.
    std::filesystem::create_directories(dir);
    SaveModel3DS(SampleModel(), dir + "/sample.3ds");
    EXPECT_EQ(LoadModel3DS(dir + "/sample.3ds").Meshes.Count(), 2);
    EXPECT_THROW(LoadModel3DS(dir + "/absent.3ds"), EFileError);
}

TEST(File3DS, ModelMaterialsJoinALibraryOnce) {
    TGLMaterialLibrary library;
    library.Add("Falcon_Canopy").Tag = 7; // loaded earlier by another model
    AddModelMaterials(SampleModel(), library);
    // The entry already in the library wins: a count of 2 shows that it was not doubled, and the
    // Tag that it was not replaced.
    ASSERT_EQ(library.Count(), 2);
    EXPECT_EQ(library.LibMaterialByName("Falcon_Canopy")->Tag, 7);
    TGLLibMaterial* hull = library.LibMaterialByName("Falcon_Hull");
    ASSERT_NE(hull, nullptr);
    EXPECT_EQ(hull->Material.FrontProperties.Diffuse, (TVector{0.5f, 0.6f, 0.7f, 1}));
    // The file's 0 to 1 becomes an exponent from 0 to 128, so 0.35 turns into 44.8.
    EXPECT_NEAR(hull->Material.FrontProperties.Shininess, 0.35f * 128, 1e-3f);
    EXPECT_EQ(hull->Material.BlendingMode, TBlendingMode::bmOpaque);
    EXPECT_EQ(hull->Texture.PictureFileName(), "hull.jpg");
    EXPECT_FALSE(hull->Texture.Disabled);

    // In the first library the canopy kept its earlier entry. An empty one is needed to see how
    // that material is converted.
    TGLMaterialLibrary fresh;
    AddModelMaterials(SampleModel(), fresh);
    TGLLibMaterial* glass = fresh.LibMaterialByName("Falcon_Canopy");
    EXPECT_EQ(glass->Material.BlendingMode, TBlendingMode::bmTransparency);
    // Transparency turns into its opposite, alpha: 1 - 0.4 is 0.6. It also selects blending, where
    // the hull without any stays opaque.
    EXPECT_NEAR(glass->Material.FrontProperties.Diffuse.w, 0.6f, 1e-6f);
    // A two-sided material must not have its back faces culled, or it would vanish when seen from
    // inside.
    EXPECT_FALSE(glass->Material.FaceCulling);
    EXPECT_TRUE(glass->Texture.Disabled);
}

} // namespace
