/*
 * Draws a scene tree with OpenGL's fixed pipeline. RenderScene frees what was let go, sets the
 * camera and lights, then walks the tree with RenderChildren and RenderObject, which multiply each
 * local matrix onto the parent's and look up a draw function by the object's exact type. Those
 * functions load the matrix, apply a material, send geometry and release the material, and they
 * rely on finding common GL state such as no bound buffers and filled polygons, so each puts back
 * what it changes. Meshes, spheres and detail levels are cached on the scene objects themselves.
 * PrepareScene is a separate walk over the same tree for work that needs the camera but draws
 * nothing here.
 */
#include "engine/gl/SceneRenderer.h"

#include "engine/gl/GLDeferredDeletes.h"
#include "engine/gl/ParticleDrawer.h"
#include "engine/scene/FreeForm.h"
#include "engine/scene/HUDSprite.h"
#include "engine/scene/LightSource.h"
#include "engine/scene/Lines.h"
#include "engine/scene/Orvane.h"
#include "engine/scene/Points.h"
#include "engine/scene/Proxy.h"
#include "engine/scene/Sphere.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

// Vertex buffers of one free form's meshes, one list per level of detail.
struct TMeshCache : TGLBaseSceneObject::TRenderCache {
    // One face group's slice of the mesh's shared index buffer. Group is borrowed from the form's
    // own mesh and read at every draw for its material name, so a change that moves or removes
    // face groups must also change the form's StructureVersion.
    struct TGroup {
        const TFaceGroup* Group;
        size_t Offset; // in indices
        GLsizei Count;
    };
    // The buffer names are plain numbers without a destructor, so a TMesh can be moved about
    // freely while it is built. Ownership lies with the TMeshCache that ends up holding it.
    struct TMesh {
        GLuint Vertices = 0, Indices = 0;
        bool HasTexCoords = false;
        std::vector<TGroup> Groups;
    };
    // The form's StructureVersion at the time of upload; BuildMeshCache uploads everything again
    // once the two differ.
    unsigned Version = 0;
    // Index 0 is the full model, followed by the form's CoarserLevels in their order, so the
    // number returned by DetailLevel indexes this list directly.
    std::vector<std::vector<TMesh>> Levels;
    // The full model's box: its centre and half its diagonal, model units.
    TVector Centre{0, 0, 0, 1};
    float Radius = 0;
    // The level drawn last when the free form is drawn itself, not through a proxy.
    int DirectLevel = 0;

    // The names are queued instead of deleted on the spot, since a form can be destroyed or
    // rebuilt at any moment; RenderScene empties the queue at the start of a frame.
    ~TMeshCache() override {
        for (std::vector<TMesh>& level : Levels)
            for (TMesh& m : level) {
                DeferBufferDelete(m.Vertices);
                DeferBufferDelete(m.Indices);
            }
    }
};

// The level of detail a proxy drew its master with last.
struct TDetailLevelCache : TGLBaseSceneObject::TRenderCache {
    // Kept on the proxy and not on the master, so that several proxies of one master at different
    // distances each hand ChooseDetailLevel their own previous level.
    int Level = 0;
};

// Interleaved vertex: position, normal, texture coordinate.
struct TPackedVertex {
    // Eight floats without padding, 32 bytes a vertex: the normal starts at byte 12 and the
    // texture coordinate at byte 24. DrawFreeForm takes its strides and offsets from this layout.
    float P[3], N[3], T[2];
};

