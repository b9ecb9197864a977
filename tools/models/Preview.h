#pragma once
// A small software rasteriser for looking at models without the game's renderer:
// depth-buffered, back faces culled (so a face wound the wrong way shows as a hole),
// Gouraud-shaded with the model's own normals (so smoothing groups show), coloured by
// the model's materials.

#include "engine/base/Image.h"
#include "engine/scene/File3DS.h"

#include <string>

// Draws the model into a size x size picture seen along `view` (from the viewer towards
// the model) with `up` upwards; orthographic and fitted to the bounding radius, or in
// perspective when perspective is true.
TImage RenderPreview(const T3DSModel& model, TVector view, TVector up, int size, bool perspective);

// One row per model: side, top, front and three-quarter views, side by side.
TImage ContactSheet(const std::vector<const T3DSModel*>& models, int size);
