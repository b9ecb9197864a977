/*
 * Converts between the bytes of a 3DS file and a model of materials and triangle meshes. Loading
 * walks nested chunks: each level hands its children a start and an end, and every read is checked
 * against that end. Meshes are assembled once all their chunks are read, and normals are built
 * last. Saving mirrors this, opening and closing chunks whose lengths are filled in afterwards.
 * Bad data is reported in both directions as an EFileError naming the file. AddModelMaterials then
 * carries the materials over into a library.
 */
#include "engine/scene/File3DS.h"

#include "engine/base/Errors.h"
#include "engine/base/FileService.h"
#include "engine/base/Image.h"
#include "engine/scene/MaterialLibrary.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Chunk identifiers of the subset we read and write.
enum : uint16_t {
    kMain = 0x4D4D,
    kVersion = 0x0002,
    kEditor = 0x3D3D,
    kMeshVersion = 0x3D3E,
    kMasterScale = 0x0100,
    kNamedObject = 0x4000,
    kTriMesh = 0x4100,
    kPointArray = 0x4110,
    kFaceArray = 0x4120,
    kMaterialGroup = 0x4130,
    kTexVerts = 0x4140,
    kSmoothGroup = 0x4150,
    kMeshMatrix = 0x4160,
    kMaterial = 0xAFFF,
    kMatName = 0xA000,
    kMatAmbient = 0xA010,
    kMatDiffuse = 0xA020,
    kMatSpecular = 0xA030,
    kMatShininess = 0xA040,
    kMatTransparency = 0xA050,
    kMatTwoSided = 0xA081,
    kMatTexMap = 0xA200,
    kMatMapName = 0xA300,
    // Colours and percentages are not stored directly in a material's chunks but in a sub-chunk
    // with one of these identifiers, which tells the number format.
    kColorF = 0x0010,
    kColor24 = 0x0011,
    kLinColor24 = 0x0012,
    kLinColorF = 0x0013,
    kIntPercentage = 0x0030,
    kFloatPercentage = 0x0031,
};

// A 2-byte identifier and a 4-byte length; the length counts these 6 bytes too.
constexpr size_t kHeader = 6;
// The longest name, in bytes, that CheckName accepts for writing.
constexpr size_t kMaxName = 64;
// Vertex and face counts are stored in 16 bits, which sets this limit.
constexpr size_t kMaxCount = 65535;

// A bounded view of the file: every read checks that it stays inside [begin, end).
class TReader {
public:
    // Neither the data nor the file name is copied, so both must outlive the reader.
    TReader(const uint8_t* data, size_t size, const std::string& fileName)
        : FData(data), FSize(size), FFileName(fileName) {}

    [[noreturn]] void Fail(const std::string& problem) const {
        throw EFileError("Bad 3DS file \"" + FFileName + "\": " + problem);
    }
    void Need(size_t at, size_t count, size_t end) const {
        // Testing at > end first keeps the unsigned end - at from wrapping, and comparing with the
        // remainder avoids an overflow in at + count. At 10 with end 12, a count of 4 fails since
        // only 2 bytes remain.
        if (at > end || count > end - at) Fail("data runs past the end of its chunk");
    }
    uint8_t U8(size_t at, size_t end) const {
        Need(at, 1, end);
        return FData[at];
    }
    uint16_t U16(size_t at, size_t end) const {
        Need(at, 2, end);
        // Low byte first: 0x34 0x12 reads as 0x1234.
        return static_cast<uint16_t>(FData[at] | FData[at + 1] << 8);
    }
    uint32_t U32(size_t at, size_t end) const {
        Need(at, 4, end);
        // The top byte is widened to unsigned before its shift, because as an int a value of 0x80
        // or more would reach the sign bit.
        return FData[at] | FData[at + 1] << 8 | FData[at + 2] << 16 |
               static_cast<uint32_t>(FData[at + 3]) << 24;
    }
    float F32(size_t at, size_t end) const {
        uint32_t bits = U32(at, end);
        float f;
        std::memcpy(&f, &bits, sizeof f);
        // NaN and infinities stop here, so the clamps and the geometry further on get ordinary
        // numbers.
        if (!std::isfinite(f)) Fail("a number is not finite");
        return f;
    }
    // A zero-terminated name starting at `at`; `at` moves past the terminator.
    std::string Name(size_t& at, size_t end) const {
        // A count of 0 reads nothing but ensures that at is not beyond end, which the subtraction
        // below relies on.
        Need(at, 0, end);
        const uint8_t* start = FData + at;
        const void* zero = std::memchr(start, 0, end - at);
        if (!zero) Fail("unterminated name");
        size_t length = static_cast<const uint8_t*>(zero) - start;
        // Moving the caller's offset matters where data follows the name, as in a named object or
        // a material group.
        at += length + 1;
        return std::string(reinterpret_cast<const char*>(start), length);
    }