// Makes one vertex and one index buffer per mesh, with all face groups joined in the index buffer.
// It leaves the last pair bound, so the caller has to unbind them.
std::vector<TMeshCache::TMesh> UploadMeshes(const TMeshObjectList& meshes) {
    std::vector<TMeshCache::TMesh> out;
    for (int i = 0; i < meshes.Count(); ++i) {
        const TMeshObject& mesh = meshes[i];
        // The loop below reads one normal per vertex, so a mesh whose counts differ gets its
        // normals built first. This writes to the form's own mesh although the list is passed as
        // const.
        if (mesh.Normals.size() != mesh.Vertices.size()) const_cast<TMeshObject&>(mesh).BuildNormals();
        std::vector<TPackedVertex> vertices(mesh.Vertices.size());
        // Texture coordinates count only when there is exactly one per vertex. Otherwise zeros are
        // stored and HasTexCoords keeps the coordinate arrays switched off when drawing.
        bool tex = mesh.TexCoords.size() == mesh.Vertices.size();
        for (size_t v = 0; v < mesh.Vertices.size(); ++v) {
            const TVector& p = mesh.Vertices[v];
            const TVector& n = mesh.Normals[v];
            vertices[v] = {{p.x, p.y, p.z}, {n.x, n.y, n.z}, {0, 0}};
            if (tex) {
                vertices[v].T[0] = mesh.TexCoords[v].S;
                vertices[v].T[1] = mesh.TexCoords[v].T;
            }
        }
        TMeshCache::TMesh m;
        m.HasTexCoords = tex;
        std::vector<uint32_t> indices;
        for (const TFaceGroup& g : mesh.FaceGroups) {
            // The offset is the number of indices gathered so far, so this must come before the
            // insert. Groups of 300 and 60 indices get offsets 0 and 300.
            m.Groups.push_back({&g, indices.size(), static_cast<GLsizei>(g.Indices.size())});
            indices.insert(indices.end(), g.Indices.begin(), g.Indices.end());
        }
        glGenBuffers(1, &m.Vertices);
        glBindBuffer(GL_ARRAY_BUFFER, m.Vertices);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(TPackedVertex)),
                     vertices.data(), GL_STATIC_DRAW);
        glGenBuffers(1, &m.Indices);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.Indices);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint32_t)),
                     indices.data(), GL_STATIC_DRAW);
        out.push_back(std::move(m));
    }
    return out;
}

