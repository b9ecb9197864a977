// Draws each model the build ships in the game folder with the game's renderer, from the
// side, from above and from the front under a parallel light, and checks the pictures by
// pixel statistics: the model fills a sensible part of the view, it is shaded rather than
// black or flat, each material shows its own colour, and the silhouette lies along the
// airplane frame (nose +z, top +y, wings along x). The views of every model are written
// side by side, one row per model, into models-contact-sheet.png in the build folder.
#include "engine/base/Image.h"
#include "engine/gl/MemoryViewer.h"
#include "engine/platform/PlatformWindow.h"
#include "engine/scene/Camera.h"
#include "engine/scene/FreeForm.h"
#include "engine/scene/LightSource.h"
#include "engine/scene/Orvane.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kSize = 256; // pixels, each view

struct TRange {
    float lo, hi;
};

// How the silhouette's box is shaped: wider than tall, taller than wide, or about square.
enum TShape { Wide, Tall, Square };

struct TViewCase {
    const char* name;
    TVector eye; // from the model towards the camera
    TVector up;
};

// Side: from the left wing's side, nose to the left. Top: from above, nose up, left wing
// to the left. Front: facing the nose, left wing to the right.
const TViewCase kViews[] = {
    {"side", VectorMake(1, 0, 0), VectorMake(0, 1, 0)},
    {"top", VectorMake(0, 1, 0), VectorMake(0, 0, 1)},
    {"front", VectorMake(0, 0, 1), VectorMake(0, 1, 0)},
};

struct TModelCase {
    const char* file;
    TRange coverage[3]; // fraction of the view covered, per view
    TShape shape[3];
    bool pointed;     // narrow at the nose end (+z), wide behind
    int minMaterials; // materials to be seen from these three sides (nozzles face backwards)
};

const TModelCase kModels[] = {
    {"Kestrel.3ds", {{0.04f, 0.3f}, {0.08f, 0.5f}, {0.006f, 0.08f}}, {Wide, Tall, Wide}, true, 5},
    {"Vulture.3ds", {{0.04f, 0.3f}, {0.08f, 0.5f}, {0.006f, 0.08f}}, {Wide, Tall, Wide}, true, 5},
    {"aaram.3ds", {{0.015f, 0.15f}, {0.015f, 0.15f}, {0.001f, 0.015f}}, {Wide, Tall, Square}, true, 3},
    {"aim9.3ds", {{0.015f, 0.15f}, {0.015f, 0.15f}, {0.001f, 0.015f}}, {Wide, Tall, Square}, true, 3},
    {"gate.3ds", {{0.01f, 0.1f}, {0.01f, 0.1f}, {0.05f, 0.3f}}, {Tall, Wide, Square}, false, 1},
};

// A material's flat colour in the identification pass: exact 8-bit values, so that every
// pixel of the material reads back as its index.
uint32_t IdColour(int index) {
    return static_cast<uint32_t>((index + 1) * 16) << 24 |
           static_cast<uint32_t>(255 - (index + 1) * 16) << 16 | 0x80u << 8 | 0xFFu;
}

// The material index a pixel of the identification pass shows, or -1 for the background.
int IdAt(const TImage& image, int x, int y) {
    const uint8_t* p = image.Pixel(x, y);
    if (p[3] < 255 || p[2] != 0x80 || p[0] % 16 != 0 || p[0] == 0) return -1;
    return p[0] / 16 - 1;
}

struct TRgb {
    float r = 0, g = 0, b = 0;
};

TRgb ColourAt(const TImage& image, int x, int y) {
    const uint8_t* p = image.Pixel(x, y);
    return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f};
}

float Luminance(const TRgb& c) {
    return 0.299f * c.r + 0.587f * c.g + 0.114f * c.b;
}

// Cosine of the angle between two colours taken as vectors: 1 when one is a brighter or
// darker shade of the other.
float ShadeSimilarity(const TRgb& a, const TVector& b) {
    float dot = a.r * b.x + a.g * b.y + a.b * b.z;
    float la = std::sqrt(a.r * a.r + a.g * a.g + a.b * a.b),
          lb = std::sqrt(b.x * b.x + b.y * b.y + b.z * b.z);
    return la > 0 && lb > 0 ? dot / (la * lb) : 0;
}