    // Calls visit(id, dataStart, chunkEnd) for each chunk in [at, end).
    template <class F> void Chunks(size_t at, size_t end, F&& visit) const {
        // Visits the chunks of one level only; a visitor that wants the children calls Chunks
        // again with the range it was given.
        while (at < end) {
            if (end - at < kHeader) Fail("truncated chunk header");
            uint16_t id = U16(at, end);
            uint32_t length = U32(at + 2, end);
            // The lower bound also guarantees progress: a length of 0 would leave at in place and
            // loop forever.
            if (length < kHeader || length > end - at)
                Fail("chunk 0x" + Hex(id) + " runs past the end of its parent");
            visit(id, at + kHeader, at + length);
            // The step depends on the length alone, so chunks the visitor ignores or reads only
            // partly are skipped correctly.
            at += length;
        }
    }
    size_t Size() const { return FSize; }

    static std::string Hex(uint16_t id) {
        char text[8];
        std::snprintf(text, sizeof text, "%04X", id);
        return text;
    }

private:
    const uint8_t* FData;
    size_t FSize;
    const std::string& FFileName;
};

TVector ReadColor(const TReader& r, size_t at, size_t end, TVector fallback) {
    // The first colour found wins, even when a file gives the same colour again in another format.
    // Without one the caller's fallback comes back unchanged.
    bool found = false;
    r.Chunks(at, end, [&](uint16_t id, size_t d, size_t e) {
        if (found) return;
        if (id == kColorF || id == kLinColorF) {
            fallback = {std::clamp(r.F32(d, e), 0.0f, 1.0f), std::clamp(r.F32(d + 4, e), 0.0f, 1.0f),
                        std::clamp(r.F32(d + 8, e), 0.0f, 1.0f), 1};
            found = true;
        } else if (id == kColor24 || id == kLinColor24) {
            // Bytes map to 0..1: 255 gives 1 and 128 about 0.502.
            fallback = {r.U8(d, e) / 255.0f, r.U8(d + 1, e) / 255.0f, r.U8(d + 2, e) / 255.0f, 1};
            found = true;
        }
    });
    return fallback;
}

float ReadPercentage(const TReader& r, size_t at, size_t end, float fallback) {
    // A later percentage replaces an earlier one, unlike in ReadColor. An integer 45 gives 0.45,
    // and anything above 100 counts as 100.
    r.Chunks(at, end, [&](uint16_t id, size_t d, size_t e) {
        if (id == kIntPercentage)
            fallback = std::min<int>(r.U16(d, e), 100) / 100.0f;
        else if (id == kFloatPercentage)
            fallback = std::clamp(r.F32(d, e), 0.0f, 1.0f);
    });
    return fallback;
}

