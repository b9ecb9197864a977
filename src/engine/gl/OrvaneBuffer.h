#pragma once
// The rendering buffer of a viewer: its settings (background, fog, depth, anti-aliasing,
// vertical sync, lighting), the render events, the frame counter and the projection of
// world points. TOrvaneViewer pairs a buffer with a camera and a size. Needs a current GL
// context to render.

#include "engine/gl/SceneRenderer.h"
#include "engine/scene/Camera.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

enum TGLDepthPrecision { dpDefault, dp16bits, dp24bits, dp32bits };
enum TGLAntiAliasing { aaDefault, aaNone, aa2x, aa4x };
enum TVSyncMode { vsmSync, vsmNoSync };
// Context flags (combine with |): roDestinationAlpha keeps an alpha channel in the buffer.
enum TContextOption : unsigned { roDestinationAlpha = 1, roDoubleBuffer = 2 };

struct TFogEnvironment {
    TVector FogColor{0, 0, 0, 1};
    float FogStart = 10; // world units from the eye
    float FogEnd = 1000;
};

class TOrvaneBuffer;

// What WrapUpRendering receives: the view's size in pixels, its camera, and the GL state
// (the renderer, with its material state) for the overlay to draw with.
struct TRenderContextInfo {
    int ViewPortWidth = 0;
    int ViewPortHeight = 0;
    TGLCamera* Camera = nullptr;
    TOrvaneBuffer* Buffer = nullptr;
    TSceneRenderer* GLStates = nullptr;
};

class TOrvaneBuffer {
public:
    TOrvaneBuffer();
    ~TOrvaneBuffer();

    // Clear colour, RGBA in 0..1 (alpha matters with roDestinationAlpha).
    TVector BackgroundColor{0, 0, 0, 1};
    bool FogEnable = false;
    TFogEnvironment FogEnvironment;
    TGLDepthPrecision DepthPrecision = dp24bits;
    // Asked of the window when it is made (2 or 4 samples per pixel).
    TGLAntiAliasing AntiAliasing = aaDefault;
    TVSyncMode VSync = vsmNoSync;
    unsigned ContextOptions = roDoubleBuffer;
    bool Lighting = true;
    int ColorDepth = 24;

    // Not owned; the scene drawn is the camera's (nothing is drawn without camera).
    TGLCamera* Camera = nullptr;

    // The part of the width and height the 3D scene is drawn at (0.25 to 1): below 1 the
    // scene is drawn smaller and stretched over the whole view before WrapUpRendering, so
    // the overlays keep the full resolution.
    float RenderScale = 1;

    std::function<void(TOrvaneBuffer&)> BeforeRender;
    // After the scene, with the 3D matrices still set: the 2D overlays draw here.
    std::function<void(TOrvaneBuffer&, TRenderContextInfo&)> WrapUpRendering;
    std::function<void(TOrvaneBuffer&)> PostRender;
    std::function<void(TOrvaneBuffer&)> AfterRender;

    // Draws one frame into the current framebuffer of width x height pixels.
    void Render(int width, int height);
    // The part of the next Render(width, height) that needs no GL (see
    // TSceneRenderer::PrepareScene), done while the driver still finishes the last frame.
    void Prepare(int width, int height);
    // Hands the commands of the frame drawn to the driver without waiting for them.
    void Flush();

    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    // The size in pixels the scene itself was drawn at in the last frame.
    int SceneWidth() const { return FSceneWidth; }
    int SceneHeight() const { return FSceneHeight; }
    // A world point to buffer coordinates (x to the right, y upwards from the bottom, z the
    // depth 0..1), through the camera and the size of the last frame.
    TVector WorldToScreen(const TVector& point) const;

    // Frames since the last reset, and their rate.
    int FrameCount() const { return FFrames; }
    double FramesPerSecond() const;
    // "%.*f FPS" with one decimal by default ("60.0 FPS").
    std::string FramesPerSecondText(int decimals = 1) const;
    void ResetPerformanceMonitor();

    TSceneRenderer& Renderer();
    // Samples asked for by AntiAliasing (0 for aaDefault and aaNone).
    int Samples() const { return AntiAliasing == aa2x ? 2 : AntiAliasing == aa4x ? 4 : 0; }

private:
    // The smaller picture of a scaled frame: a texture with a depth buffer.
    struct TScaledTarget {
        unsigned Framebuffer = 0, Colour = 0, Depth = 0; // GL names
        int Width = 0, Height = 0;
        bool Failed = false; // the driver refused it: frames are drawn at full size
    };
    // RenderScale within its bounds, and a side of the view drawn at it.
    float Scale() const;
    int ScaledSide(int side) const;
    bool BindScaledTarget(int width, int height);
    void FreeScaledTarget();
    void StretchScaledTarget(int width, int height);

    std::unique_ptr<TSceneRenderer> FRenderer;
    TScaledTarget FScaled;
    int FWidth = 0, FHeight = 0;
    int FSceneWidth = 0, FSceneHeight = 0;
    int FFrames = 0;
    std::chrono::steady_clock::time_point FResetTime;
};

// A view of a scene through a camera, of a given size (the window's drawable, usually).
class TOrvaneViewer {
public:
    TOrvaneBuffer Buffer;
    TGLCamera* Camera() const { return Buffer.Camera; }
    void SetCamera(TGLCamera* camera) { Buffer.Camera = camera; }
    int Width = 0, Height = 0;
    // Renders a frame into the current framebuffer.
    void Render() { Buffer.Render(Width, Height); }
    // What the next Render can do without GL, ahead of it.
    void Prepare() { Buffer.Prepare(Width, Height); }
};