// One model in an otherwise empty scene with the sun, and a camera that looks at it.
class TModelStage {
public:
    explicit TModelStage(const std::string& file) {
        TGLBaseSceneObject& root = FScene.Objects();
        auto* sun = root.AddNewChild<TGLLightSource>();
        sun->LightStyle = lsParallel;
        // Above, to the left and ahead of the airplane: every view below sees lit faces.
        sun->SpotDirection = VectorNormalize(VectorMake(0.45f, 0.75f, 0.5f));
        sun->Ambient = {0.35f, 0.35f, 0.35f, 1};
        sun->Specular = {0.25f, 0.25f, 0.25f, 1};
        Model = root.AddNewChild<TGLFreeForm>();
        Model->LoadFromFile(file);
        Model->MeshObjects.GetExtents(FLow, FHigh);
        Camera = root.AddNewChild<TGLCamera>();
        Camera->CameraStyle = csOrthogonal;
        TVector half = (FHigh - FLow) * 0.5f;
        FReach = std::max({half.x, half.y, half.z}) * 1.15f;
        Camera->SceneScale = 1 / FReach;
        Camera->DepthOfView = 8 * FReach;
        FViewer.SetCamera(Camera);
        FViewer.SetSize(kSize, kSize);
    }

    // The model's own materials, by index as the identification pass numbers them.
    TGLMaterialLibrary& Materials() { return *Model->MeshMaterialLibrary(); }

    void Look(const TViewCase& view) {
        TVector eye = (FLow + FHigh) * 0.5f + view.eye * (4 * FReach);
        Camera->Position.SetPoint(eye.x, eye.y, eye.z);
        Camera->Direction.SetVector(-view.eye.x, -view.eye.y, -view.eye.z);
        Camera->Up.SetVector(view.up.x, view.up.y, view.up.z);
    }

    // The view lit and shaded, over a sky-coloured background.
    TImage Lit() {
        FViewer.Buffer.Lighting = true;
        FViewer.Buffer.BackgroundColor = {210 / 255.0f, 220 / 255.0f, 230 / 255.0f, 1};
        return FViewer.RenderToImage();
    }

    // The same view with every material a flat identifying colour, unlit, over a
    // transparent background: which material covers which pixel.
    TImage Identified() {
        TGLMaterialLibrary& library = Materials();
        std::vector<TGLMaterial> saved;
        for (int i = 0; i < library.Count(); ++i) {
            TGLMaterial& m = library[i].Material;
            saved.push_back(m);
            uint32_t c = IdColour(i);
            m.FrontProperties.Diffuse = {(c >> 24) / 255.0f, (c >> 16 & 0xFF) / 255.0f,
                                         (c >> 8 & 0xFF) / 255.0f, 1};
            m.BlendingMode = TBlendingMode::bmOpaque;
            m.MaterialOptions |= moNoLighting;
        }
        FViewer.Buffer.Lighting = false;
        FViewer.Buffer.BackgroundColor = {0, 0, 0, 0};
        TImage image = FViewer.RenderToImage();
        for (int i = 0; i < library.Count(); ++i) library[i].Material = saved[i];
        return image;
    }

    TGLFreeForm* Model = nullptr;
    TGLCamera* Camera = nullptr;

private:
    TOrvane FScene;
    TGLMemoryViewer FViewer;
    TVector FLow, FHigh;
    float FReach = 1;
};

// What the pictures of one view show.
struct TViewStats {
    int covered = 0;
    int left = kSize, right = -1, top = kSize, bottom = -1; // silhouette box, y from the top
    std::map<int, int> area;                                // pixels per material
    std::map<int, TRgb> mean;                               // mean lit colour per material
    std::map<int, float> meanRow;                           // mean y per material
    std::map<int, float> meanColumn;                        // mean x per material
    std::map<int, float> spread;                            // luminance deviation per material
    float meanLuminance = 0, luminanceSpread = 0;           // over the model's pixels
    std::vector<int> rowWidth;                              // covered pixels per row
    float centreRow = 0;                                    // mean y of the model's pixels