// Returns the form's cache, replacing it when it is absent, of another type or out of date.
// Replacing it destroys the old one, which queues its buffers and resets DirectLevel to 0. The
// reference holds until the form's RenderCache is next replaced.
TMeshCache& BuildMeshCache(TGLFreeForm& form) {
    auto* cache = dynamic_cast<TMeshCache*>(form.RenderCache.get());
    if (cache && cache->Version == form.StructureVersion()) return *cache;
    form.RenderCache = std::make_unique<TMeshCache>();
    cache = static_cast<TMeshCache*>(form.RenderCache.get());
    cache->Version = form.StructureVersion();
    cache->Levels.push_back(UploadMeshes(form.MeshObjects));
    for (const TMeshObjectList& level : form.CoarserLevels) cache->Levels.push_back(UploadMeshes(level));
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    TVector lo, hi;
    // One bounding sphere, taken from the full model, serves every level. A box of 2 by 2 by 1 has
    // a diagonal of 3, hence a radius of 1.5. Without extents the radius stays 0.
    if (form.MeshObjects.GetExtents(lo, hi)) {
        cache->Centre = PointMake((lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2);
        cache->Radius = VectorLength(hi - lo) / 2;
    }
    return *cache;
}

// The level of detail to draw the free form's cache with in this frame, or -1 when it lies
// outside the view.
int DetailLevel(TMeshCache& cache, const TDrawContext& ctx) {
    const TSceneRenderer& r = *ctx.Renderer;
    const TMatrix& w = ctx.World;
    const TVector centre = VectorTransform(cache.Centre, w);
    // The longest of the three transformed axes scales the radius, so a model stretched along one
    // axis still fits its sphere: scales of 1, 1 and 3 turn a radius of 1.5 into 4.5.
    const float scale = std::max({VectorLength(w.v[0]), VectorLength(w.v[1]), VectorLength(w.v[2])});
    const float radius = cache.Radius * scale;
    if (r.Frustum().SphereOutside(centre, radius)) return -1;
    int* last = &cache.DirectLevel;
    // Instance is the proxy being drawn, or null for a form drawn directly. A proxy without a
    // level cache gets one here, in place of whatever else its RenderCache held.
    if (ctx.Instance) {
        auto* state = dynamic_cast<TDetailLevelCache*>(ctx.Instance->RenderCache.get());
        if (!state) {
            ctx.Instance->RenderCache = std::make_unique<TDetailLevelCache>();
            state = static_cast<TDetailLevelCache*>(ctx.Instance->RenderCache.get());
        }
        last = &state->Level;
    }
    // Under a perspective the radius shrinks with the distance; an orthogonal view shows
    // it at the same size anywhere.
    const float distance = r.Perspective() ? VectorDistance(centre, r.Eye()) : 1;
    // The sphere's radius on screen in pixels: radius 2 at distance 10 with 600 pixels per unit
    // gives 120. With the eye inside the sphere the quotient means nothing and could divide by
    // zero, so a huge size stands for "as near as can be".
    const float pixels =
        distance > radius || !r.Perspective() ? radius * r.PixelsPerUnit() / distance : 1e30f;
    // FullDetail offers ChooseDetailLevel a single level, as if the form had no coarser ones.
    const int levels = r.FullDetail ? 1 : static_cast<int>(cache.Levels.size());
    *last = ChooseDetailLevel(pixels, *last, levels);
    return *last;
}

void DrawFreeForm(TGLBaseSceneObject& object, const TDrawContext& ctx) {
    auto& form = static_cast<TGLFreeForm&>(object);
    if (form.MeshObjects.Count() == 0) return;
    TSceneRenderer& r = *ctx.Renderer;
    TMeshCache& cache = BuildMeshCache(form);
    const int level = DetailLevel(cache, ctx);
    if (level < 0) return;
    r.LoadWorldMatrix(ctx.World);
    // Null when the form does not use mesh materials; each group then falls back to the form's own
    // material, as does a group whose name the library does not know.
    TGLMaterialLibrary* meshLibrary = form.UseMeshMaterials ? form.MeshMaterialLibrary() : nullptr;
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    for (TMeshCache::TMesh& m : cache.Levels[static_cast<size_t>(level)]) {
        glBindBuffer(GL_ARRAY_BUFFER, m.Vertices);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.Indices);
        glVertexPointer(3, GL_FLOAT, sizeof(TPackedVertex),
                        reinterpret_cast<void*>(offsetof(TPackedVertex, P)));
        glNormalPointer(GL_FLOAT, sizeof(TPackedVertex), reinterpret_cast<void*>(offsetof(TPackedVertex, N)));
        for (const TMeshCache::TGroup& g : m.Groups) {
            TGLLibMaterial* lib =
                meshLibrary ? meshLibrary->LibMaterialByName(g.Group->MaterialName) : nullptr;
            if (lib)
                r.Materials().Apply(*lib, meshLibrary, ctx.ColourOverride);
            else
                r.ApplyObjectMaterial(form, ctx.ColourOverride);
            // Asked after the material is applied, because the number of texture units depends on
            // it. Each unit in use reads the same texture coordinates.
            int units = m.HasTexCoords ? r.Materials().UnitsInUse() : 0;
            for (int u = 0; u < units; ++u) {
                glClientActiveTexture(GL_TEXTURE0 + u);
                glEnableClientState(GL_TEXTURE_COORD_ARRAY);
                glTexCoordPointer(2, GL_FLOAT, sizeof(TPackedVertex),
                                  reinterpret_cast<void*>(offsetof(TPackedVertex, T)));
            }
            // With an index buffer bound, the last argument is a byte offset into it and not an
            // address: index 300 becomes byte 1200.
            glDrawElements(GL_TRIANGLES, g.Count, GL_UNSIGNED_INT,
                           reinterpret_cast<void*>(g.Offset * sizeof(uint32_t)));
            r.AddTriangles(g.Count / 3);
            // Counting down ends with unit 0 as the active client unit, which DrawSphere relies on
            // when it enables its coordinate array without choosing a unit.
            for (int u = units - 1; u >= 0; --u) {
                glClientActiveTexture(GL_TEXTURE0 + u);
                glDisableClientState(GL_TEXTURE_COORD_ARRAY);
            }
            r.ReleaseMaterial();
        }
    }
    // DrawSphere passes addresses in main memory; with a buffer still bound, GL would read them as
    // offsets into that buffer.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
}

GLenum PolygonMode(TGLPolygonMode m) {
    return m == pmLines ? GL_LINE : m == pmPoints ? GL_POINT : GL_FILL;
}

// Client-side arrays of a sphere, rebuilt when its shape changes.
struct TSphereCache : TGLBaseSceneObject::TRenderCache {
    float Radius = -1;
    // The clamped counts, as DrawSphere compares them, so raw values of 1 and 2 slices both become
    // 3 and share one shape.
    int Slices = 0, Stacks = 0;
    std::vector<float> Data; // position, normal, texture coordinate: 8 floats a vertex
    std::vector<uint32_t> Indices;
};

