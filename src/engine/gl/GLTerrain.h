#pragma once
// Draws TGLTerrainRenderer objects: each frame the tiles and triangles the renderer picks
// for the view, every tile's vertices in a vertex buffer kept while the tile is, the
// material "Terrain" (or the object's own) over all of them, then the pool cleaned.

#include <functional>
#include <string>

class TSceneRenderer;

// Adds the terrain drawer to a scene renderer. A terrain whose heights cannot be read
// draws nothing; onError (default: "error: MESSAGE" on stderr) hears each new message once.
void RegisterGLTerrainDrawer(TSceneRenderer& renderer,
                             std::function<void(const std::string& message)> onError = nullptr);
