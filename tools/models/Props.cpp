/*
 * Builds the two missiles and the gate from rings and wing panels. Each maker fills a local model
 * through a TModelBuilder: materials first, then a mesh, then the parts that name those materials.
 * The missiles share MissileBody and Fins and differ in their dimensions, colours and the radius
 * function they pass in. No normals are computed here, so the caller has to build them.
 */
#include "Aircraft.h"
#include "ModelBuilder.h"

#include <cmath>

namespace {

const float kPi = static_cast<float>(M_PI);

// A missile body of revolution along z from zTail to zNose with radius r(z): an ogive
// nose in `noseMaterial` from zSeeker forward, a flat base with a dark nozzle.
template <class Radius>
void MissileBody(TModelBuilder& b, float zTail, float zNose, float zSeeker, Radius r, const std::string& body,
                 const std::string& nose, const std::string& nozzle) {
    // One side count serves hull, nose and base, since Strip demands rings of equal size and the
    // base reuses the hull's first ring.
    const int around = b.Steps(16, 6, 2);
    std::vector<TRing> hull, cone;
    const int steps = 18;
    for (int i = 0; i <= steps; ++i) {
        float z = zTail + (zSeeker - zTail) * i / steps;
        // Of the 19 positions, 0, 1, 3, 6, 9, 12, 15, 17 and 18 remain. Both ends must stay: the
        // base joins the first ring, and the nose starts where the last one lies.
        if (i > 1 && i < steps - 1 && i % 3) continue; // the straight tube needs few rings
        hull.push_back(Circle(around, 0, 0, z, r(z)));
    }
    const int noseSteps = b.Steps(8, 2);
    for (int i = 0; i <= noseSteps; ++i) {
        // The rings stop 0.01 short of the tip, where the radius functions reach zero, and the fan
        // below closes the rest with a single point.
        float z = zSeeker + (zNose - 0.01f - zSeeker) * i / noseSteps;
        cone.push_back(Circle(around, 0, 0, z, r(z)));
    }
    b.Strip(hull, true, body, sgBody);
    b.Strip(cone, true, nose, sgBody);
    b.Fan(PointMake(0, 0, zNose), cone.back(), true, nose, sgBody);
    // Base: a ring of body colour round a recessed nozzle.
    float rb = r(zTail);
    // With a tail radius of 0.09 the rim is 0.054 and the bottom of the well 0.045, set 0.08
    // forward of the tail. The well's wall and floor are flipped so that they face inward and
    // backward, visible from behind.
    TRing rim = Circle(around, 0, 0, zTail, rb * 0.6f);
    b.Strip({rim, hull.front()}, true, body, sgFlat);
    TRing well = Circle(around, 0, 0, zTail + 0.08f, rb * 0.5f);
    b.Strip({rim, well}, true, nozzle, sgNozzleInside, true);
    b.Fan(PointMake(0, 0, zTail + 0.08f), well, true, nozzle, sgFlat, true);
}

// Four thin fins in a cross (rotated by `roll` degrees), leading edge at zLead on the body
// of radius r.
void Fins(TModelBuilder& b, float r, float zLead, float rootChord, float span, float sweep, float tipChord,
          float roll, const std::string& material) {
    for (int k = 0; k < 4; ++k) {
        float a = (roll + 90.0f * k) * kPi / 180;
        TVector out = VectorMake(std::cos(a), std::sin(a), 0);
        TVector side = VectorMake(-std::sin(a), std::cos(a), 0);
        // The root starts at 0.9 of the body radius, so its open end is hidden inside the hull.
        TVector root = PointMake(0, 0, zLead) + out * (r * 0.9f);
        TVector tip = root + out * span + VectorMake(0, 0, -sweep);
        WingPanel(b, {{root, rootChord}, {tip, tipChord}}, VectorMake(0, 0, -1), side, 0.08f, material,
                  false);
    }
}

} // namespace