void DrawSphere(TGLBaseSceneObject& object, const TDrawContext& ctx) {
    auto& sphere = static_cast<TGLSphere&>(object);
    // Three slices and two stacks are the least that enclose a volume. At the upper limit there
    // are 257 * 257 = 66049 vertices, more than 16-bit indices can reach.
    int slices = std::clamp(sphere.Slices, 3, 256), stacks = std::clamp(sphere.Stacks, 2, 256);
    auto* cache = dynamic_cast<TSphereCache*>(sphere.RenderCache.get());
    if (!cache || cache->Radius != sphere.Radius || cache->Slices != slices || cache->Stacks != stacks) {
        sphere.RenderCache = std::make_unique<TSphereCache>();
        cache = static_cast<TSphereCache*>(sphere.RenderCache.get());
        cache->Radius = sphere.Radius;
        cache->Slices = slices;
        cache->Stacks = stacks;
        const float pi = std::numbers::pi_v<float>;
        // Both loops include their end, so the seam has two columns of vertices, one with texture
        // coordinate 0 and one with 1; sharing them would squeeze the whole picture backwards into
        // the last slice. 16 slices and 8 stacks give 17 * 9 = 153 vertices.
        for (int j = 0; j <= stacks; ++j) {
            float phi = pi * j / stacks - pi / 2; // from the south pole up
            for (int i = 0; i <= slices; ++i) {
                float theta = 2 * pi * i / slices;
                float n[3] = {std::cos(phi) * std::cos(theta), std::cos(phi) * std::sin(theta),
                              std::sin(phi)};
                cache->Data.insert(cache->Data.end(),
                                   {n[0] * sphere.Radius, n[1] * sphere.Radius, n[2] * sphere.Radius, n[0],
                                    n[1], n[2], static_cast<float>(i) / slices,
                                    static_cast<float>(j) / stacks});
            }
        }
        for (int j = 0; j < stacks; ++j)
            for (int i = 0; i < slices; ++i) {
                // a is a quad's lower corner and b the one above it, a row of slices + 1 further
                // on. With 16 slices, j = 1 and i = 2 give a = 19 and b = 36, so the triangles are
                // 19, 20, 37 and 19, 37, 36, counter-clockwise from outside. At the poles one of
                // the two has no area.
                uint32_t a = j * (slices + 1) + i, b = a + slices + 1;
                cache->Indices.insert(cache->Indices.end(), {a, a + 1, b + 1, a, b + 1, b});
            }
    }
    TSceneRenderer& r = *ctx.Renderer;
    r.LoadWorldMatrix(ctx.World);
    r.ApplyObjectMaterial(sphere, ctx.ColourOverride);
    glPolygonMode(GL_FRONT_AND_BACK, PolygonMode(sphere.PolygonMode));
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glVertexPointer(3, GL_FLOAT, 8 * sizeof(float), cache->Data.data());
    glNormalPointer(GL_FLOAT, 8 * sizeof(float), cache->Data.data() + 3);
    if (r.Materials().UnitsInUse() > 0) {
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, 8 * sizeof(float), cache->Data.data() + 6);
    }
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(cache->Indices.size()), GL_UNSIGNED_INT,
                   cache->Indices.data());
    r.AddTriangles(static_cast<long long>(cache->Indices.size() / 3));
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    // Polygon mode is global and the other drawers here never set it, so a wireframe sphere would
    // otherwise turn what follows into lines.
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    r.ReleaseMaterial();
}

