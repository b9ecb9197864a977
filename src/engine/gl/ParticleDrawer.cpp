#include "engine/gl/ParticleDrawer.h"

#include "engine/gl/GLDeferredDeletes.h"
#include "engine/gl/SceneRenderer.h"
#include "engine/particles/ParticleFX.h"

#include <epoxy/gl.h>

#include <vector>

namespace {

// The atlas texture of one particle renderer.
struct TAtlasCache : TGLBaseSceneObject::TRenderCache {
    GLuint Texture = 0;
    unsigned Revision = 0;
    ~TAtlasCache() override { DeferTextureDelete(Texture); }
};

GLuint AtlasTexture(TGLParticleFXRenderer& renderer) {
    auto* cache = dynamic_cast<TAtlasCache*>(renderer.RenderCache.get());
    if (!cache) {
        renderer.RenderCache = std::make_unique<TAtlasCache>();
        cache = static_cast<TAtlasCache*>(renderer.RenderCache.get());
    }
    const TImage& atlas = renderer.Atlas();
    if (cache->Texture && cache->Revision == renderer.AtlasRevision()) return cache->Texture;
    if (!cache->Texture) glGenTextures(1, &cache->Texture);
    glBindTexture(GL_TEXTURE_2D, cache->Texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, atlas.Width, atlas.Height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 atlas.Pixels.data());
    cache->Revision = renderer.AtlasRevision();
    return cache->Texture;
}

void DrawParticleRenderer(TGLBaseSceneObject& object, const TDrawContext& ctx) {
    auto& renderer = static_cast<TGLParticleFXRenderer&>(object);
    TSceneRenderer& r = *ctx.Renderer;
    TGLParticleFXRenderer::TFrameSettings settings;
    settings.View = r.ViewMatrix();
    settings.Fog = r.Materials().FogEnabled;
    if (settings.Fog) {
        glGetFloatv(GL_FOG_START, &settings.FogStart);
        glGetFloatv(GL_FOG_END, &settings.FogEnd);
        glGetFloatv(GL_FOG_COLOR, &settings.FogColor.x);
    }
    const auto& vertices = renderer.BuildFrame(settings);
    if (vertices.empty()) return;

    // Particles live in world coordinates: the view alone is the model-view matrix.
    r.LoadWorldMatrix(IdentityMatrix);
    glDisable(GL_LIGHTING);
    glDisable(GL_FOG); // fog is in the vertex colours
    glDisable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glActiveTexture(GL_TEXTURE0);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, AtlasTexture(renderer));
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);

    using TVertex = TGLParticleFXRenderer::TVertex;
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glVertexPointer(3, GL_FLOAT, sizeof(TVertex), &vertices[0].X);
    glColorPointer(4, GL_FLOAT, sizeof(TVertex), &vertices[0].R);
    glTexCoordPointer(2, GL_FLOAT, sizeof(TVertex), &vertices[0].S);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(vertices.size()));
    r.AddTriangles(static_cast<long long>(vertices.size() / 3));
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);

    // Back to the state the material layer expects between objects.
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    glEnable(GL_CULL_FACE);
    if (r.Materials().FogEnabled) glEnable(GL_FOG);
    if (r.Materials().LightingEnabled) glEnable(GL_LIGHTING);
    glColor4f(1, 1, 1, 1);
}

} // namespace

void RegisterParticleDrawers(TSceneRenderer& renderer) {
    renderer.RegisterDrawer(typeid(TGLParticleFXRenderer), DrawParticleRenderer);
}
