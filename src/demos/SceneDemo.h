#pragma once
// The reference scene: a few jet models (a shared master drawn by proxies, one of them a
// colour proxy), a sphere, a node path, coloured points, a textured ground under fog, a sun
// and a camera that orbits. It backs "dravex --scene-demo", "--screenshot" until the game
// draws its own, the render tests and the frame-rate benchmark.

#include "core/CommandLine.h"
#include "engine/gl/OrvaneBuffer.h"
#include "engine/scene/Orvane.h"

#include <memory>
#include <string>
#include <vector>

class TGLCamera;
class TGLFreeForm;
class TGLProxyObject;
class TGLColorProxy;
class TGLSphere;

class TReferenceScene {
public:
    // Builds the scene; needs no GL context.
    TReferenceScene();
    ~TReferenceScene();

    TOrvane Scene;
    TGLMaterialLibrary Materials;
    TGLCamera* Camera = nullptr;
    TGLFreeForm* JetMaster = nullptr;    // under an invisible parent
    TGLProxyObject* RedJet = nullptr;    // plain proxy, the master's red
    TGLColorProxy* BlueJet = nullptr;    // colour proxy, blue
    TGLProxyObject* TurnedJet = nullptr; // proxy under a rotated parent
    TGLSphere* Sphere = nullptr;

    // Background and fog of the view (the game's sky colours).
    static constexpr TVector SkyColour{210 / 255.0f, 220 / 255.0f, 230 / 255.0f, 1};
    static constexpr TVector FogColour{0.824f, 0.863f, 0.902f, 1};
    static constexpr TVector JetColour{0.85f, 0.12f, 0.1f, 1};
    static constexpr TVector ProxyColour{0.1f, 0.25f, 0.9f, 1};
    static constexpr float FogStart = 150, FogEnd = 1200;

    // Puts the camera on its orbit, degrees counter-clockwise seen from above.
    void SetOrbitAngle(float degrees);
    // Gives a buffer the view's settings (background, fog, depth, camera).
    void SetupBuffer(TOrvaneBuffer& buffer);
};

// The command-line entry: --scene-demo shows the scene in a window until it is closed or
// Escape is pressed; --screenshot FILE [--frames N] renders N frames (default 1), saves
// the last as PNG and prints "N frames in S s (F fps)". --windowed and --size WxH choose
// the window. Returns the process exit status (2 with "error: ..." on stderr on failure).
int RunSceneDemo(const TCommandLine& line);