// A solid axis-aligned cube of side s centred on c, with normals.
void EmitCube(const TVector& c, float s) {
    // The caller must already be inside glBegin(GL_QUADS), since only normals and vertices are
    // sent here.
    static const float n[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    float h = s * 0.5f;
    for (const auto& f : n) {
        // Two axes across the face, ordered so the face winds counter-clockwise from outside.
        float u[3] = {f[1] != 0 || f[2] != 0 ? 1.0f : 0, f[0] != 0 ? 1.0f : 0, 0};
        // The cross product of f and u, which makes u, w and f right-handed. For the face (0, 0,
        // 1), u is (1, 0, 0) and w becomes (0, 1, 0), so the corners run counter-clockwise seen
        // from +z.
        float w[3] = {f[1] * u[2] - f[2] * u[1], f[2] * u[0] - f[0] * u[2], f[0] * u[1] - f[1] * u[0]};
        glNormal3fv(f);
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (const auto& k : corners)
            glVertex3f(c.x + h * (f[0] + k[0] * u[0] + k[1] * w[0]),
                       c.y + h * (f[1] + k[0] * u[1] + k[1] * w[1]),
                       c.z + h * (f[2] + k[0] * u[2] + k[1] * w[2]));
    }
}

void DrawLines(TGLBaseSceneObject& object, const TDrawContext& ctx) {
    auto& lines = static_cast<TGLLines&>(object);
    if (lines.Nodes.empty()) return;
    TSceneRenderer& r = *ctx.Renderer;
    r.LoadWorldMatrix(ctx.World);
    TGLMaterial plain;
    plain.MaterialOptions = moNoLighting;
    plain.FrontProperties.Diffuse = ctx.ColourOverride ? *ctx.ColourOverride : lines.LineColor;
    r.Materials().Apply(plain);
    // GL rejects widths of zero or less with an error and keeps the old width, hence the lower
    // bound.
    glLineWidth(std::max(lines.LineWidth, 1.0f));
    glBegin(GL_LINE_STRIP);
    for (const TVector& n : lines.Nodes) glVertex3f(n.x, n.y, n.z);
    glEnd();
    r.ReleaseMaterial();
    if (lines.NodesAspect == lnaInvisible) return;
    if (lines.NodesAspect == lnaCube) {
        TGLMaterial nodes;
        // Unlike the line, the cubes are lit, so that their faces can be told apart; the ambient
        // part at 0.3 of the colour keeps unlit sides from going black.
        nodes.FrontProperties.Diffuse = lines.NodeColor;
        nodes.FrontProperties.Ambient = lines.NodeColor * 0.3f;
        r.Materials().Apply(nodes, ctx.ColourOverride);
        glBegin(GL_QUADS);
        for (const TVector& n : lines.Nodes) EmitCube(n, lines.NodeSize);
        glEnd();
        // Six faces of two triangles each: 5 nodes count as 60.
        r.AddTriangles(static_cast<long long>(lines.Nodes.size()) * 12);
    } else {
        plain.FrontProperties.Diffuse = lines.NodeColor;
        r.Materials().Apply(plain);
        // Any other aspect is drawn as a cross of three lines through the node, each NodeSize long
        // from end to end.
        float h = lines.NodeSize * 0.5f;
        glBegin(GL_LINES);
        for (const TVector& n : lines.Nodes) {
            glVertex3f(n.x - h, n.y, n.z), glVertex3f(n.x + h, n.y, n.z);
            glVertex3f(n.x, n.y - h, n.z), glVertex3f(n.x, n.y + h, n.z);
            glVertex3f(n.x, n.y, n.z - h), glVertex3f(n.x, n.y, n.z + h);
        }
        glEnd();
    }
    r.ReleaseMaterial();
}

void DrawPoints(TGLBaseSceneObject& object, const TDrawContext& ctx) {
    auto& points = static_cast<TGLPoints&>(object);
    if (points.Positions.empty()) return;
    TSceneRenderer& r = *ctx.Renderer;
    r.LoadWorldMatrix(ctx.World);
    // Changed on a copy, so the object's own material keeps its settings. Lighting is turned off
    // because the colours come from glColor for each point.
    TGLMaterial plain = points.Material;
    plain.MaterialOptions |= moNoLighting;
    bool smooth = points.Style != psSquare;
    // GL smooths a point by lowering the alpha at its rim, which shows only with blending on; an
    // opaque material would leave the points square.
    if (smooth && plain.BlendingMode == TBlendingMode::bmOpaque)
        plain.BlendingMode = TBlendingMode::bmTransparency;
    r.Materials().Apply(plain, ctx.ColourOverride);
    // Set after Apply so that the object's NoZWrite has the last word over the material. A blended
    // material without NoZWrite keeps the depth mask that Apply left.
    if (!points.NoZWrite && plain.BlendingMode == TBlendingMode::bmOpaque) glDepthMask(GL_TRUE);
    if (points.NoZWrite) glDepthMask(GL_FALSE);
    glPointSize(std::max(points.Size, 1.0f));
    if (smooth) glEnable(GL_POINT_SMOOTH);
    const TGLPointParameters& pp = points.PointParameters;
    if (pp.Enabled) {
        glPointParameterf(GL_POINT_SIZE_MIN, pp.MinSize);
        glPointParameterf(GL_POINT_SIZE_MAX, pp.MaxSize);
        glPointParameterf(GL_POINT_FADE_THRESHOLD_SIZE, pp.FadeTresholdSize);
        glPointParameterfv(GL_POINT_DISTANCE_ATTENUATION, &pp.DistanceAttenuation.x);
    }
    glBegin(GL_POINTS);
    for (size_t i = 0; i < points.Positions.size(); ++i) {
        TVector c = ctx.ColourOverride ? *ctx.ColourOverride : points.PointColor(static_cast<int>(i));
        glColor4f(c.x, c.y, c.z, c.w);
        const TVector& p = points.Positions[i];
        glVertex3f(p.x, p.y, p.z);
    }
    glEnd();
    // Point parameters are global. Attenuation (1, 0, 0) makes the size independent of distance
    // again, so later points without parameters of their own keep their plain size.
    if (pp.Enabled) {
        static const float noAttenuation[3] = {1, 0, 0};
        glPointParameterfv(GL_POINT_DISTANCE_ATTENUATION, noAttenuation);
        glPointParameterf(GL_POINT_SIZE_MIN, 0);
        glPointParameterf(GL_POINT_SIZE_MAX, 1024);
    }
    glDisable(GL_POINT_SMOOTH);
    glPointSize(1);
    r.ReleaseMaterial();
}

void DrawHUDSprite(TGLBaseSceneObject& object, const TDrawContext& ctx) {
    auto& sprite = static_cast<TGLHUDSprite&>(object);
    if (sprite.AlphaChannel() <= 0) return;
    TSceneRenderer& r = *ctx.Renderer;
    // RenderScene loads the projection once a frame, so it must be pushed here and popped at the
    // end. The model-view matrix needs no saving, because LoadWorldMatrix loads it whole for each
    // object.
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // One unit is one pixel of the view, with the origin at the bottom left: in a view 600 high, a
    // Position of y = 50 lands at 550. The context's world matrix is not used, so parents and
    // proxies do not move a sprite.
    glOrtho(0, r.ViewWidth(), 0, r.ViewHeight(), -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Position is y-down from the top; the sprite's own frame is y-up so pictures stand upright.
    glTranslatef(sprite.Position.X(), r.ViewHeight() - sprite.Position.Y(), 0);
    if (sprite.Rotation != 0) glRotatef(sprite.Rotation, 0, 0, 1);
    glDisable(GL_DEPTH_TEST);
    r.ApplyObjectMaterial(sprite, ctx.ColourOverride, sprite.AlphaChannel());
    // Depth writing and culling are switched off after the material is applied, so the material's
    // settings cannot undo them.
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    float w = sprite.Width * 0.5f, h = sprite.Height * 0.5f;
    glNormal3f(0, 0, 1);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0), glVertex2f(-w, -h);
    glTexCoord2f(1, 0), glVertex2f(w, -h);
    glTexCoord2f(1, 1), glVertex2f(w, h);
    glTexCoord2f(0, 1), glVertex2f(-w, h);
    glEnd();
    r.ReleaseMaterial();
    glEnable(GL_DEPTH_TEST);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
}

} // namespace

