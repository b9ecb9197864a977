/*
 * Draws a camera's scene into whatever framebuffer is bound, setting the fixed GL state afresh
 * each frame, and runs the callbacks around it. With a scale below 1 the scene first goes into a
 * smaller texture target, which is then stretched over the view before the overlays. Prepare may
 * run ahead of Render and has to arrive at the same scene size, so both use ScaledSide and respect
 * a refused target. Render also leaves behind the view size that WorldToScreen projects with and
 * the frame count that the rate is worked out from.
 */
#include "engine/gl/OrvaneBuffer.h"

#include "engine/gl/GLDeferredDeletes.h"
#include "engine/gl/GLOffscreen.h"
#include "engine/scene/Orvane.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <charconv>
#include <cmath>

TOrvaneBuffer::TOrvaneBuffer() : FResetTime(std::chrono::steady_clock::now()) {}

TOrvaneBuffer::~TOrvaneBuffer() {
    FreeScaledTarget();
}

// Resets the whole record, Failed included, so a caller that wants a refusal remembered must set
// Failed after this call.
void TOrvaneBuffer::FreeScaledTarget() {
    DeferFramebufferDelete(FScaled.Framebuffer);
    DeferTextureDelete(FScaled.Colour);
    DeferRenderbufferDelete(FScaled.Depth);
    FScaled = TScaledTarget{};
}

bool TOrvaneBuffer::BindScaledTarget(int width, int height) {
    if (FScaled.Failed) return false;
    // The storage has a fixed size, so a new window size or RenderScale needs a new target. The
    // old one's deferred deletes are carried out before the new one is allocated.
    if (FScaled.Framebuffer && (FScaled.Width != width || FScaled.Height != height)) {
        FreeScaledTarget();
        DeleteDeferredGLObjects();
    }
    if (!FScaled.Framebuffer) {
        if (!HasFramebufferObjects()) {
            FScaled.Failed = true;
            return false;
        }
        FScaled.Colour = CreateTargetTexture(width, height);
        glGenRenderbuffers(1, &FScaled.Depth);
        glBindRenderbuffer(GL_RENDERBUFFER, FScaled.Depth);
        // Only dp16bits gives 16 bits; the other settings, dpDefault and dp32bits among them, give
        // 24.
        glRenderbufferStorage(GL_RENDERBUFFER,
                              DepthPrecision == dp16bits ? GL_DEPTH_COMPONENT16 : GL_DEPTH_COMPONENT24, width,
                              height);
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
        glGenFramebuffers(1, &FScaled.Framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, FScaled.Framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, FScaled.Colour, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, FScaled.Depth);
        FScaled.Width = width;
        FScaled.Height = height;
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            FreeScaledTarget();
            FScaled.Failed = true;
            return false;
        }
    }
    glBindFramebuffer(GL_FRAMEBUFFER, FScaled.Framebuffer);
    return true;
}

void TOrvaneBuffer::StretchScaledTarget(int width, int height) {
    // One quad over the whole view with the small picture, whatever the target's samples.
    glViewport(0, 0, width, height);
    // Saves the enables, depth, texture and colour state changed below. The viewport is not among
    // them, so it stays at the full view for the overlays.
    glPushAttrib(GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT | GL_TEXTURE_BIT | GL_CURRENT_BIT);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_FOG);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glActiveTexture(GL_TEXTURE0);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, FScaled.Colour);
    // The texels replace the quad's colour, so the picture arrives untinted.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glColor4f(1, 1, 1, 1);
    DrawViewportQuad();
    glBindTexture(GL_TEXTURE_2D, 0);
    glPopAttrib();
    // The overlays find a cleared depth buffer, as after a frame drawn at full size.
    glDepthMask(GL_TRUE);
    glClear(GL_DEPTH_BUFFER_BIT);
}

TSceneRenderer& TOrvaneBuffer::Renderer() {
    if (!FRenderer) FRenderer = std::make_unique<TSceneRenderer>();
    return *FRenderer;
}

float TOrvaneBuffer::Scale() const {
    // Out-of-range settings are pulled in: 0.1 acts as 0.25 and 2 as 1, which turns scaling off.
    return std::clamp(RenderScale, 0.25f, 1.0f);
}

int TOrvaneBuffer::ScaledSide(int side) const {
    // Rounds to the nearest pixel but never to zero: 1023 at 0.5 gives 512, and 1 at 0.25 gives 1.
    return std::max(1, static_cast<int>(std::lround(side * Scale())));
}

void TOrvaneBuffer::Prepare(int width, int height) {
    TOrvane* scene = Camera ? Camera->Scene() : nullptr;
    if (!scene || width <= 0 || height <= 0) return;
    // The size Render will draw the scene at (a scaled frame's, unless the driver refused it).
    int w = width, h = height;
    if (Scale() < 1 && !FScaled.Failed) w = ScaledSide(width), h = ScaledSide(height);
    // Fog comes from the settings, since Render has not yet put this frame's fog into the GL
    // state.
    Renderer().PrepareScene(scene->Objects(), *Camera, w, h, width, height,
                            {FogEnable, FogEnvironment.FogStart, FogEnvironment.FogEnd});
}

