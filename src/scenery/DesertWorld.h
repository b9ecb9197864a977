#pragma once
// The game's world around the reference scene: the desert terrain from
// "Terrains/desert.htf" with its materials, the sky box, the game's fog and depth of view,
// and a 2D overlay with a text line and canvas shapes, all with the main form's settings.
// Used by "--screenshot" and "--scene-demo", the render tests and the terrain benchmark.

#include "engine/canvas/BitmapFont.h"
#include "engine/gl/OrvaneBuffer.h"
#include "engine/scene/MaterialLibrary.h"
#include "engine/terrain/HeightTileFileHDS.h"

#include <string>

class TGLLightSource;
class TGLSkyBox;
class TGLTerrainRenderer;

class TDesertWorld {
public:
    // Adds the terrain first and the sky box under root; pictures, terrain and fonts come
    // from dataDir's "Textures", "Skymap", "Terrains" and "Fonts" (read when first drawn).
    TDesertWorld(TGLBaseSceneObject& root, const std::string& dataDir);
    ~TDesertWorld();

    // Whether dataDir holds the desert terrain.
    static bool Available(const std::string& dataDir);
    // The folder of the running program (where the build assembles the game's data).
    static std::string ProgramFolder();

    TGLHeightTileFileHDS HTF;
    TGLMaterialLibrary Materials; // "Terrain", "Detail", "Detail2"
    TGLMaterialLibrary SkyMaterials;
    TGLWindowsBitmapFont Font; // "Arial", size 20, bold
    TGLSkyBox* SkyBox = nullptr;
    TGLTerrainRenderer* Terrain = nullptr;
    // The overlay's text line (drawn white at the top left) and whether the overlay is drawn.
    std::string Caption = "Dravex";
    bool Overlay = true;

    // The "TerrainQuality" option: 0 low, 2 high, anything else normal. The reference picture of
    // a quality draws every patch within its quality distance in full: what the shipped ground
    // is compared with.
    void ApplyQuality(int quality, bool reference = false);
    // Lowers the terrain so that the ground near the origin is at height 0 or below and hides the
    // object named "Ground" below root (the reference scene's flat ground).
    void StandOnGround(TGLBaseSceneObject& root);
    // Ground height (world units) under a point.
    float GroundHeight(float x, float y) const;
    // Gives the buffer the game's fog and background and its renderer the terrain and sky
    // drawers, installs the GL canvas and font drawer, and draws the overlay in WrapUpRendering.
    void Install(TOrvaneBuffer& buffer);
    // The overlay: canvas shapes over 1024 x 768 logical units and the caption.
    void DrawOverlay(TRenderContextInfo& info);
};

// Adds the game's sun under parent: a parallel light from high in the north-west, with the
// desert's ambient and specular light. Owned by parent.
TGLLightSource* AddDesertSun(TGLBaseSceneObject& parent);