TSceneRenderer::TSceneRenderer() {
    // Drawers are found by exact type: a class derived from one of these is not drawn until it is
    // registered itself. Registering a type again replaces its drawer.
    RegisterDrawer(typeid(TGLFreeForm), DrawFreeForm);
    RegisterDrawer(typeid(TGLSphere), DrawSphere);
    RegisterDrawer(typeid(TGLLines), DrawLines);
    RegisterDrawer(typeid(TGLPoints), DrawPoints);
    RegisterDrawer(typeid(TGLHUDSprite), DrawHUDSprite);
    RegisterParticleDrawers(*this);
}

TSceneRenderer::~TSceneRenderer() = default;

void TSceneRenderer::RegisterDrawer(std::type_index type, TDrawer drawer) {
    FDrawers[type] = std::move(drawer);
}

void TSceneRenderer::LoadWorldMatrix(const TMatrix& world) {
    // Vectors are rows here, so the world matrix comes first and the view second. Such a matrix
    // has its translation in the last four floats, just where GL expects it, and needs no
    // transposing.
    TMatrix modelView = world * FView;
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(modelView.Data());
}

void TSceneRenderer::ApplyObjectMaterial(const TGLCustomSceneObject& object, const TVector* colour,
                                         float alpha) {
    // A library material takes precedence over the object's own.
    if (TGLLibMaterial* lib = object.LibMaterial())
        FMaterials.Apply(*lib, object.MaterialLibrary, colour, alpha);
    else
        FMaterials.Apply(object.Material, colour, alpha);
}

