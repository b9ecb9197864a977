#include "engine/gl/ParticleDrawer.h"

#include "engine/gl/GLDeferredDeletes.h"
#include "engine/gl/GLOffscreen.h"
#include "engine/gl/SceneRenderer.h"
#include "engine/particles/ParticleFX.h"

#include <epoxy/gl.h>

#include <cmath>
#include <vector>

namespace {

// The picture the particles are filled into at a reduced resolution: colour premultiplied by
// coverage, with the depth of the view copied in so that the scene still hides them.
struct TReducedTarget {
    GLuint Framebuffer = 0, Colour = 0, Depth = 0;
    int Width = 0, Height = 0;
    GLenum DepthFormat = 0;
    bool Failed = false;  // the driver refused it: the particles go straight into the view
    bool Checked = false; // a depth copy has gone through once
};

// The GL objects of one particle renderer: its atlas texture and reduced target.
struct TParticleCache : TGLBaseSceneObject::TRenderCache {
    GLuint Texture = 0;
    unsigned Revision = 0;
    TReducedTarget Reduced;
    bool Reducing = false; // the automatic divisor's last choice
    void FreeReduced() {
        DeferFramebufferDelete(Reduced.Framebuffer);
        DeferTextureDelete(Reduced.Colour);
        DeferRenderbufferDelete(Reduced.Depth);
        const bool failed = Reduced.Failed;
        Reduced = TReducedTarget{};
        Reduced.Failed = failed;
    }
    ~TParticleCache() override {
        DeferTextureDelete(Texture);
        FreeReduced();
    }
};

TParticleCache& Cache(TGLParticleFXRenderer& renderer) {
    auto* cache = dynamic_cast<TParticleCache*>(renderer.RenderCache.get());
    if (!cache) {
        renderer.RenderCache = std::make_unique<TParticleCache>();
        cache = static_cast<TParticleCache*>(renderer.RenderCache.get());
    }
    return *cache;
}

GLuint AtlasTexture(TGLParticleFXRenderer& renderer) {
    TParticleCache* cache = &Cache(renderer);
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

// The depth format of the framebuffer bound for drawing, for a renderbuffer a depth copy can go
// to (a blit copies depth only between equal formats); 0 when there is none to copy or it is
// multisampled (a multisampled picture cannot be copied to another size).
GLenum DrawDepthFormat(GLint framebuffer) {
    GLint sampleBuffers = 0;
    glGetIntegerv(GL_SAMPLE_BUFFERS, &sampleBuffers);
    if (sampleBuffers > 0) return 0;
    const GLenum depth = framebuffer ? GL_DEPTH_ATTACHMENT : GL_DEPTH;
    const GLenum stencil = framebuffer ? GL_STENCIL_ATTACHMENT : GL_STENCIL;
    GLint type = GL_NONE;
    glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, depth, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE,
                                          &type);
    if (type == GL_NONE) return 0;
    GLint depthBits = 0, stencilBits = 0, component = GL_UNSIGNED_NORMALIZED;
    glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, depth, GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE,
                                          &depthBits);
    glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, depth,
                                          GL_FRAMEBUFFER_ATTACHMENT_COMPONENT_TYPE, &component);
    GLint stencilType = GL_NONE;
    glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, stencil, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE,
                                          &stencilType);
    if (stencilType != GL_NONE)
        glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, stencil,
                                              GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE, &stencilBits);
    if (component == GL_FLOAT) return stencilBits > 0 ? GL_DEPTH32F_STENCIL8 : GL_DEPTH_COMPONENT32F;
    if (depthBits == 24) return stencilBits > 0 ? GL_DEPTH24_STENCIL8 : GL_DEPTH_COMPONENT24;
    if (depthBits == 16) return GL_DEPTH_COMPONENT16;
    if (depthBits == 32) return GL_DEPTH_COMPONENT32;
    return 0;
}

// Binds the renderer's reduced target for a view of width x height drawn into framebuffer,
// made or remade as needed; false when the driver cannot give one.
bool BindReducedTarget(TParticleCache& cache, GLint framebuffer, int width, int height, int divisor) {
    TReducedTarget& t = cache.Reduced;
    if (t.Failed) return false;
    if (!HasFramebufferObjects()) {
        t.Failed = true;
        return false;
    }
    const GLenum depthFormat = DrawDepthFormat(framebuffer);
    if (!depthFormat) return false;
    const int w = (width + divisor - 1) / divisor, h = (height + divisor - 1) / divisor;
    if (t.Framebuffer && (t.Width != w || t.Height != h || t.DepthFormat != depthFormat)) cache.FreeReduced();
    if (!t.Framebuffer) {
        t.Colour = CreateTargetTexture(w, h);
        glGenRenderbuffers(1, &t.Depth);
        glBindRenderbuffer(GL_RENDERBUFFER, t.Depth);
        glRenderbufferStorage(GL_RENDERBUFFER, depthFormat, w, h);
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
        glGenFramebuffers(1, &t.Framebuffer);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, t.Framebuffer);
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.Colour, 0);
        const bool stencil = depthFormat == GL_DEPTH24_STENCIL8 || depthFormat == GL_DEPTH32F_STENCIL8;
        glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER,
                                  stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                                  GL_RENDERBUFFER, t.Depth);
        t.Width = w, t.Height = h, t.DepthFormat = depthFormat;
        if (glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(framebuffer));
            cache.FreeReduced();
            t.Failed = true;
            return false;
        }
    }
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, t.Framebuffer);
    return true;
}