T3DSMaterial ReadMaterial(const TReader& r, size_t at, size_t end) {
    // Properties whose chunks are absent keep the defaults of T3DSMaterial, since the current
    // value is passed as the fallback.
    T3DSMaterial m;
    r.Chunks(at, end, [&](uint16_t id, size_t d, size_t e) {
        switch (id) {
        case kMatName:
            m.Name = r.Name(d, e);
            break;
        case kMatAmbient:
            m.Ambient = ReadColor(r, d, e, m.Ambient);
            break;
        case kMatDiffuse:
            m.Diffuse = ReadColor(r, d, e, m.Diffuse);
            break;
        case kMatSpecular:
            m.Specular = ReadColor(r, d, e, m.Specular);
            break;
        case kMatShininess:
            m.Shininess = ReadPercentage(r, d, e, m.Shininess);
            break;
        case kMatTransparency:
            m.Transparency = ReadPercentage(r, d, e, m.Transparency);
            break;
        case kMatTwoSided:
            // The chunk's mere presence is the flag; its contents are not read.
            m.TwoSided = true;
            break;
        case kMatTexMap:
            // The map's name sits one level deeper, among other sub-chunks that are ignored.
            r.Chunks(d, e, [&](uint16_t sub, size_t sd, size_t se) {
                if (sub == kMatMapName) m.TextureMapName = r.Name(sd, se);
            });
            break;
        default:
            break;
        }
    });
    return m;
}

struct TRawFace {
    uint16_t v[3];
};