// Gives the first eight shining lights in tree order the GL lights 0 to 7. Visible is not looked
// at, so a light below a hidden object still shines.
void TSceneRenderer::SetupLights(TGLBaseSceneObject& root) {
    int next = 0;
    std::vector<TGLBaseSceneObject*> stack{&root};
    glMatrixMode(GL_MODELVIEW);
    // GL transforms positions and directions by the model-view matrix current when they are set.
    // The lights are given in world space, so the view alone must be loaded beforehand.
    glLoadMatrixf(FView.Data());
    while (!stack.empty() && next < 8) {
        TGLBaseSceneObject* o = stack.back();
        stack.pop_back();
        // Pushed last to first, so the first child is popped next and the walk keeps the tree's
        // order.
        for (int i = o->Count() - 1; i >= 0; --i) stack.push_back(o->Children(i));
        auto* light = dynamic_cast<TGLLightSource*>(o);
        if (!light || !light->Shining) continue;
        GLenum id = GL_LIGHT0 + next++;
        glEnable(id);
        TVector pos = light->AbsoluteLightPosition();
        glLightfv(id, GL_POSITION, &pos.x);
        glLightfv(id, GL_AMBIENT, &light->Ambient.x);
        glLightfv(id, GL_DIFFUSE, &light->Diffuse.x);
        glLightfv(id, GL_SPECULAR, &light->Specular.x);
        bool spot = light->LightStyle == lsSpot && light->SpotCutOff < 180;
        TVector dir = light->AbsoluteSpotDirection();
        glLightfv(id, GL_SPOT_DIRECTION, &dir.x);
        // GL accepts a cutoff of 0 to 90 degrees, or exactly 180 for a light without a cone. A
        // spot set to 120 is therefore drawn with 90, and one set to 180 or more shines all round.
        glLightf(id, GL_SPOT_CUTOFF, spot ? std::clamp(light->SpotCutOff, 0.0f, 90.0f) : 180.0f);
        glLightf(id, GL_SPOT_EXPONENT, std::clamp(light->SpotExponent, 0.0f, 128.0f));
        glLightf(id, GL_CONSTANT_ATTENUATION, light->ConstAttenuation);
        glLightf(id, GL_LINEAR_ATTENUATION, light->LinearAttenuation);
        glLightf(id, GL_QUADRATIC_ATTENUATION, light->QuadraticAttenuation);
    }
    // Switches off lights left on by an earlier frame: with three shining now, 3 to 7 are
    // disabled.
    for (int i = next; i < 8; ++i) glDisable(GL_LIGHT0 + i);
}

void TSceneRenderer::SetView(const TGLCamera& camera, int width, int height, int viewWidth, int viewHeight) {
    FWidth = width;
    FHeight = height;
    FView = camera.ViewMatrix();
    // A view size, when both parts are positive, shapes the projection in place of the drawing
    // size, so the picture's proportions can differ from those of the pixels drawn to.
    FProjection = viewWidth > 0 && viewHeight > 0 ? camera.ProjectionMatrix(viewWidth, viewHeight)
                                                  : camera.ProjectionMatrix(width, height);
    FEye = camera.AbsolutePosition();
    FFrustum = ViewFrustum(FView, FProjection);
    // Pixels covered by one unit at distance 1 in perspective, or at any distance in an orthogonal
    // view. A height of 1080 and a factor of 1.732 (a 60 degree view) give about 935. DetailLevel
    // divides this by the distance.
    FPixelsPerUnit = 0.5f * static_cast<float>(std::max(height, 1)) * std::fabs(FProjection.v[1][1]);
    // This element feeds depth into the w that GL divides by; an orthogonal projection has 0
    // there.
    FPerspective = FProjection.v[2][3] != 0;
}

void TSceneRenderer::RegisterPreparer(std::type_index type, TPreparer preparer) {
    FPreparers[type] = std::move(preparer);
}

void TSceneRenderer::PrepareScene(TGLBaseSceneObject& root, const TGLCamera& camera, int width, int height,
                                  int viewWidth, int viewHeight, const TFrameFog& fog) {
    if (FPreparers.empty()) return;
    // Preparers can thus ask for the eye, frustum and sizes before any drawing. RenderScene sets
    // the view again from its own arguments.
    SetView(camera, width, height, viewWidth, viewHeight);
    PrepareObject(root, fog);
}

// Visits children only, so the root itself is not prepared, and a hidden object hides its whole
// subtree. Proxies are not followed to their masters: a master is prepared only if it is itself
// reached as visible.
void TSceneRenderer::PrepareObject(TGLBaseSceneObject& object, const TFrameFog& fog) {
    for (int i = 0; i < object.Count(); ++i) {
        TGLBaseSceneObject* child = object.Children(i);
        if (!child->Visible) continue;
        auto it = FPreparers.find(typeid(*child));
        if (it != FPreparers.end()) it->second(*child, fog);
        PrepareObject(*child, fog);
    }
}