// Fills the reduced target: nothing in colour and coverage, the view's depth scaled down.
// False (and the view bound again) when the driver refused the depth copy.
bool PrepareReducedTarget(TParticleCache& cache, GLint framebuffer, GLint readFramebuffer,
                          const GLint* viewport) {
    TReducedTarget& t = cache.Reduced;
    glViewport(0, 0, t.Width, t.Height);
    GLfloat clearColour[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColour);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(clearColour[0], clearColour[1], clearColour[2], clearColour[3]);
    if (!t.Checked)
        while (glGetError() != GL_NO_ERROR) {
        }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(framebuffer));
    glBlitFramebuffer(viewport[0], viewport[1], viewport[0] + viewport[2], viewport[1] + viewport[3], 0, 0,
                      t.Width, t.Height, GL_DEPTH_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFramebuffer));
    if (!t.Checked) {
        if (glGetError() != GL_NO_ERROR) {
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(framebuffer));
            glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
            cache.FreeReduced();
            cache.Reduced.Failed = true;
            return false;
        }
        t.Checked = true;
    }
    return true;
}

// Lays the reduced picture over the view: its colour is already weighted by its coverage, so
// the view shows through by one minus the coverage, as if each particle had been drawn on it.
void LayReducedTarget(const TReducedTarget& t) {
    glDisable(GL_DEPTH_TEST);
    glBindTexture(GL_TEXTURE_2D, t.Colour);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    DrawViewportQuad();
    glEnable(GL_DEPTH_TEST);
}

// The frame's vertices as the arrays the draws below read (the vertex data stays in place).
void PointAtVertices(const std::vector<TGLParticleFXRenderer::TVertex>& vertices) {
    using TVertex = TGLParticleFXRenderer::TVertex;
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glVertexPointer(3, GL_FLOAT, sizeof(TVertex), &vertices[0].X);
    glColorPointer(4, GL_FLOAT, sizeof(TVertex), &vertices[0].R);
    glTexCoordPointer(2, GL_FLOAT, sizeof(TVertex), &vertices[0].S);
}

void DrawTriangles(int first, int count, TSceneRenderer& r) {
    glDrawArrays(GL_TRIANGLES, first, count);
    r.AddTriangles(count / 3);
}

// The runs of one kind of the frame: the soft ones (sharp false) or the sharp ones.
void DrawRuns(const TGLParticleFXRenderer& renderer, bool sharp, TSceneRenderer& r) {
    for (const TGLParticleFXRenderer::TRun& run : renderer.Runs())
        if (run.Sharp == sharp) DrawTriangles(run.First, run.Count, r);
}

// Most rasterizer threads the automatic fill divisor reduces with (measured with the main
// menu's smoke at 1024 x 768: neutral on 2 and 4 threads, a fifth slower on 15).
constexpr int MaxReducingThreads = 4;

// Whether the automatic fill divisor reduces this frame: the soft particles cover the view
// more than twice over, and stay reduced until they cover it less than one and a half times.
bool CoverageCallsForReduction(TParticleCache& cache, double coverage, double viewPixels) {
    const double screens = viewPixels > 0 ? coverage / viewPixels : 0;
    cache.Reducing = screens > (cache.Reducing ? 1.5 : 2.0);
    return cache.Reducing;
}

void DrawParticleRenderer(TGLBaseSceneObject& object, const TDrawContext& ctx) {
    auto& renderer = static_cast<TGLParticleFXRenderer&>(object);
    TSceneRenderer& r = *ctx.Renderer;
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    TMatrix projection;
    glGetFloatv(GL_PROJECTION_MATRIX, &projection.v[0].x);
    TGLParticleFXRenderer::TFrameSettings settings;
    settings.View = r.ViewMatrix();
    settings.PixelsPerUnit = 0.5f * static_cast<float>(viewport[3]) * std::fabs(projection.v[1][1]);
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

    // A software rasterizer on few threads fills the soft particles (smoke, fire, dust) at a
    // reduced resolution when they would cover the view many times over; the sharp ones
    // (lines, polygons) are drawn straight into the view after them. On many threads filling
    // is cheap, and the depth copy, which waits for the whole scene so far, costs more.
    TParticleCache& cache = Cache(renderer);
    int divisor = renderer.FillDivisor;
    if (divisor <= 0)
        divisor = r.Materials().SoftwareRasterizer() &&
                          r.Materials().RasterizerThreads <= MaxReducingThreads &&
                          CoverageCallsForReduction(cache, renderer.LastSoftCoverage(),
                                                    static_cast<double>(viewport[2]) * viewport[3])
                      ? 2
                      : 1;
    GLint framebuffer = 0, readFramebuffer = 0;
    bool reduced = false;
    if (divisor > 1 && viewport[2] > 0 && viewport[3] > 0) {
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
        reduced = BindReducedTarget(cache, framebuffer, viewport[2], viewport[3], divisor) &&
                  PrepareReducedTarget(cache, framebuffer, readFramebuffer, viewport);
    }

    glEnable(GL_TEXTURE_2D);
    const GLuint atlas = AtlasTexture(renderer);
    glBindTexture(GL_TEXTURE_2D, atlas);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    PointAtVertices(vertices);
    if (reduced) {
        DrawRuns(renderer, false, r);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(framebuffer));
        glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
        LayReducedTarget(cache.Reduced);
        glBindTexture(GL_TEXTURE_2D, atlas);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        DrawRuns(renderer, true, r);
    } else {
        DrawTriangles(0, static_cast<int>(vertices.size()), r);
    }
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