void ReadTriMesh(const TReader& r, size_t at, size_t end, TMeshObject& mesh) {
    // Faces, smoothing masks and groups are gathered first and put together after the walk,
    // because the chunks may come in any order: faces can precede the vertices they refer to.
    std::vector<TRawFace> faces;
    std::vector<uint32_t> smoothing;
    std::vector<std::pair<std::string, std::vector<uint16_t>>> groups;
    bool haveTexVerts = false;
    r.Chunks(at, end, [&](uint16_t id, size_t d, size_t e) {
        switch (id) {
        case kPointArray: {
            uint16_t n = r.U16(d, e);
            // The whole array, 12 bytes a vertex, is checked before resizing, so a count the chunk
            // cannot hold fails before any memory is taken for it.
            r.Need(d + 2, size_t(n) * 12, e);
            mesh.Vertices.resize(n);
            for (size_t i = 0; i < n; ++i) {
                size_t p = d + 2 + 12 * i;
                mesh.Vertices[i] = PointMake(r.F32(p, e), r.F32(p + 4, e), r.F32(p + 8, e));
            }
            break;
        }
        case kTexVerts: {
            uint16_t n = r.U16(d, e);
            r.Need(d + 2, size_t(n) * 8, e);
            mesh.TexCoords.resize(n);
            for (size_t i = 0; i < n; ++i)
                mesh.TexCoords[i] = {r.F32(d + 2 + 8 * i, e), r.F32(d + 6 + 8 * i, e)};
            // Tells an empty list from an absent one: a mesh may have no coordinates chunk, but
            // one that is present must match the vertex count.
            haveTexVerts = true;
            break;
        }
        case kMeshMatrix:
            for (int row = 0; row < 4; ++row) {
                size_t p = d + 12 * row;
                // The file holds three numbers per row; the fourth is supplied as 0 for the three
                // axes and 1 for the origin.
                mesh.Matrix[row] = {r.F32(p, e), r.F32(p + 4, e), r.F32(p + 8, e), row == 3 ? 1.0f : 0.0f};
            }
            break;
        case kFaceArray: {
            uint16_t n = r.U16(d, e);
            // A face takes 8 bytes: three 16-bit vertex indices and a 16-bit flags word that is
            // not read.
            r.Need(d + 2, size_t(n) * 8, e);
            faces.resize(n);
            for (size_t i = 0; i < n; ++i)
                for (int k = 0; k < 3; ++k) faces[i].v[k] = r.U16(d + 2 + 8 * i + 2 * k, e);
            // Sub-chunks follow the faces directly: with 2 faces they start 2 + 16 = 18 bytes into
            // the data.
            r.Chunks(d + 2 + size_t(n) * 8, e, [&](uint16_t sub, size_t sd, size_t se) {
                if (sub == kMaterialGroup) {
                    std::string name = r.Name(sd, se);
                    uint16_t count = r.U16(sd, se);
                    r.Need(sd + 2, size_t(count) * 2, se);
                    std::vector<uint16_t> list(count);
                    for (size_t i = 0; i < count; ++i) {
                        list[i] = r.U16(sd + 2 + 2 * i, se);
                        // Checked now because the list later indexes faces and assigned without
                        // further tests.
                        if (list[i] >= n) r.Fail("material group \"" + name + "\" names a face out of range");
                    }
                    groups.emplace_back(std::move(name), std::move(list));
                } else if (sub == kSmoothGroup) {
                    // One 32-bit mask for each face, in face order.
                    r.Need(sd, size_t(n) * 4, se);
                    smoothing.resize(n);
                    for (size_t i = 0; i < n; ++i) smoothing[i] = r.U32(sd + 4 * i, se);
                }
            });
            break;
        }
        default:
            break;
        }
    });
    // Only possible after the walk, when both arrays are final.
    if (haveTexVerts && mesh.TexCoords.size() != mesh.Vertices.size())
        r.Fail("mesh \"" + mesh.Name + "\" has " + std::to_string(mesh.TexCoords.size()) +
               " texture coordinates for " + std::to_string(mesh.Vertices.size()) + " vertices");
    for (const auto& f : faces)
        for (uint16_t v : f.v)
            if (v >= mesh.Vertices.size())
                r.Fail("mesh \"" + mesh.Name + "\" has a face with a vertex out of range");
    // Without a smoothing chunk every face gets mask 0, so that addFace can index the list in any
    // case.
    if (smoothing.empty()) smoothing.assign(faces.size(), 0);

    // Faces go to the first material group naming them; the rest to the default material.
    std::vector<bool> assigned(faces.size(), false);
    // Adds indices and mask together, keeping three indices to one mask in each group, and marks
    // the face as taken.
    auto addFace = [&](TFaceGroup& g, size_t f) {
        for (uint16_t v : faces[f].v) g.Indices.push_back(v);
        g.SmoothingGroups.push_back(smoothing[f]);
        assigned[f] = true;
    };
    // With faces 0 to 3, group A naming 0 and 1 and group B naming 1 and 2, A takes 0 and 1, B
    // only 2, and face 3 is left for the last group.
    for (auto& [name, list] : groups) {
        TFaceGroup g;
        g.MaterialName = name;
        for (uint16_t f : list)
            if (!assigned[f]) addFace(g, f);
        // A group whose faces were all taken earlier is dropped.
        if (!g.Indices.empty()) mesh.FaceGroups.push_back(std::move(g));
    }
    TFaceGroup rest;
    for (size_t f = 0; f < faces.size(); ++f)
        if (!assigned[f]) addFace(rest, f);
    if (!rest.Indices.empty()) mesh.FaceGroups.push_back(std::move(rest));
}

// ---- writing ----------------------------------------------------------------

class TWriter {
public:
    // The output so far. Chunk starts are kept as offsets into it, not pointers, because growing
    // the vector may move its storage.
    std::vector<uint8_t> Bytes;

