#include "engine/gl/OrvaneBuffer.h"

#include "engine/scene/Orvane.h"

#include <epoxy/gl.h>

#include <charconv>

TOrvaneBuffer::TOrvaneBuffer() : FResetTime(std::chrono::steady_clock::now()) {}

TOrvaneBuffer::~TOrvaneBuffer() = default;

TSceneRenderer& TOrvaneBuffer::Renderer() {
    if (!FRenderer) FRenderer = std::make_unique<TSceneRenderer>();
    return *FRenderer;
}

void TOrvaneBuffer::Render(int width, int height) {
    FWidth = width;
    FHeight = height;
    TSceneRenderer& renderer = Renderer();
    if (BeforeRender) BeforeRender(*this);

    glViewport(0, 0, width, height);
    glClearColor(BackgroundColor.x, BackgroundColor.y, BackgroundColor.z,
                 ContextOptions & roDestinationAlpha ? BackgroundColor.w : 1);
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CCW);
    glEnable(GL_NORMALIZE);
    glShadeModel(GL_SMOOTH);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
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
    renderer.Materials().LightingEnabled = Lighting;
    renderer.Materials().FogEnabled = FogEnable;
    if (Lighting)
        glEnable(GL_LIGHTING);
    else
        glDisable(GL_LIGHTING);

    if (Camera) {
        if (TOrvane* scene = Camera->Scene()) renderer.RenderScene(scene->Objects(), *Camera, width, height);
        // The overlay draws with the camera's 3D matrices and at world origin.
        renderer.LoadWorldMatrix(IdentityMatrix);
    }
    if (WrapUpRendering) {
        TRenderContextInfo info{width, height, Camera, this, &renderer};
        WrapUpRendering(*this, info);
    }
    if (PostRender) PostRender(*this);
    ++FFrames;
    if (AfterRender) AfterRender(*this);
}

TVector TOrvaneBuffer::WorldToScreen(const TVector& point) const {
    if (!Camera) return {0, 0, 0, 1};
    return Camera->WorldToScreen(point, FWidth, FHeight);
}

double TOrvaneBuffer::FramesPerSecond() const {
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - FResetTime).count();
    return seconds > 0 ? FFrames / seconds : 0;
}

std::string TOrvaneBuffer::FramesPerSecondText(int decimals) const {
    char text[64];
    auto r = std::to_chars(text, text + sizeof(text), FramesPerSecond(), std::chars_format::fixed,
                           decimals < 0 ? 0 : decimals);
    return std::string(text, r.ptr) + " FPS";
}

void TOrvaneBuffer::ResetPerformanceMonitor() {
    FFrames = 0;
    FResetTime = std::chrono::steady_clock::now();
}
