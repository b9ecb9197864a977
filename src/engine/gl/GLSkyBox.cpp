#include "engine/gl/GLSkyBox.h"

#include "engine/gl/SceneRenderer.h"
#include "engine/scene/SkyBox.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>

namespace {

void Vertex(const TSkyBoxFaceFrame& f, float a, float b, float s, float t) {
    glTexCoord2f(s, t);
    glVertex3f(f.Centre.x + a * f.Right.x + b * f.Up.x, f.Centre.y + a * f.Right.y + b * f.Up.y,
               f.Centre.z + a * f.Right.z + b * f.Up.z);
}

// The part of a face from height bLow to bHigh (-1..1 along Up) with the picture's t from
// tLow to tHigh.
void FaceQuad(const TSkyBoxFaceFrame& f, float bLow, float bHigh, float tLow, float tHigh) {
    glBegin(GL_QUADS);
    Vertex(f, -1, bLow, 0, tLow);
    Vertex(f, 1, bLow, 1, tLow);
    Vertex(f, 1, bHigh, 1, tHigh);
    Vertex(f, -1, bHigh, 0, tHigh);
    glEnd();
}

void DrawSkyBox(TGLBaseSceneObject& object, const TDrawContext& ctx) {
    auto& box = static_cast<TGLSkyBox&>(object);
    if (!box.MaterialLibrary) return;
    TSceneRenderer& r = *ctx.Renderer;
    // The box's turn without its place or size, centred on the eye.
    TMatrix world = ctx.World;
    for (int i = 0; i < 3; ++i) world.v[i] = VectorNormalize(world.v[i]);
    TVector eye = InvertMatrix(r.ViewMatrix()).v[3];
    TMatrix projection;
    glGetFloatv(GL_PROJECTION_MATRIX, &projection.v[0].x);
    // Half a side between the near plane and the far one (corners are sqrt 3 half sides away).
    const float p22 = projection.v[2][2], p32 = projection.v[3][2];
    float nearPlane = p22 - 1 != 0 ? p32 / (p22 - 1) : 1;
    float farPlane = p22 + 1 != 0 ? p32 / (p22 + 1) : 0;
    if (!(farPlane > 0) || farPlane > 1e7f) farPlane = std::max(nearPlane, 1.0f) * 1e4f;
    float half = std::max(farPlane * 0.5f, std::fabs(nearPlane) * 2);
    TMatrix m = CreateScaleMatrix({half, half, half, 0}) * world;
    m.v[3] = {eye.x, eye.y, eye.z, 1};
    r.LoadWorldMatrix(m);

    auto apply = [&](const std::string& name) {
        TGLLibMaterial* material = name.empty() ? nullptr : box.MaterialLibrary->LibMaterialByName(name);
        if (!material) return false;
        r.Materials().Apply(*material, box.MaterialLibrary, ctx.ColourOverride);
        // At the far end of the depth range, tested but never written: the sky fills only
        // what nothing opaque drawn before it covers (a software rasterizer then skips the
        // texturing under the ground); whatever is drawn later stands in front of it.
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glDepthRange(1, 1);
        glDepthMask(GL_FALSE);
        glDisable(GL_FOG);
        glDisable(GL_CULL_FACE);
        glDisable(GL_LIGHTING);
        if (!material->Material.NoLighting() || ctx.ColourOverride) {
            const TVector& c =
                ctx.ColourOverride ? *ctx.ColourOverride : material->Material.FrontProperties.Diffuse;
            glColor4f(c.x, c.y, c.z, c.w);
        }
        return true;
    };
    auto release = [&] {
        r.ReleaseMaterial();
        glDepthRange(0, 1);
    };

    const TGLSkyBox::TSideSpan span = box.SideSpan();
    for (TSkyBoxFace face :
         {TSkyBoxFace::sbfFront, TSkyBoxFace::sbfRight, TSkyBoxFace::sbfBack, TSkyBoxFace::sbfLeft}) {
        if (!apply(box.MatName(face))) continue;
        TSkyBoxFaceFrame f = SkyBoxFaceFrame(face);
        FaceQuad(f, span.YLow, span.YHigh, span.TLow, span.THigh);
        // The horizon row stretched down to the bottom of the box.
        if (span.ClampedBelow) FaceQuad(f, -1, span.YLow, span.TLow, span.TLow);
        release();
    }
    if (box.DrawsTop() && apply(box.MatNameTop)) {
        FaceQuad(SkyBoxFaceFrame(TSkyBoxFace::sbfTop), -1, 1, 0, 1);
        release();
    }
    if (box.DrawsBottom() && apply(box.MatNameBottom)) {
        FaceQuad(SkyBoxFaceFrame(TSkyBoxFace::sbfBottom), -1, 1, 0, 1);
        release();
    }
    if (apply(box.MatNameClouds)) {
        const float y = std::clamp(box.CloudsPlaneOffset, -1.0f, 1.0f), n = box.CloudsPlaneSize;
        glBegin(GL_QUADS);
        glTexCoord2f(0, 0), glVertex3f(-1, y, -1);
        glTexCoord2f(n, 0), glVertex3f(-1, y, 1);
        glTexCoord2f(n, n), glVertex3f(1, y, 1);
        glTexCoord2f(0, n), glVertex3f(1, y, -1);
        glEnd();
        release();
    }
    r.AddTriangles(10);
}

} // namespace

void RegisterGLSkyBoxDrawer(TSceneRenderer& renderer) {
    renderer.RegisterDrawer(typeid(TGLSkyBox), DrawSkyBox);
}