    int Width() const { return right - left + 1; }
    int Height() const { return bottom - top + 1; }
};

TViewStats Measure(const TImage& lit, const TImage& ids) {
    TViewStats s;
    s.rowWidth.assign(kSize, 0);
    double sum = 0, sum2 = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            int id = IdAt(ids, x, y);
            if (id < 0) continue;
            ++s.covered;
            ++s.rowWidth[y];
            s.centreRow += static_cast<float>(y);
            s.left = std::min(s.left, x);
            s.right = std::max(s.right, x);
            s.top = std::min(s.top, y);
            s.bottom = std::max(s.bottom, y);
            TRgb c = ColourAt(lit, x, y);
            TRgb& m = s.mean[id];
            m = {m.r + c.r, m.g + c.g, m.b + c.b};
            s.meanRow[id] += static_cast<float>(y);
            s.meanColumn[id] += static_cast<float>(x);
            ++s.area[id];
            float l = Luminance(c);
            sum += l;
            sum2 += l * l;
            s.spread[id] += l * l; // sum of squares until the means are known
        }
    for (auto& [id, m] : s.mean) {
        float n = static_cast<float>(s.area[id]);
        m = {m.r / n, m.g / n, m.b / n};
        s.meanRow[id] /= n;
        s.meanColumn[id] /= n;
        float l = Luminance(m); // the luminance of the mean colour is the mean luminance
        s.spread[id] = std::sqrt(std::max(0.0f, s.spread[id] / n - l * l));
    }
    if (s.covered > 0) {
        s.centreRow /= static_cast<float>(s.covered);
        s.meanLuminance = static_cast<float>(sum / s.covered);
        s.luminanceSpread = static_cast<float>(
            std::sqrt(std::max(0.0, sum2 / s.covered - sum * sum / s.covered / s.covered)));
    }
    return s;
}

void Blit(TImage& sheet, const TImage& image, int atX, int atY) {
    for (int y = 0; y < image.Height; ++y)
        std::copy_n(image.Pixel(0, y), image.Width * 4, sheet.Pixel(atX, atY + y));
}

