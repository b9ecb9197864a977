#pragma once
// Offscreen rendering: a camera's view drawn into a framebuffer object of a given size and
// read back as a picture with alpha (model top views, screenshots of any size). Needs a
// current GL context (any window's); the window's own framebuffer is left as it was.

#include "engine/base/Image.h"
#include "engine/gl/OrvaneBuffer.h"

class TGLMemoryViewer {
public:
    TGLMemoryViewer();
    // Frees the framebuffer; the context must still be current (or already gone).
    ~TGLMemoryViewer();
    TGLMemoryViewer(const TGLMemoryViewer&) = delete;
    TGLMemoryViewer& operator=(const TGLMemoryViewer&) = delete;

    // Settings and events; AntiAliasing gives the samples (clamped to what the driver has).
    TOrvaneBuffer Buffer;
    void SetCamera(TGLCamera* camera) { Buffer.Camera = camera; }
    // Size in pixels, at least 1 x 1, at most the driver's largest renderbuffer.
    void SetSize(int width, int height);
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }

    // Draws one frame offscreen. Raises EDravexError when the driver has no framebuffer
    // objects or refuses this size.
    void Render();
    // The last frame's pixels, RGBA, top row first.
    TImage Snapshot();
    // Render and Snapshot.
    TImage RenderToImage() {
        Render();
        return Snapshot();
    }

private:
    void Allocate();
    void Free();

    int FWidth = 256, FHeight = 256;
    int FSamples = -1; // allocated sample count; -1: nothing allocated
    int FAllocWidth = 0, FAllocHeight = 0;
    unsigned FDrawFbo = 0, FDrawColour = 0, FDrawDepth = 0; // multisampled when FSamples > 0
    unsigned FReadFbo = 0, FReadColour = 0;                 // resolved copy
};

// The pixels of the current read framebuffer (x, y from the bottom-left, width x height),
// RGBA, top row first; waits for every queued command to finish drawing first.
TImage ReadFramebufferImage(int width, int height);