void TSceneRenderer::RenderScene(TGLBaseSceneObject& root, const TGLCamera& camera, int width, int height,
                                 int viewWidth, int viewHeight) {
    // Whatever the scene let go of since the last frame (tile buffers, atlases, meshes).
    DeleteDeferredGLObjects();
    FMaterials.ReleaseDeadTextures();
    // Starts the frame's count, to which the drawers add through AddTriangles.
    FTriangles = 0;
    SetView(camera, width, height, viewWidth, viewHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(FProjection.Data());
    SetupLights(root);
    // The root is only a container: its children are drawn, but no drawer is looked up for the
    // root.
    RenderChildren(root, root.AbsoluteMatrix(), nullptr, 0);
}

void TSceneRenderer::RenderObject(TGLBaseSceneObject& object, const TMatrix& world, const TVector* colour,
                                  int depth) {
    if (auto* proxy = dynamic_cast<TGLProxyObject*>(&object)) {
        TGLBaseSceneObject* master = proxy->MasterObject();
        // Depth guards against proxies that (through their masters) draw themselves.
        if (master && depth < 8) {
            const TVector* c = colour;
            // Remembered and put back below, so a colour proxy's emission covers its master's
            // subtree, nested proxies included, and does not leak to objects drawn later.
            const TVector* emission = FMaterials.EmissionOverride;
            if (auto* cp = dynamic_cast<TGLColorProxy*>(proxy)) {
                c = &cp->FrontColor;
                FMaterials.EmissionOverride = &cp->FrontEmission;
            }
            auto it = FDrawers.find(typeid(*master));
            // The master is drawn with the proxy's world matrix and not its own. Its Visible flag
            // is not checked, so a hidden master can serve purely as a model for proxies.
            if (it != FDrawers.end()) it->second(*master, {this, world, c, proxy});
            // Only this step through a master raises the depth; ordinary nesting does not, so the
            // limit of 8 leaves deep trees alone.
            RenderChildren(*master, world, c, depth + 1);
            FMaterials.EmissionOverride = emission;
        }
    } else {
        auto it = FDrawers.find(typeid(object));
        if (it != FDrawers.end()) it->second(object, {this, world, colour});
    }
    // An object's own children follow even if its type has no drawer. Those of a proxy get the
    // colour handed in, not the proxy's FrontColor.
    RenderChildren(object, world, colour, depth);
}

void TSceneRenderer::RenderChildren(TGLBaseSceneObject& object, const TMatrix& world, const TVector* colour,
                                    int depth) {
    int n = object.Count();
    if (n == 0) return;
    if (object.ObjectsSorting == osNone || n == 1) {
        for (int i = 0; i < n; ++i) {
            TGLBaseSceneObject* child = object.Children(i);
            // The matrix is built from the one passed down, not from the child's absolute matrix,
            // because below a proxy the same child appears at another place.
            if (child->Visible) RenderObject(*child, child->LocalMatrix() * world, colour, depth);
        }
        return;
    }
    // Sorted by distance from the eye; the scratch list is reused across frames, but a
    // nested sorted parent needs its own, so take it over for this level.
    std::vector<std::pair<float, TGLBaseSceneObject*>> order;
    // Swapping leaves FSortScratch empty for nested levels, which would otherwise overwrite this
    // list while it is being walked below.
    order.swap(FSortScratch);
    order.clear();
    for (int i = 0; i < n; ++i) {
        TGLBaseSceneObject* child = object.Children(i);
        if (!child->Visible) continue;
        TVector p = VectorTransform(PointMake(0, 0, 0), child->LocalMatrix() * world);
        // Squared distances sort the same way and save a root. Only the child's origin counts, not
        // its extent.
        order.push_back({VectorDistance2(p, FEye), child});
    }
    // A stable sort keeps children at equal distances in tree order, so they do not change places
    // from one frame to the next.
    if (object.ObjectsSorting == osRenderFarthestFirst)
        std::stable_sort(order.begin(), order.end(), [](auto& a, auto& b) { return a.first > b.first; });
    else
        std::stable_sort(order.begin(), order.end(), [](auto& a, auto& b) { return a.first < b.first; });
    for (auto& [d, child] : order) RenderObject(*child, child->LocalMatrix() * world, colour, depth);
    // Hands the list's memory back for the next sorted parent. The pointers left in it are not
    // used again, as each user clears the list first.
    order.swap(FSortScratch);
}