TEST(ShippedModelsRenderTest, EveryModelReadsAsItselfFromThreeSides) {
    // The window only lends its GL context: the views are drawn offscreen.
    TWindowSettings settings;
    settings.Width = 64;
    settings.Height = 64;
    TPlatformWindow window(settings);
    const std::string folder = std::string(DRAVEX_GAME_DIR) + "/Models/";
    const int gap = 4;
    TImage sheet(3 * kSize + 4 * gap, static_cast<int>(std::size(kModels)) * (kSize + gap) + gap, 0x303438FF);

    for (size_t row = 0; row < std::size(kModels); ++row) {
        const TModelCase& model = kModels[row];
        SCOPED_TRACE(model.file);
        TModelStage stage(folder + model.file);
        TGLMaterialLibrary& library = stage.Materials();
        ASSERT_GT(library.Count(), 0);
        ASSERT_LT(library.Count(), 15); // the identifying colours have room for 15
        std::map<int, int> seenAnywhere;

        for (int v = 0; v < 3; ++v) {
            const TViewCase& view = kViews[v];
            SCOPED_TRACE(view.name);
            stage.Look(view);
            TImage lit = stage.Lit();
            TImage ids = stage.Identified();
            ASSERT_EQ(lit.Width, kSize);
            Blit(sheet, lit, gap + v * (kSize + gap), gap + static_cast<int>(row) * (kSize + gap));
            TViewStats s = Measure(lit, ids);

            // A sensible part of the view, and all of the model inside it.
            float coverage = static_cast<float>(s.covered) / (kSize * kSize);
            EXPECT_GE(coverage, model.coverage[v].lo);
            EXPECT_LE(coverage, model.coverage[v].hi);
            if (s.covered == 0) continue;
            EXPECT_GT(s.left, 0);
            EXPECT_LT(s.right, kSize - 1);
            EXPECT_GT(s.top, 0);
            EXPECT_LT(s.bottom, kSize - 1);

            // The silhouette lies along the frame's axes.
            float aspect = static_cast<float>(s.Width()) / static_cast<float>(s.Height());
            switch (model.shape[v]) {
            case Wide:
                EXPECT_GT(aspect, 1.3f);
                break;
            case Tall:
                EXPECT_LT(aspect, 1 / 1.3f);
                break;
            case Square:
                EXPECT_NEAR(aspect, 1, 0.3f);
                break;
            }

            // Lit: neither black nor one flat colour, and some surface shaded across (unlit,
            // every material would be one flat colour of its own; flat wings may be even).
            EXPECT_GT(s.meanLuminance, 0.15f);
            EXPECT_GT(s.luminanceSpread, 0.04f);
            float shading = -1; // stays -1 when no surface is large enough to tell
            for (const auto& [id, area] : s.area)
                if (area >= 100) shading = std::max(shading, s.spread.at(id));
            if (shading >= 0) EXPECT_GT(shading, 0.04f) << "every surface flat";

            // Each material that shows in this view shows its own colour, shaded.
            for (const auto& [id, area] : s.area) {
                seenAnywhere[id] += area;
                if (area < 40) continue;
                const TGLLibMaterial& m = library[id];
                SCOPED_TRACE(m.Name);
                TVector d = m.Material.FrontProperties.Diffuse;
                const TRgb& mean = s.mean.at(id);
                if (std::max({d.x, d.y, d.z}) < 0.15f) {
                    EXPECT_LT(Luminance(mean), 0.3f); // dark stays dark
                    continue;
                }
                EXPECT_GT(ShadeSimilarity(mean, d), 0.99f)
                    << mean.r << " " << mean.g << " " << mean.b << " for " << d.x << " " << d.y << " " << d.z;
                float ratio = Luminance(mean) / Luminance({d.x, d.y, d.z});
                EXPECT_GT(ratio, 0.35f);
                EXPECT_LT(ratio, 1.5f);
            }

            // Seen from above with the nose up, the nose end is narrow and the widest part
            // (wings, fins) behind the middle: a model drawn backwards fails one or both.
            if (model.pointed && std::string(view.name) == "top") {
                auto widest = std::max_element(s.rowWidth.begin(), s.rowWidth.end());
                int nearNose = s.rowWidth[s.top + s.Height() / 30];
                EXPECT_LT(nearNose, *widest / 2) << nearNose << " of " << *widest;
                EXPECT_GT(widest - s.rowWidth.begin(), (s.top + s.bottom) / 2)
                    << "widest ahead of the middle";
            }
            // Seen from the side (nose to the left), the parts are where their materials say:
            // the canopy on top, the radome or seeker at the nose, the painted fin at the
            // tail and up. Catches faces drawn with another group's material.
            if (std::string(view.name) == "side")
                for (const auto& [id, y] : s.meanRow) {
                    const std::string& name = library[id].Name;
                    float x = s.meanColumn.at(id), length = static_cast<float>(s.Width());
                    if (name.ends_with("_Canopy")) EXPECT_LT(y, s.centreRow - 3) << name << " not on top";
                    if (name.ends_with("_Radome") || name.ends_with("_Seeker"))
                        EXPECT_LT(x, s.left + 0.15f * length) << name << " not at the nose";
                    if (name.ends_with("_Tail")) {
                        EXPECT_GT(x, s.left + 0.7f * length) << name << " not at the tail";
                        EXPECT_LT(y, s.centreRow - 3) << name << " not up";
                    }
                }
        }
        // Several of the model's materials are on its visible surfaces.
        EXPECT_GE(static_cast<int>(seenAnywhere.size()), model.minMaterials);
    }
    SaveBytesToFile(DRAVEX_BINARY_DIR "/models-contact-sheet.png", EncodePNG(sheet));
}

} // namespace