T3DSModel MakeAaram(float detail) {
    T3DSModel model;
    TModelBuilder b(model, detail);
    b.AddMaterial("AARAM_Body", {0.88f, 0.88f, 0.86f}, 0.4f, 0.5f);
    b.AddMaterial("AARAM_Radome", {0.62f, 0.62f, 0.60f}, 0.4f, 0.5f);
    b.AddMaterial("AARAM_Fins", {0.70f, 0.71f, 0.70f}, 0.3f, 0.4f);
    b.AddMaterial("AARAM_Band", {0.85f, 0.70f, 0.15f}, 0.3f, 0.4f);
    b.AddMaterial("AARAM_Nozzle", {0.10f, 0.09f, 0.09f}, 0.2f, 0.2f);
    const float radius = 0.09f, zTail = -1.8f, zNose = 1.8f, zSeeker = 1.2f;
    // Equals the tube radius at zSeeker, so nose and hull meet without a step, and falls to zero
    // at zNose. At z = 1.5, t is 0.5 and the radius 0.09 * 0.866 * 0.925 = 0.072. The max keeps
    // rounding from giving sqrt a negative value.
    auto r = [&](float z) {
        if (z <= zSeeker) return radius;
        float t = (z - zSeeker) / (zNose - zSeeker); // tangent ogive
        return radius * std::sqrt(std::max(0.0f, 1 - t * t)) * (1 - 0.15f * t);
    };
    b.BeginMesh("Body");
    MissileBody(b, zTail, zNose, zSeeker, r, "AARAM_Body", "AARAM_Radome", "AARAM_Nozzle");
    // A yellow warhead band.
    const int band = b.Steps(16, 6, 2);
    // The band must have as many sides as the hull. The flats of a 16-sided ring lie 1.9% inside
    // its circle, more than the 1% added here, so hull corners would poke through a band with a
    // different count.
    b.Strip({Circle(band, 0, 0, 0.55f, radius * 1.01f), Circle(band, 0, 0, 0.7f, radius * 1.01f)}, true,
            "AARAM_Band", sgBody);
    b.BeginMesh("Fins");
    Fins(b, radius, 0.15f, 0.42f, 0.16f, 0.12f, 0.22f, 45, "AARAM_Fins");
    Fins(b, radius, -1.35f, 0.42f, 0.2f, 0.14f, 0.26f, 45, "AARAM_Fins");
    return model;
}

T3DSModel MakeAim9(float detail) {
    T3DSModel model;
    TModelBuilder b(model, detail);
    b.AddMaterial("AIM9_Body", {0.84f, 0.85f, 0.84f}, 0.4f, 0.5f);
    b.AddMaterial("AIM9_Seeker", {0.18f, 0.22f, 0.28f}, 0.9f, 0.9f);
    b.AddMaterial("AIM9_Fins", {0.60f, 0.62f, 0.62f}, 0.3f, 0.4f);
    b.AddMaterial("AIM9_Nozzle", {0.10f, 0.09f, 0.09f}, 0.2f, 0.2f);
    const float radius = 0.064f, zTail = -1.5f, zNose = 1.5f, zSeeker = 1.38f;
    auto r = [&](float z) {
        if (z <= zSeeker) return radius;
        float t = (z - zSeeker) / (zNose - zSeeker); // a hemispherical seeker dome
        return radius * std::sqrt(std::max(0.0f, 1 - t * t));
    };
    b.BeginMesh("Body");
    MissileBody(b, zTail, zNose, zSeeker, r, "AIM9_Body", "AIM9_Seeker", "AIM9_Nozzle");
    b.BeginMesh("Fins");
    Fins(b, radius, 1.05f, 0.2f, 0.11f, 0.1f, 0.07f, 0, "AIM9_Fins");  // canards
    // Root and tip both end flush with the tail: -1.05 - 0.45 = -1.5, and -1.05 - 0.3 - 0.15 =
    // -1.5.
    Fins(b, radius, -1.05f, 0.45f, 0.2f, 0.3f, 0.15f, 0, "AIM9_Fins"); // tail fins
    return model;
}

T3DSModel MakeGate() {
    T3DSModel model;
    TModelBuilder b(model);
    b.AddMaterial("Gate", {0.95f, 0.85f, 0.25f}, 0.5f, 0.6f);
    b.BeginMesh("Gate");
    const int major = 64, minor = 10;
    const float tube = 0.05f;
    std::vector<TRing> rings;
    // Runs to major inclusive, so the last ring repeats the first and closes the hoop. That makes
    // 65 rings and 64 * 10 * 2 = 1280 triangles.
    for (int i = 0; i <= major; ++i) {
        float phi = 2 * kPi * i / major;
        TVector radial = VectorMake(std::cos(phi), std::sin(phi), 0);
        TRing ring;
        for (int j = 0; j < minor; ++j) {
            float theta = 2 * kPi * j / minor;
            ring.push_back(PointMake(0, 0, 0) + radial * (1 + tube * std::cos(theta)) +
                           ZVector * (tube * std::sin(theta)));
        }
        rings.push_back(ring);
    }
    // Here the ring direction crossed with the way to the next ring points into the tube, so flip
    // turns the faces outward.
    b.Strip(rings, true, "Gate", sgBody, true);
    return model;
}