    void U8(uint8_t v) { Bytes.push_back(v); }
    void U16(uint16_t v) {
        // Low byte first, matching TReader::U16.
        U8(v & 0xFF);
        U8(v >> 8);
    }
    void U32(uint32_t v) {
        U16(v & 0xFFFF);
        U16(v >> 16);
    }
    void F32(float f) {
        uint32_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        U32(bits);
    }
    void Name(const std::string& s) {
        Bytes.insert(Bytes.end(), s.begin(), s.end());
        U8(0);
    }
    // Begin writes a chunk header whose length End fills in.
    void Begin(uint16_t id) {
        // Open chunks form a stack, so each Begin needs its End, and End closes the innermost one.
        FOpen.push_back(Bytes.size());
        U16(id);
        U32(0);
    }
    void End() {
        size_t start = FOpen.back();
        FOpen.pop_back();
        // The length includes the 6-byte header: a chunk holding a single U32 gets 10, an empty
        // one 6.
        uint32_t length = static_cast<uint32_t>(Bytes.size() - start);
        // The length field starts 2 bytes in, after the identifier.
        for (int i = 0; i < 4; ++i) Bytes[start + 2 + i] = (length >> (8 * i)) & 0xFF;
    }
    // Writes the colour as floats in a nested chunk, where ReadColor looks for it. The fourth
    // component is not stored.
    void Color(uint16_t id, const TVector& c) {
        Begin(id);
        Begin(kColorF);
        F32(c.x);
        F32(c.y);
        F32(c.z);
        End();
        End();
    }
    void Percentage(uint16_t id, float fraction) {
        Begin(id);
        Begin(kIntPercentage);
        // Rounds to whole percent, so 0.456 is written as 46 and loads back as 0.46.
        U16(static_cast<uint16_t>(std::lround(std::clamp(fraction, 0.0f, 1.0f) * 100)));
        End();
        End();
    }

private:
    std::vector<size_t> FOpen;
};

void CheckName(const std::string& name, const std::string& what, const std::string& fileName) {
    // A zero byte inside a name would end it early when read back.
    if (name.empty() || name.size() > kMaxName || name.find('\0') != std::string::npos)
        throw EFileError("Cannot write 3DS file \"" + fileName + "\": bad " + what + " name \"" + name +
                         "\"");
}

} // namespace

const T3DSMaterial* T3DSModel::FindMaterial(const std::string& name) const {
    for (const auto& m : Materials)
        if (m.Name == name) return &m;
    return nullptr;
}

T3DSModel LoadModel3DSFromMemory(const void* data, size_t size, const std::string& fileName) {
    TReader r(static_cast<const uint8_t*>(data), size, fileName);
    // The size test comes first so that a file too short for a header gets this message rather
    // than one about a chunk.
    if (size < kHeader || r.U16(0, size) != kMain) r.Fail("not a 3D Studio file");
    uint32_t mainLength = r.U32(2, size);
    // Bytes after the main chunk are ignored, but the chunk itself may not be longer than the
    // file.
    if (mainLength < kHeader || mainLength > size) r.Fail("main chunk runs past the end of the file");
    T3DSModel model;
    r.Chunks(kHeader, mainLength, [&](uint16_t id, size_t d, size_t e) {
        if (id != kEditor) return;
        r.Chunks(d, e, [&](uint16_t sub, size_t sd, size_t se) {
            if (sub == kMaterial) {
                model.Materials.push_back(ReadMaterial(r, sd, se));
            } else if (sub == kNamedObject) {
                // Name moves sd past the terminator, where the object's own chunks begin.
                std::string name = r.Name(sd, se);
                r.Chunks(sd, se, [&](uint16_t obj, size_t od, size_t oe) {
                    if (obj != kTriMesh) return;
                    // Each triangle mesh chunk becomes a mesh of its own; several within one
                    // object share its name.
                    auto mesh = std::make_unique<TMeshObject>();
                    mesh->Name = name;
                    ReadTriMesh(r, od, oe, *mesh);
                    // Meshes without triangles are dropped, and a file left with none at all is
                    // refused below.
                    if (mesh->TriangleCount() > 0) model.Meshes.Items.push_back(std::move(mesh));
                });
            }
        });
    });
    if (model.Meshes.TriangleCount() == 0) r.Fail("no triangle mesh");
    for (auto& mesh : model.Meshes.Items) {
        try {
            // An assertion raised by the geometry is turned into a file error, so callers see one
            // kind of exception for bad data.
            mesh->BuildNormals();
        } catch (const EAssertionFailed& e) {
            r.Fail(e.what());
        }
    }
    return model;
}