void TOrvaneBuffer::Flush() {
    glFlush();
}

void TOrvaneBuffer::Render(int width, int height) {
    FWidth = width;
    FHeight = height;
    TSceneRenderer& renderer = Renderer();
    // Runs after the view size is stored and before the settings are read, so the callback can use
    // WorldToScreen at the new size and still change camera, fog or scale for this frame.
    if (BeforeRender) BeforeRender(*this);

    // A scaled frame draws the scene into the small picture, then stretches it over the view.
    GLint target = 0;
    bool scaled = false;
    FSceneWidth = width;
    FSceneHeight = height;
    if (Scale() < 1 && Camera && width > 0 && height > 0) {
        const int w = ScaledSide(width), h = ScaledSide(height);
        // The caller may have bound a framebuffer of its own, as TGLMemoryViewer does, so the
        // binding is remembered rather than taken to be 0.
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &target);
        scaled = BindScaledTarget(w, h);
        if (scaled) FSceneWidth = w, FSceneHeight = h;
    }

    glViewport(0, 0, FSceneWidth, FSceneHeight);
    glClearColor(BackgroundColor.x, BackgroundColor.y, BackgroundColor.z,
                 ContextOptions & roDestinationAlpha ? BackgroundColor.w : 1);
    // glClear obeys the depth mask: were it still off, the last frame's depths would stay and hide
    // parts of this one.
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    // GL_LESS would reject fragments at the cleared depth of 1, such as those drawn at the far end
    // of the depth range.
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CCW);
    // Keeps normals at unit length under scaled world matrices, which would otherwise change the
    // brightness of lit objects.
    glEnable(GL_NORMALIZE);
    glShadeModel(GL_SMOOTH);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
    // Highlights are added after texturing, so a dark texture does not swallow them.
    glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
    if (Samples() > 0) glEnable(GL_MULTISAMPLE);
    if (FogEnable) {
        glEnable(GL_FOG);
        glFogi(GL_FOG_MODE, GL_LINEAR);
        glFogf(GL_FOG_START, FogEnvironment.FogStart);
        glFogf(GL_FOG_END, FogEnvironment.FogEnd);
        glFogfv(GL_FOG_COLOR, &FogEnvironment.FogColor.x);
        glHint(GL_FOG_HINT, GL_NICEST);
    } else {
        glDisable(GL_FOG);
    }
    // Drawers that switch fog or lighting off, as the particle drawer does, restore them by these
    // flags, so they must agree with the GL state set here.
    renderer.Materials().LightingEnabled = Lighting;
    renderer.Materials().FogEnabled = FogEnable;
    if (Lighting)
        glEnable(GL_LIGHTING);
    else
        glDisable(GL_LIGHTING);

    if (Camera) {
        if (TOrvane* scene = Camera->Scene())
            renderer.RenderScene(scene->Objects(), *Camera, FSceneWidth, FSceneHeight, width, height);
        if (scaled) {
            // The view must be bound again before stretching, or the small picture would be drawn
            // into itself.
            glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(target));
            StretchScaledTarget(width, height);
        }
        // The overlay draws with the camera's 3D matrices and at world origin.
        renderer.LoadWorldMatrix(IdentityMatrix);
    }
    // Runs without a camera too, with info.Camera null, and gets the full view size even when the
    // scene was scaled.
    if (WrapUpRendering) {
        TRenderContextInfo info{width, height, Camera, this, &renderer};
        WrapUpRendering(*this, info);
    }
    if (PostRender) PostRender(*this);
    // PostRender still sees the count without this frame; AfterRender sees it included.
    ++FFrames;
    if (AfterRender) AfterRender(*this);
}

TVector TOrvaneBuffer::WorldToScreen(const TVector& point) const {
    // Without a camera every point maps to the origin.
    if (!Camera) return {0, 0, 0, 1};
    return Camera->WorldToScreen(point, FWidth, FHeight);
}

double TOrvaneBuffer::FramesPerSecond() const {
    // An average since the last reset, not a momentary rate: 120 frames in 2 seconds give 60. No
    // elapsed time gives 0 instead of a division by zero.
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - FResetTime).count();
    return seconds > 0 ? FFrames / seconds : 0;
}

std::string TOrvaneBuffer::FramesPerSecondText(int decimals) const {
    char text[64];
    // to_chars ignores the locale, so the decimal sign is a point everywhere. A negative count of
    // decimals acts as 0: 59.97 becomes "60 FPS".
    auto r = std::to_chars(text, text + sizeof(text), FramesPerSecond(), std::chars_format::fixed,
                           decimals < 0 ? 0 : decimals);
    return std::string(text, r.ptr) + " FPS";
}

// Count and start time must be reset together, or the rate would mix two periods.
void TOrvaneBuffer::ResetPerformanceMonitor() {
    FFrames = 0;
    FResetTime = std::chrono::steady_clock::now();
}
