#include "Aircraft.h"

#include "ModelBuilder.h"

#include <algorithm>
#include <cmath>

namespace {

const float kPi = static_cast<float>(M_PI);

// Body stations from the tail to the nose: z, half width, top, bottom, centre height, squareness.
struct TStation {
    float z, w, top, bottom, cy, n;
};

struct TBodyShape {
    TProfile w, top, bottom, cy, n;
    float Top(float z) const { return cy(z) + top(z); }
};

TBodyShape Shape(const std::vector<TStation>& stations) {
    std::vector<std::pair<float, float>> w, t, b, c, n;
    for (const auto& s : stations) {
        w.push_back({s.z, s.w});
        t.push_back({s.z, s.top});
        b.push_back({s.z, s.bottom});
        c.push_back({s.z, s.cy});
        n.push_back({s.z, s.n});
    }
    return {TProfile(w), TProfile(t), TProfile(b), TProfile(c), TProfile(n)};
}

// A loft from zTail to zNose (rings ascending), pointed at the nose and closed flat at
// the tail. From zRadome forward it is painted with `noseMaterial`.
void Body(TModelBuilder& b, const TBodyShape& s, float zTail, float zNose, float zRadome, int rings,
          int around, const std::string& material, const std::string& noseMaterial) {
    std::vector<float> zs;
    for (int i = 0; i < rings; ++i) {
        // Denser towards the nose, where the curvature is.
        float t = static_cast<float>(i) / rings;
        zs.push_back(zTail + (zNose - zTail) * std::pow(t, 0.8f));
    }
    zs.push_back(zNose - 0.03f);
    zs.push_back(zRadome);
    std::sort(zs.begin(), zs.end());
    std::vector<TRing> hull, nose;
    for (float z : zs) {
        TRing ring = BodyRing(around, z, s.w(z), s.top(z), s.bottom(z), s.cy(z), s.n(z));
        if (z <= zRadome) hull.push_back(ring);
        if (z >= zRadome) nose.push_back(ring);
    }
    b.Strip(hull, true, material, sgBody);
    b.Strip(nose, true, noseMaterial, sgBody);
    b.Fan(PointMake(0, s.cy(zNose), zNose), nose.back(), true, noseMaterial, sgBody);
    b.Fan(PointMake(0, s.cy(zTail), zTail), hull.front(), true, material, sgFlat, true);
}

// A bubble canopy from z0 to z1 sitting on the body's top line.
void Canopy(TModelBuilder& b, const TBodyShape& s, float z0, float z1, float halfWidth, float height,
            const std::string& material) {
    std::vector<TRing> rings;
    const int along = b.Steps(14, 4), across = b.Steps(14, 4, 2);
    for (int i = 0; i <= along; ++i) {
        float t = static_cast<float>(i) / along;
        float z = z0 + (z1 - z0) * t;
        // Blunt at the back, drawn out to a windscreen at the front.
        float u = 2 * t - 1;
        float r = std::sqrt(std::max(0.0f, 1 - std::pow(std::fabs(u), u < 0 ? 2.5f : 1.6f)));
        float base = s.Top(z) - 0.12f;
        TRing ring;
        for (int j = 0; j <= across; ++j) {
            float a = kPi * j / across;
            ring.push_back(PointMake(halfWidth * r * std::cos(a), base + height * r * std::sin(a), z));
        }
        rings.push_back(ring);
    }
    b.Strip(rings, false, material, sgCanopy);
}

// An engine nozzle on the axis (x, y): the outer shell from zFront (radius r0) back to
// zExit (radius r1) with petals, a flat rim, the inner wall and the glowing burner at the
// bottom.
void Nozzle(TModelBuilder& b, float x, float y, float zFront, float zExit, float r0, float r1,
            const std::string& shell, const std::string& inside, const std::string& burner) {
    const int around = b.Steps(20, 8, 2);
    auto petalRing = [&](float z, float r, float petal) {
        TRing ring = Circle(around, x, y, z, r);
        for (int j = 0; j < around; ++j)
            if (j % 2)
                ring[j] = PointMake(x + (ring[j].x - x) * (1 - petal), y + (ring[j].y - y) * (1 - petal), z);
        return ring;
    };
    float mid = (zFront + zExit) / 2;
    std::vector<TRing> outer = {petalRing(zExit, r1, 0.04f), petalRing(mid, (r0 + r1) / 2, 0.02f),
                                Circle(around, x, y, zFront, r0)};
    b.Strip(outer, true, shell, sgNozzle);
    float ri = r1 * 0.82f;
    TRing inner = Circle(around, x, y, zExit, ri);
    b.Strip({inner, outer.front()}, true, shell, sgFlat);
    float depth = (zFront - zExit) * 0.8f;
    TRing bottom = Circle(around, x, y, zExit + depth, ri * 0.9f);
    b.Strip({inner, bottom}, true, inside, sgNozzleInside, true);
    b.Fan(PointMake(x, y, zExit + depth), bottom, true, burner, sgFlat, true);
}

// An air intake: a rounded duct from zBack (buried in the body) to the mouth at zMouth,
// with a lip and a dark duct inside.
void Intake(TModelBuilder& b, float x, float cy, float zBack, float zMouth, float w, float h, float n,
            const std::string& material, const std::string& duct) {
    const int around = b.Steps(16, 8, 4);
    std::vector<TRing> outer;
    for (int i = 0; i <= 4; ++i) {
        float z = zBack + (zMouth - zBack) * i / 4;
        float grow = 0.75f + 0.25f * std::sqrt(static_cast<float>(i) / 4);
        TRing ring = BodyRing(around, z, w * grow, h * grow, h * grow, cy, n);
        for (auto& p : ring) p.x += x;
        outer.push_back(ring);
    }
    b.Strip(outer, true, material, sgDetail);
    TRing lip = BodyRing(around, zMouth, w * 0.8f, h * 0.8f, h * 0.8f, cy, n);
    for (auto& p : lip) p.x += x;
    b.Strip({outer.back(), lip}, true, material, sgFlat);
    float zDuct = zMouth - 1.2f;
    TRing back = BodyRing(around, zDuct, w * 0.7f, h * 0.7f, h * 0.7f, cy, n);
    for (auto& p : back) p.x += x;
    b.Strip({back, lip}, true, duct, sgDetail, true);
    b.Fan(PointMake(x, cy, zDuct), back, true, duct, sgFlat);
}

// A lifting surface and its mirror image (or one surface on the centre line).
void Pair(TModelBuilder& b, const std::vector<TWingSection>& left, TVector chordDir, TVector normalDir,
          float thickness, const std::string& material) {
    WingPanel(b, left, chordDir, normalDir, thickness, material, false);
    std::vector<TWingSection> right = left;
    for (auto& s : right) s.lead = MirrorX(s.lead);
    WingPanel(b, right, chordDir, MirrorX(normalDir), thickness, material, true);
}

// A fin rooted at `root` (its leading edge), swept back and canted `cant` degrees
// outwards (towards +x for positive cant).
void Fin(TModelBuilder& b, TVector root, float rootChord, float height, float sweep, float tipChord,
         float cant, const std::string& material) {
    float c = cant * kPi / 180;
    TVector span = VectorMake(std::sin(c), std::cos(c), 0);
    TVector side = VectorMake(std::cos(c), -std::sin(c), 0);
    TVector tip = root + span * height + VectorMake(0, 0, -sweep);
    WingPanel(b, {{root, rootChord}, {tip, tipChord}}, VectorMake(0, 0, -1), side, 0.06f, material, true);
}

} // namespace

