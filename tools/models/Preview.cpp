/*
 * Draws triangle meshes into pictures on the CPU and lays out four views of each model in a grid.
 * RenderPreview projects and lights the vertices, drops faces turned away and passes the rest to
 * Paint, which fills pixels against a depth buffer made afresh for each picture. Faces can
 * therefore come in any order without sorting. Normals are read by the same index as vertices, so
 * they must be filled before a model gets here.
 */
#include "Preview.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// shade is a brightness factor for the material colour and may exceed 1; Paint clamps after
// multiplying.
struct TScreenVertex {
    float x, y, z; // pixels, depth (larger is nearer)
    float shade;
};

// Visits the triangle's bounding box, cut to the image, and tests each pixel centre with
// barycentric weights. For corners (0, 0), (4, 0), (0, 4) the doubled area is 16, and pixel (0,
// 0), sampled at (0.5, 0.5), gets weights 0.75, 0.125 and 0.125.
void Paint(TImage& image, std::vector<float>& depth, const TScreenVertex (&v)[3], const TVector& colour) {
    float minX = std::floor(std::min({v[0].x, v[1].x, v[2].x})),
          maxX = std::ceil(std::max({v[0].x, v[1].x, v[2].x}));
    float minY = std::floor(std::min({v[0].y, v[1].y, v[2].y})),
          maxY = std::ceil(std::max({v[0].y, v[1].y, v[2].y}));
    int x0 = std::max(0, static_cast<int>(minX)), x1 = std::min(image.Width - 1, static_cast<int>(maxX));
    int y0 = std::max(0, static_cast<int>(minY)), y1 = std::min(image.Height - 1, static_cast<int>(maxY));
    float area = (v[1].x - v[0].x) * (v[2].y - v[0].y) - (v[2].x - v[0].x) * (v[1].y - v[0].y);
    // A triangle seen edge-on covers nothing, and its area would be a divisor near zero below.
    if (std::fabs(area) < 1e-12f) return;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            float px = x + 0.5f, py = y + 0.5f;
            float w0 = ((v[1].x - px) * (v[2].y - py) - (v[2].x - px) * (v[1].y - py)) / area;
            float w1 = ((v[2].x - px) * (v[0].y - py) - (v[0].x - px) * (v[2].y - py)) / area;
            float w2 = 1 - w0 - w1;
            // Dividing by the signed area makes inside weights positive for either winding. Zero
            // counts as inside, so triangles sharing an edge leave no crack between them.
            if (w0 < 0 || w1 < 0 || w2 < 0) continue;
            float z = w0 * v[0].z + w1 * v[1].z + w2 * v[2].z;
            float& d = depth[static_cast<size_t>(y) * image.Width + x];
            // At equal depth the pixel drawn first stays.
            if (z <= d) continue;
            d = z;
            float shade = w0 * v[0].shade + w1 * v[1].shade + w2 * v[2].shade;
            uint8_t* p = image.Pixel(x, y);
            p[0] = static_cast<uint8_t>(std::clamp(colour.x * shade, 0.0f, 1.0f) * 255);
            p[1] = static_cast<uint8_t>(std::clamp(colour.y * shade, 0.0f, 1.0f) * 255);
            p[2] = static_cast<uint8_t>(std::clamp(colour.z * shade, 0.0f, 1.0f) * 255);
            p[3] = 255;
        }
}

} // namespace