T3DSModel LoadModel3DS(const std::string& fileName) {
    auto stream = CreateFileStream(fileName, TFileMode::fmOpenRead);
    std::string bytes = ReadStreamText(*stream, fileName, MaxMediaFileBytes);
    // The reader points into bytes, which lives until the model is complete.
    return LoadModel3DSFromMemory(bytes.data(), bytes.size(), fileName);
}

std::vector<uint8_t> SaveModel3DSToMemory(const T3DSModel& model, const std::string& fileName) {
    auto fail = [&](const std::string& problem) -> void {
        throw EFileError("Cannot write 3DS file \"" + fileName + "\": " + problem);
    };
    TWriter w;
    w.Begin(kMain);
    w.Begin(kVersion);
    w.U32(3);
    w.End();
    w.Begin(kEditor);
    w.Begin(kMeshVersion);
    w.U32(3);
    w.End();
    for (const auto& m : model.Materials) {
        // Checked before the name is written; a throw discards the whole buffer, so no partial
        // result gets out.
        CheckName(m.Name, "material", fileName);
        w.Begin(kMaterial);
        w.Begin(kMatName);
        w.Name(m.Name);
        w.End();
        w.Color(kMatAmbient, m.Ambient);
        w.Color(kMatDiffuse, m.Diffuse);
        w.Color(kMatSpecular, m.Specular);
        w.Percentage(kMatShininess, m.Shininess);
        w.Percentage(kMatTransparency, m.Transparency);
        if (m.TwoSided) {
            // An empty chunk is enough, as ReadMaterial looks only for its presence.
            w.Begin(kMatTwoSided);
            w.End();
        }
        if (!m.TextureMapName.empty()) {
            CheckName(m.TextureMapName, "texture map", fileName);
            w.Begin(kMatTexMap);
            w.Begin(kIntPercentage); // map amount
            w.U16(100);
            w.End();
            w.Begin(kMatMapName);
            w.Name(m.TextureMapName);
            w.End();
            w.End();
        }
        w.End();
    }
    w.Begin(kMasterScale);
    w.F32(1);
    w.End();
    for (const auto& item : model.Meshes.Items) {
        const TMeshObject& mesh = *item;
        CheckName(mesh.Name, "object", fileName);
        try {
            // Consistency is checked before any of the mesh is written, since the loops below step
            // through the indices in threes.
            mesh.Validate();
        } catch (const EAssertionFailed& e) {
            fail(e.what());
        }
        // The casts to 16 bits below would otherwise wrap: 65536 vertices would be written as 0.
        if (mesh.Vertices.size() > kMaxCount) fail("mesh \"" + mesh.Name + "\" has more than 65535 vertices");
        if (static_cast<size_t>(mesh.TriangleCount()) > kMaxCount)
            fail("mesh \"" + mesh.Name + "\" has more than 65535 faces");
        w.Begin(kNamedObject);
        w.Name(mesh.Name);
        w.Begin(kTriMesh);
        w.Begin(kPointArray);
        w.U16(static_cast<uint16_t>(mesh.Vertices.size()));
        for (const auto& v : mesh.Vertices) {
            w.F32(v.x);
            w.F32(v.y);
            w.F32(v.z);
        }
        w.End();
        if (!mesh.TexCoords.empty()) {
            w.Begin(kTexVerts);
            w.U16(static_cast<uint16_t>(mesh.TexCoords.size()));
            for (const auto& t : mesh.TexCoords) {
                w.F32(t.S);
                w.F32(t.T);
            }
            w.End();
        }
        w.Begin(kMeshMatrix);
        for (int row = 0; row < 4; ++row) {
            // The fourth component is left out; ReadTriMesh supplies it again on loading.
            w.F32(mesh.Matrix[row].x);
            w.F32(mesh.Matrix[row].y);
            w.F32(mesh.Matrix[row].z);
        }
        w.End();
        w.Begin(kFaceArray);
        // The file has one face list for the whole mesh, so the groups are laid end to end and a
        // face's number is its place in that sequence.
        w.U16(static_cast<uint16_t>(mesh.TriangleCount()));
        for (const auto& g : mesh.FaceGroups)
            for (size_t i = 0; i < g.Indices.size(); i += 3) {
                w.U16(static_cast<uint16_t>(g.Indices[i]));
                w.U16(static_cast<uint16_t>(g.Indices[i + 1]));
                w.U16(static_cast<uint16_t>(g.Indices[i + 2]));
                w.U16(0x0007); // all three edges visible
            }
        // Number of the current group's first face in the joint list: after a group of 2
        // triangles, a group of 3 names faces 2, 3 and 4.
        uint32_t first = 0;
        for (const auto& g : mesh.FaceGroups) {
            uint32_t count = static_cast<uint32_t>(g.TriangleCount());
            if (!g.MaterialName.empty()) {
                CheckName(g.MaterialName, "material", fileName);
                w.Begin(kMaterialGroup);
                w.Name(g.MaterialName);
                w.U16(static_cast<uint16_t>(count));
                for (uint32_t f = 0; f < count; ++f) w.U16(static_cast<uint16_t>(first + f));
                w.End();
            }
            // Unnamed groups advance the number as well, although they get no chunk; on loading,
            // their faces fall into the group without a material name.
            first += count;
        }
        // The masks must follow the same group order as the faces, because they are matched by
        // position.
        w.Begin(kSmoothGroup);
        for (const auto& g : mesh.FaceGroups)
            for (uint32_t s : g.SmoothingGroups) w.U32(s);
        w.End();
        w.End(); // face array
        w.End(); // tri mesh
        w.End(); // named object
    }
    w.End(); // editor
    w.End(); // main
    // Bytes is a member, not a local variable, so without the move the return would copy it.
    return std::move(w.Bytes);
}