// The player's side: a light single-engine fighter with a chin intake, a cropped delta
// wing, one fin and a bubble canopy, in pale blue-grey.
T3DSModel MakeKestrel(float detail) {
    T3DSModel model;
    TModelBuilder b(model, detail);
    b.AddMaterial("Kestrel_Hull", {0.62f, 0.67f, 0.73f}, 0.35f, 0.3f);
    b.AddMaterial("Kestrel_Wing", {0.54f, 0.59f, 0.66f}, 0.3f, 0.3f);
    b.AddMaterial("Kestrel_Radome", {0.42f, 0.44f, 0.48f}, 0.3f, 0.4f);
    b.AddMaterial("Kestrel_Canopy", {0.10f, 0.14f, 0.20f}, 0.9f, 0.85f);
    b.AddMaterial("Kestrel_Nozzle", {0.36f, 0.34f, 0.31f}, 0.6f, 0.5f);
    b.AddMaterial("Kestrel_Duct", {0.07f, 0.07f, 0.08f}, 0, 0);
    b.AddMaterial("Kestrel_Burner", {0.85f, 0.35f, 0.08f}, 0, 0);
    b.AddMaterial("Kestrel_Tail", {0.20f, 0.34f, 0.62f}, 0.3f, 0.3f);

    TBodyShape s = Shape({
        {-6.4f, 0.56f, 0.55f, 0.55f, 0.00f, 2.0f},
        {-5.4f, 0.64f, 0.58f, 0.58f, 0.00f, 2.2f},
        {-3.5f, 0.84f, 0.62f, 0.68f, 0.02f, 2.6f},
        {-1.0f, 0.98f, 0.66f, 0.78f, 0.05f, 2.8f},
        {1.0f, 0.92f, 0.72f, 0.78f, 0.10f, 2.6f},
        {2.8f, 0.78f, 0.80f, 0.70f, 0.16f, 2.4f},
        {4.3f, 0.66f, 0.74f, 0.60f, 0.18f, 2.2f},
        {5.6f, 0.52f, 0.54f, 0.48f, 0.12f, 2.0f},
        {6.7f, 0.33f, 0.33f, 0.31f, 0.06f, 2.0f},
        {7.5f, 0.02f, 0.02f, 0.02f, 0.02f, 2.0f},
    });
    b.BeginMesh("Fuselage");
    Body(b, s, -6.4f, 7.5f, 6.2f, b.Steps(34, 8), b.Steps(28, 8, 4), "Kestrel_Hull", "Kestrel_Radome");
    b.BeginMesh("Canopy");
    Canopy(b, s, 3.0f, 5.7f, 0.40f, 0.52f, "Kestrel_Canopy");
    b.BeginMesh("Intake");
    Intake(b, 0, -0.78f, -0.5f, 2.9f, 0.48f, 0.34f, 3.0f, "Kestrel_Hull", "Kestrel_Duct");
    b.BeginMesh("Wings");
    Pair(b, {{PointMake(0.6f, -0.05f, 2.0f), 4.5f}, {PointMake(4.9f, -0.05f, -1.9f), 1.05f}},
         VectorMake(0, 0, -1), YVector, 0.05f, "Kestrel_Wing");
    // Strakes blending the wing into the body ahead of it.
    Pair(b, {{PointMake(0.55f, 0.0f, 4.6f), 3.0f}, {PointMake(1.15f, -0.03f, 2.1f), 0.6f}},
         VectorMake(0, 0, -1), YVector, 0.04f, "Kestrel_Hull");
    Pair(b, {{PointMake(0.45f, -0.05f, -4.4f), 2.3f}, {PointMake(2.9f, -0.28f, -5.9f), 0.95f}},
         VectorMake(0, 0, -1), YVector, 0.05f, "Kestrel_Wing");
    b.BeginMesh("Fin");
    Fin(b, PointMake(0, 0.45f, -2.4f), 3.7f, 2.6f, 2.8f, 1.25f, 0, "Kestrel_Tail");
    b.BeginMesh("Engine");
    Nozzle(b, 0, 0, -6.35f, -7.4f, 0.54f, 0.46f, "Kestrel_Nozzle", "Kestrel_Duct", "Kestrel_Burner");
    return model;
}

