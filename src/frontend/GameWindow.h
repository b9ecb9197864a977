#pragma once
// The game's window and flow: start-up (data search, options, display mode, the desert, the
// world wired to the scene), the frame step that advances the world in exact 10 ms steps, the
// missions, the statistics line in the title, the fading cover, and Escape to quit until the
// menus exist. Errors of a running mission are shown and the demonstration mission resumes.

#include "core/CommandLine.h"
#include "world/DVViewerCam.h"

#include <functional>
#include <string>
#include <vector>

class TOrvaneBuffer;
class TGLSoundLibrary;

// The world's fixed step out of frame times: whole 10 ms steps, the remainder carried over.
class TFrameAccumulator {
public:
    static constexpr double StepTime = 0.01;
    // Adds the frame's time and calls step once per whole 10 ms; returns how many ran. Once
    // stopped says so (the match is over) no more steps run and the frame's time is dropped.
    int Advance(double deltaTime, const std::function<void()>& step,
                const std::function<bool()>& stopped = {});
    double Accumulated = 0; // seconds not yet given to the world
};

// The cover's opacity, lowered by 0.01 per frame in single precision; false once hidden.
struct TCoverFade {
    float Alpha = 1;
    bool Visible = true;
    void Frame();
};

// The statistics line: "x, y, z / " of the player when there is one, then the frame rate
// with the 3D scene's render scale ("at 75 %", "auto" when the scale follows the frame rate),
// triangles, particles and the sorting time.
std::string StatisticsLine(const TVector* playerPosition, const std::string& fpsText, int triangles,
                           int particles, double sortMilliseconds, int scalePercent = 100,
                           bool automaticScale = false);

// The camera's view of the viewer's buffer: its size and render events.
class TOrvaneCamBuffer : public TDVCamBuffer {
public:
    explicit TOrvaneCamBuffer(TOrvaneBuffer& buffer) : FBuffer(buffer) {}
    int ViewportWidth() const override;
    int ViewportHeight() const override;
    void Bind(TDVViewerCam* viewerCam, TGLCamera* camera) override;
    // Drawn in the 2D pass before the camera's overlay (the fading start-up cover: the
    // countdown, scores and HUD stay readable over it) and after it (error texts).
    std::function<void(int width, int height)> BeforeOverlay;
    std::function<void(int width, int height)> AfterOverlay;

private:
    TOrvaneBuffer& FBuffer;
};

// Adds every file of the folder (not sub-folders, not hidden files) to the library as a
// sample named by the file name without its extension, in name order. A file that cannot be
// read or is no sound is left out; its error, naming the file, is added to errors. A missing
// or empty folder adds nothing.
void RegisterSoundsFolder(TGLSoundLibrary& library, const std::string& folder,
                          std::vector<std::string>& errors);

// "dravex" in play mode with its command line (files named there are relative to the working
// folder). Returns the exit status.
int RunGame(TCommandLine line, const std::string& programFolder);
