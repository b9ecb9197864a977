/*
 * Renders a TOrvaneBuffer's frame into renderbuffers and copies the result to memory. Render
 * starts with Allocate, which keeps the existing framebuffers while size and sample count match
 * and remakes them otherwise; Snapshot then fetches the finished colour through
 * ReadFramebufferImage. With samples, the frame is drawn multisampled and resolved into a plain
 * framebuffer, because glReadPixels cannot read multisampled pixels. FSamples ties the steps
 * together: -1 means nothing is allocated, 0 one framebuffer for both jobs, more a pair.
 */
#include "engine/gl/MemoryViewer.h"

#include "engine/base/Errors.h"
#include "engine/gl/GLOffscreen.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstring>
#include <string>

TGLMemoryViewer::TGLMemoryViewer() {
    // Without this flag the buffer clears alpha to 1, and the empty background would come out
    // opaque whatever BackgroundColor.w says.
    Buffer.ContextOptions |= roDestinationAlpha;
}

TGLMemoryViewer::~TGLMemoryViewer() {
    Free();
}

// Takes effect at the next Render; until then Snapshot still returns the last picture at its
// allocated size.
void TGLMemoryViewer::SetSize(int width, int height) {
    FWidth = std::max(width, 1);
    FHeight = std::max(height, 1);
}

void TGLMemoryViewer::Free() {
    // Makes no GL call when nothing is allocated. Below, names left at 0 by a frame without
    // samples need no check, as the glDelete calls ignore 0.
    if (FSamples < 0) return;
    GLuint fbos[2] = {FDrawFbo, FReadFbo};
    GLuint rbs[3] = {FDrawColour, FDrawDepth, FReadColour};
    glDeleteFramebuffers(2, fbos);
    glDeleteRenderbuffers(3, rbs);
    FDrawFbo = FDrawColour = FDrawDepth = FReadFbo = FReadColour = 0;
    FSamples = -1;
}

void TGLMemoryViewer::Allocate() {
    if (!HasFramebufferObjects())
        throw EDravexError("Offscreen rendering needs framebuffer objects, which this OpenGL driver lacks");
    GLint maxSize = 0, maxSamples = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxSize);
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    if (FWidth > maxSize || FHeight > maxSize)
        throw EDravexError("Offscreen picture of " + std::to_string(FWidth) + " x " +
                           std::to_string(FHeight) + " pixels is larger than the driver allows (" +
                           std::to_string(maxSize) + ")");
    int samples = std::min(Buffer.Samples(), static_cast<int>(maxSamples));
    // Compares the clamped count: asking for 4 samples where the driver has 2 gives 2 each time,
    // so the framebuffers are kept and not remade every frame.
    if (FSamples == samples && FAllocWidth == FWidth && FAllocHeight == FHeight) return;
    Free();
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    GLenum depthFormat = Buffer.DepthPrecision == dp16bits ? GL_DEPTH_COMPONENT16 : GL_DEPTH_COMPONENT24;

    glGenFramebuffers(1, &FReadFbo);
    glGenRenderbuffers(1, &FReadColour);
    glBindRenderbuffer(GL_RENDERBUFFER, FReadColour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, FWidth, FHeight);
    glBindFramebuffer(GL_FRAMEBUFFER, FReadFbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, FReadColour);
    if (samples > 0) {
        glGenFramebuffers(1, &FDrawFbo);
        glGenRenderbuffers(1, &FDrawColour);
        glBindRenderbuffer(GL_RENDERBUFFER, FDrawColour);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, FWidth, FHeight);
        glBindFramebuffer(GL_FRAMEBUFFER, FDrawFbo);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, FDrawColour);
    }
    // The depth buffer joins whichever framebuffer was bound last, the multisampled one if made,
    // and must have the same sample count as its colour.
    glGenRenderbuffers(1, &FDrawDepth);
    glBindRenderbuffer(GL_RENDERBUFFER, FDrawDepth);
    if (samples > 0)
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, depthFormat, FWidth, FHeight);
    else
        glRenderbufferStorage(GL_RENDERBUFFER, depthFormat, FWidth, FHeight);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, FDrawDepth);
    GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, previous);
    // Recorded before the status is judged, because Free does nothing while FSamples is negative
    // and a refused framebuffer would leak.
    FSamples = samples;
    FAllocWidth = FWidth;
    FAllocHeight = FHeight;
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        Free();
        throw EDravexError("The OpenGL driver refused an offscreen framebuffer of " + std::to_string(FWidth) +
                           " x " + std::to_string(FHeight) + " pixels");
    }
}

void TGLMemoryViewer::Render() {
    Allocate();
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    glBindFramebuffer(GL_FRAMEBUFFER, FSamples > 0 ? FDrawFbo : FReadFbo);
    Buffer.Render(FWidth, FHeight);
    if (FSamples > 0) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, FDrawFbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, FReadFbo);
        glBlitFramebuffer(0, 0, FWidth, FHeight, 0, 0, FWidth, FHeight, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, previous);
}

TImage TGLMemoryViewer::Snapshot() {
    // Before the first Render there is nothing to read, so this returns without touching GL.
    if (FSamples < 0) return TImage(FWidth, FHeight, 0);
    GLint previous = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, FReadFbo);
    TImage image = ReadFramebufferImage(FAllocWidth, FAllocHeight);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, previous);
    return image;
}

TImage ReadFramebufferImage(int width, int height) {
    TImage image(std::max(width, 1), std::max(height, 1), 0);
    std::vector<uint8_t> raw(image.Pixels.size());
    // Every queued command has drawn before the pixels are read.
    glFinish();
    // The row offsets below assume rows without padding; an alignment of 8 would pad odd widths.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, image.Width, image.Height, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
    size_t row = static_cast<size_t>(image.Width) * 4;
    // GL delivers the bottom row first, so rows are swapped: with height 3, row 0 of the image
    // comes from raw row 2.
    for (int y = 0; y < image.Height; ++y)
        std::memcpy(image.Pixel(0, y), &raw[static_cast<size_t>(image.Height - 1 - y) * row], row);
    return image;
}