// The enemy: a heavy twin-engine fighter with a long drooped nose, a wide lifting body
// between separate engine nacelles, swept wings with leading-edge extensions and twin
// canted fins, in desert tan and brown.
T3DSModel MakeVulture(float detail) {
    T3DSModel model;
    TModelBuilder b(model, detail);
    b.AddMaterial("Vulture_Hull", {0.74f, 0.63f, 0.45f}, 0.25f, 0.25f);
    b.AddMaterial("Vulture_Wing", {0.48f, 0.43f, 0.31f}, 0.25f, 0.25f);
    b.AddMaterial("Vulture_Radome", {0.86f, 0.85f, 0.80f}, 0.3f, 0.4f);
    b.AddMaterial("Vulture_Canopy", {0.22f, 0.18f, 0.08f}, 0.9f, 0.85f);
    b.AddMaterial("Vulture_Nozzle", {0.28f, 0.27f, 0.27f}, 0.6f, 0.5f);
    b.AddMaterial("Vulture_Duct", {0.06f, 0.06f, 0.06f}, 0, 0);
    b.AddMaterial("Vulture_Burner", {0.9f, 0.4f, 0.1f}, 0, 0);
    b.AddMaterial("Vulture_Tail", {0.62f, 0.16f, 0.12f}, 0.3f, 0.3f);

    // The centre body: nose and cockpit, then a flat, wide tunnel between the engines.
    TBodyShape s = Shape({
        {-6.3f, 0.45f, 0.30f, 0.25f, 0.05f, 2.0f},
        {-4.5f, 0.75f, 0.34f, 0.30f, 0.05f, 3.5f},
        {-1.5f, 0.95f, 0.42f, 0.32f, 0.08f, 4.0f},
        {1.2f, 0.85f, 0.58f, 0.40f, 0.12f, 3.0f},
        {3.2f, 0.62f, 0.70f, 0.48f, 0.16f, 2.4f},
        {4.8f, 0.52f, 0.62f, 0.48f, 0.10f, 2.1f},
        {6.3f, 0.34f, 0.36f, 0.34f, -0.04f, 2.0f},
        {7.5f, 0.02f, 0.02f, 0.02f, -0.14f, 2.0f},
    });
    b.BeginMesh("Fuselage");
    Body(b, s, -6.3f, 7.5f, 6.0f, b.Steps(28, 8), b.Steps(24, 8, 4), "Vulture_Hull", "Vulture_Radome");
    b.BeginMesh("Canopy");
    Canopy(b, s, 3.3f, 5.6f, 0.38f, 0.46f, "Vulture_Canopy");

    // Engine nacelles under the wing roots, with square intakes in front.
    b.BeginMesh("Nacelles");
    TBodyShape nacelle = Shape({
        {-6.2f, 0.44f, 0.44f, 0.44f, 0, 2.0f},
        {-3.5f, 0.52f, 0.52f, 0.52f, 0, 2.2f},
        {0.5f, 0.54f, 0.50f, 0.54f, 0, 2.6f},
        {1.6f, 0.50f, 0.44f, 0.50f, 0, 3.0f},
    });
    for (float side : {1.0f, -1.0f}) {
        std::vector<TRing> rings;
        const int sections = b.Steps(10, 3);
        for (int i = 0; i <= sections; ++i) {
            float z = -6.2f + 7.8f * i / sections;
            TRing ring = BodyRing(b.Steps(20, 8, 4), z, nacelle.w(z), nacelle.top(z), nacelle.bottom(z),
                                  -0.38f, nacelle.n(z));
            for (auto& p : ring) p.x += side * 0.82f;
            rings.push_back(ring);
        }
        b.Strip(rings, true, "Vulture_Hull", sgBody);
        Intake(b, side * 0.86f, -0.52f, 1.2f, 2.6f, 0.42f, 0.42f, 5.0f, "Vulture_Hull", "Vulture_Duct");
    }
    b.BeginMesh("Wings");
    Pair(b, {{PointMake(1.1f, 0.0f, 1.2f), 4.0f}, {PointMake(5.3f, -0.1f, -2.9f), 1.1f}},
         VectorMake(0, 0, -1), YVector, 0.045f, "Vulture_Wing");
    Pair(b, {{PointMake(0.55f, 0.05f, 4.6f), 3.6f}, {PointMake(1.35f, 0.02f, 1.4f), 0.5f}},
         VectorMake(0, 0, -1), YVector, 0.04f, "Vulture_Hull");
    Pair(b, {{PointMake(1.2f, -0.25f, -4.3f), 2.1f}, {PointMake(3.9f, -0.3f, -6.0f), 0.9f}},
         VectorMake(0, 0, -1), YVector, 0.05f, "Vulture_Wing");
    b.BeginMesh("Fins");
    Fin(b, PointMake(1.15f, 0.15f, -3.0f), 3.2f, 2.5f, 2.4f, 1.15f, 12, "Vulture_Tail");
    Fin(b, PointMake(-1.15f, 0.15f, -3.0f), 3.2f, 2.5f, 2.4f, 1.15f, -12, "Vulture_Tail");
    b.BeginMesh("Engines");
    for (float side : {1.0f, -1.0f})
        Nozzle(b, side * 0.82f, -0.38f, -6.15f, -7.4f, 0.44f, 0.38f, "Vulture_Nozzle", "Vulture_Duct",
               "Vulture_Burner");
    return model;
}