void SaveModel3DS(const T3DSModel& model, const std::string& fileName) {
    // The bytes are complete before the file is touched, so a model that cannot be written leaves
    // an existing file as it was.
    SaveBytesToFile(fileName, SaveModel3DSToMemory(model, fileName));
}

void AddModelMaterials(const T3DSModel& model, TGLMaterialLibrary& library) {
    for (const auto& m : model.Materials) {
        // A material already in the library is kept, and of several with the same name in the
        // model the first one counts.
        if (library.LibMaterialByName(m.Name)) continue;
        TGLLibMaterial& lib = library.Add(m.Name);
        auto& front = lib.Material.FrontProperties;
        // Opacity is the complement: a Transparency of 0.25 gives alpha 0.75.
        float alpha = 1 - m.Transparency;
        front.Ambient = {m.Ambient.x, m.Ambient.y, m.Ambient.z, alpha};
        front.Diffuse = {m.Diffuse.x, m.Diffuse.y, m.Diffuse.z, alpha};
        front.Specular = {m.Specular.x, m.Specular.y, m.Specular.z, 1};
        // Stretches the 0..1 fraction to OpenGL's exponent range of 0 to 128, so 0.5 becomes 64.
        front.Shininess = m.Shininess * 128;
        if (m.Transparency > 0) lib.Material.BlendingMode = TBlendingMode::bmTransparency;
        // Two-sided materials must show their back faces, so culling is turned off for them.
        lib.Material.FaceCulling = !m.TwoSided;
        if (!m.TextureMapName.empty()) {
            lib.Texture.SetPictureFileName(m.TextureMapName);
            // Modulating multiplies the texture with the lit colour, so the material's shading
            // stays visible.
            lib.Texture.TextureMode = TGLTextureMode::tmModulate;
        }
    }
}
