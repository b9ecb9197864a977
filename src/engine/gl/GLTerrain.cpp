#include "engine/gl/GLTerrain.h"

#include "engine/gl/GLDeferredDeletes.h"
#include "engine/gl/SceneRenderer.h"
#include "engine/terrain/TerrainRenderer.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <vector>

namespace {

struct TTileBuffer : TGLBaseSceneObject::TRenderCache {
    GLuint Name = 0;
    unsigned Version = 0;
    ~TTileBuffer() override { DeferBufferDelete(Name); }
};

GLuint TileBuffer(const TGLTerrainRenderer& terrain, TTerrainTile& tile, std::vector<float>& scratch) {
    auto* cache = dynamic_cast<TTileBuffer*>(tile.RenderCache.get());
    if (cache && cache->Version == tile.Version) return cache->Name;
    tile.RenderCache = std::make_unique<TTileBuffer>();
    cache = static_cast<TTileBuffer*>(tile.RenderCache.get());
    cache->Version = tile.Version;
    terrain.TileVertices(tile, scratch);
    glGenBuffers(1, &cache->Name);
    glBindBuffer(GL_ARRAY_BUFFER, cache->Name);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(scratch.size() * sizeof(float)), scratch.data(),
                 GL_STATIC_DRAW);
    return cache->Name;
}

// Under linear fog nothing beyond the fog end shows but the fog colour, so the terrain need
// not reach further. Fog goes by the distance along the view axis; the farthest point of the
// frustum with that distance lies in a corner, so the reach is the fog end times the length
// of the corner ray (1, tan of the half angles). An infinite far plane otherwise makes the
// terrain gather every tile within its largest reach on every frame.
void LimitRangeToFog(TTerrainView& view, const TMatrix& projection, const TFrameFog& fog) {
    if (!fog.Enabled) return;
    if (!(fog.End > 0) || projection.v[0][0] == 0 || projection.v[1][1] == 0) return;
    const float tx = 1 / std::fabs(projection.v[0][0]), ty = 1 / std::fabs(projection.v[1][1]);
    view.Range = std::min(view.Range, fog.End * std::sqrt(1 + tx * tx + ty * ty));
    view.FogStart = fog.Start;
    view.FogEnd = fog.End;
}

// The fog the frame's GL state draws with (linear fog only; other modes do not limit).
TFrameFog CurrentFog() {
    TFrameFog fog;
    if (!glIsEnabled(GL_FOG)) return fog;
    GLint mode = 0;
    glGetIntegerv(GL_FOG_MODE, &mode);
    if (mode != GL_LINEAR) return fog;
    fog.Enabled = true;
    glGetFloatv(GL_FOG_START, &fog.Start);
    glGetFloatv(GL_FOG_END, &fog.End);
    return fog;
}

TTerrainView FrameView(const TSceneRenderer& r, const TMatrix& projection, const TFrameFog& fog) {
    TTerrainView view = TerrainViewFromMatrices(r.ViewMatrix(), projection, r.ViewHeight());
    LimitRangeToFog(view, projection, fog);
    return view;
}

void DrawTerrain(TGLBaseSceneObject& object, const TDrawContext& ctx,
                 const std::function<void(const std::string&)>& onError, std::set<std::string>& reported) {
    auto& terrain = static_cast<TGLTerrainRenderer&>(object);
    TSceneRenderer& r = *ctx.Renderer;
    TMatrix projection;
    glGetFloatv(GL_PROJECTION_MATRIX, &projection.v[0].x);
    const std::vector<TTerrainDrawTile>* frame = nullptr;
    try {
        frame = &terrain.BuildFrame(FrameView(r, projection, CurrentFog()));
    } catch (const std::exception& e) {
        if (reported.insert(e.what()).second) {
            if (onError)
                onError(e.what());
            else
                std::fprintf(stderr, "error: %s\n", e.what());
        }
        terrain.FrameDone();
        return;
    }
    if (!frame->empty()) {
        r.LoadWorldMatrix(ctx.World);
        r.ApplyObjectMaterial(terrain, ctx.ColourOverride);
        const int units = r.Materials().UnitsInUse();
        static std::vector<float> scratch;
        // Every unit reads the same coordinates: a program made for the material's stages
        // takes them once, and hands the rasterizer fewer values to set up per triangle.
        const bool programmed = r.Materials().StagePrograms().Use(units);
        const int arrays = programmed ? 1 : units;
        glNormal3f(0, 0, 1);
        glEnableClientState(GL_VERTEX_ARRAY);
        for (int u = 0; u < arrays; ++u) {
            glClientActiveTexture(GL_TEXTURE0 + u);
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        }
        // The tiles come nearest first: the first ones cover most of the picture with few
        // triangles, the far ones are many small triangles. Handing the driver the frame in
        // parts lets a software rasterizer's threads fill the near ground while this thread
        // still transforms the far one (a tenth of the Normal frame's time under llvmpipe).
        const long long flushEvery = std::max<long long>(5000, terrain.LastTriangleCount() / 4);
        long long sinceFlush = 0;
        for (const TTerrainDrawTile& d : *frame) {
            glBindBuffer(GL_ARRAY_BUFFER, TileBuffer(terrain, *d.Tile, scratch));
            glVertexPointer(3, GL_FLOAT, 5 * sizeof(float), nullptr);
            for (int u = 0; u < arrays; ++u) {
                glClientActiveTexture(GL_TEXTURE0 + u);
                glTexCoordPointer(2, GL_FLOAT, 5 * sizeof(float), reinterpret_cast<void*>(3 * sizeof(float)));
            }
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(d.Indices.size()), GL_UNSIGNED_INT,
                           d.Indices.data());
            sinceFlush += static_cast<long long>(d.Indices.size() / 3);
            if (sinceFlush >= flushEvery) {
                glFlush();
                sinceFlush = 0;
            }
        }
        for (int u = arrays - 1; u >= 0; --u) {
            glClientActiveTexture(GL_TEXTURE0 + u);
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        }
        if (programmed) r.Materials().StagePrograms().Release();
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glDisableClientState(GL_VERTEX_ARRAY);
        r.ReleaseMaterial();
        r.AddTriangles(terrain.LastTriangleCount());
    }
    terrain.FrameDone();
}

} // namespace

void RegisterGLTerrainDrawer(TSceneRenderer& renderer,
                             std::function<void(const std::string& message)> onError) {
    auto reported = std::make_shared<std::set<std::string>>();
    renderer.RegisterDrawer(typeid(TGLTerrainRenderer), [onError = std::move(onError), reported](
                                                            TGLBaseSceneObject& o, const TDrawContext& c) {
        DrawTerrain(o, c, onError, *reported);
    });
    // The frame's triangles while the last frame is still on its way to the screen; an error
    // comes again when the frame is drawn, and is reported there.
    renderer.RegisterPreparer(typeid(TGLTerrainRenderer),
                              [&renderer](TGLBaseSceneObject& o, const TFrameFog& fog) {
                                  try {
                                      static_cast<TGLTerrainRenderer&>(o).PrepareFrame(
                                          FrameView(renderer, renderer.ProjectionMatrix(), fog));
                                  } catch (const std::exception&) {
                                  }
                              });
}
