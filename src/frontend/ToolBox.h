#pragma once
// The game's offscreen tool box: a small scene of its own (one model, an orthogonal camera)
// drawn by a memory viewer into pictures of models seen from above, which the cockpit
// display shows. Create it once a GL context is current (after the game window), destroy it
// before that context goes.

#include "engine/base/Image.h"
#include "engine/gl/MemoryViewer.h"
#include "engine/scene/Orvane.h"

#include <string>

class TGLCamera;
class TGLFreeForm;

class TDMToolBox {
public:
    TDMToolBox();
    ~TDMToolBox();
    TDMToolBox(const TDMToolBox&) = delete;
    TDMToolBox& operator=(const TDMToolBox&) = delete;

    // The model file (read through the file service, as the world reads models) seen from
    // straight above, nose up and its left wing on the left, in a size x size RGBA picture:
    // white, with the alpha marking the model's outline (0 where the model is not). The
    // picture spans the model's bounding radius r (half its box diagonal, model units) from
    // its origin to each side; inverseRadius receives 1 / r. Raises EFileError naming the
    // file when the model cannot be read or has no extent, and EDravexError when the driver
    // cannot draw offscreen.
    TImage RenderTopView(const std::string& modelFile, int size, float& inverseRadius);

    // The scene's parts, owned by the tool box's scene.
    TGLFreeForm* FreeForm = nullptr;
    TGLCamera* GLCamera = nullptr;
    TGLMemoryViewer MemoryViewer;

private:
    TOrvane FScene;
};