// Builds a camera frame from f (into the picture), r (right) and u (up). view and up must not be
// parallel, or their cross product gives no right direction. For view -z and up +y, r comes out as
// +x and u as +y.
TImage RenderPreview(const T3DSModel& model, TVector view, TVector up, int size, bool perspective) {
    TImage image(size, size, 0xD2DCE6FF); // the game's sky colour
    std::vector<float> depth(static_cast<size_t>(size) * size, -std::numeric_limits<float>::infinity());
    TVector lo, hi;
    model.Meshes.GetExtents(lo, hi);
    TVector centre = (lo + hi) * 0.5f;
    float radius = model.Meshes.BoundingRadius();
    TVector f = VectorNormalize(view);
    TVector r = VectorNormalize(VectorCrossProduct(f, up));
    TVector u = VectorCrossProduct(r, f);
    // The sun of the game's scene, seen in the model's frame from above and to one side.
    TVector light = VectorNormalize(VectorMake(0.5f, 0.8f, 0.35f));
    // A length of one bounding radius takes 48% of the picture, which leaves a small margin: at
    // size 360 and radius 8 that is 21.6 pixels per unit.
    float scale = size * 0.48f / radius;
    float eyeDistance = radius * 3.2f;
    auto project = [&](const TVector& p, float shade) {
        TVector d = p - centre;
        float x = VectorDotProduct(d, r), y = VectorDotProduct(d, u), z = -VectorDotProduct(d, f);
        // Points nearer the eye grow: the factor is 0.8 at the centre's depth, about 1.16 one
        // radius nearer and 0.61 one radius farther.
        float k = perspective ? eyeDistance / (eyeDistance - z) * 0.8f : 1.0f;
        return TScreenVertex{size / 2 + x * scale * k, size / 2 - y * scale * k, z, shade};
    };
    for (const auto& mesh : model.Meshes.Items)
        for (const auto& g : mesh->FaceGroups) {
            const T3DSMaterial* m = model.FindMaterial(g.MaterialName);
            TVector colour = m ? m->Diffuse : TVector{0.8f, 0.8f, 0.8f, 1};
            float specular = m ? m->Specular.x * m->Shininess : 0;
            for (size_t i = 0; i < g.Indices.size(); i += 3) {
                TScreenVertex v[3];
                for (int k = 0; k < 3; ++k) {
                    uint32_t idx = g.Indices[i + k];
                    TVector n = mesh->Normals[idx];
                    float diffuse = std::max(0.0f, VectorDotProduct(n, light));
                    // -f points to the viewer, and the same direction serves all vertices, even in
                    // perspective.
                    TVector half = VectorNormalize(light - f);
                    float spec = specular * std::pow(std::max(0.0f, VectorDotProduct(n, half)), 24.0f);
                    v[k] = project(mesh->Vertices[idx], 0.4f + 0.75f * diffuse + spec * 1.5f);
                }
                // Cull back faces: screen y points down, so front faces turn clockwise here.
                float area = (v[1].x - v[0].x) * (v[2].y - v[0].y) - (v[2].x - v[0].x) * (v[1].y - v[0].y);
                // A front face (0, 0), (1, 0), (0, 1) with y up lands with its third corner at y =
                // -1 on screen, so its area is negative. Zero area is dropped as well.
                if (area >= 0) continue;
                Paint(image, depth, v, colour);
            }
        }
    return image;
}

// Each tile takes size + gap pixels, plus one closing gap: two models at size 360 make a sheet of
// 1460 x 732. The pointers must not be null.
TImage ContactSheet(const std::vector<const T3DSModel*>& models, int size) {
    const int columns = 4, gap = 4;
    TImage sheet(columns * (size + gap) + gap, static_cast<int>(models.size()) * (size + gap) + gap,
                 0x303030FF);
    struct TView {
        TVector view, up;
        bool perspective;
    } views[columns] = {
        {VectorMake(-1, 0, 0), YVector, false},        // from the left wing's side
        {VectorMake(0, -1, 0), ZVector, false},        // from above, nose up the picture
        {VectorMake(0, 0, -1), YVector, false},        // from ahead
        {VectorMake(-1, -0.6f, -1.2f), YVector, true}, // front quarter, from above
    };
    for (size_t row = 0; row < models.size(); ++row)
        for (int c = 0; c < columns; ++c) {
            TImage tile = RenderPreview(*models[row], views[c].view, views[c].up, size, views[c].perspective);
            // Copied row by row, four bytes a pixel, because a sheet row is longer than a tile
            // row.
            for (int y = 0; y < size; ++y)
                std::copy_n(
                    tile.Pixel(0, y), size * 4,
                    sheet.Pixel(gap + c * (size + gap), gap + static_cast<int>(row) * (size + gap) + y));
        }
    return sheet;
}
