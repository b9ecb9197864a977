#pragma once
// GLSL programs that draw what the fixed-function texture stages currently set would draw,
// for geometry with many small triangles (the terrain). Under a software rasterizer the
// fixed-function path hands every triangle a colour, a four-component coordinate per texture
// unit and a fog coordinate to set up, interpolate and divide per pixel; a program made for
// the stages at hand passes one coordinate pair per source and reads the rest from uniforms,
// with the same textures, filters, combiners and linear fog.
//
// What it covers: units with their own 2D texture (RGB, RGBA, luminance, luminance-alpha or
// intensity) whose coordinates come from the vertex's texture coordinate set 0 or from
// object-linear generation, through an affine texture matrix; modes modulate, replace, or
// combine with replace or modulate of texture, previous, primary colour or another unit's
// texture (colour or alpha operands); lighting off, no user clip planes, no fog or linear fog
// by depth. Anything else is left to the fixed-function path.

#include <cstdint>
#include <string>
#include <vector>

class TTextureStagePrograms {
public:
    TTextureStagePrograms() = default;
    // Frees the programs (the context must still be current, or already gone with them).
    ~TTextureStagePrograms();
    TTextureStagePrograms(const TTextureStagePrograms&) = delete;
    TTextureStagePrograms& operator=(const TTextureStagePrograms&) = delete;

    // Reads the stages of the first `units` texture units, the fog and the current colour,
    // and makes the matching program current. Every unit that takes the vertex's coordinates
    // must read them from set 0. False (nothing changed) when the state is outside what the
    // programs cover, when the driver has no GLSL or a program fails to build: draw with the
    // fixed-function path then.
    bool Use(int units);
    // Back to the fixed-function path after a successful Use.
    void Release();
    // Forgets the programs (for example after a context change).
    void Clear();

    // Turned off, Use always declines (to compare against the fixed-function picture).
    bool Enabled = true;

    // One unit's stage as read from GL; a key of the program cache.
    struct TStage {
        uint8_t Enabled = 0;   // a texture bound and GL_TEXTURE_2D on
        uint8_t Generated = 0; // coordinates by object-linear generation
        uint8_t TexAlpha = 0;  // the texture's format has an alpha channel
        uint8_t Combine = 0;   // 0 modulate, 1 replace, 2 combine
        // Combine only: per channel (0 colour, 1 alpha) the function (0 replace, 1 modulate)
        // and two sources (-1 none, -2 previous, -3 primary colour, n: unit n's texture) with
        // their operand (0 colour, 1 alpha).
        uint8_t Function[2] = {0, 0};
        int8_t Source[2][2] = {{-1, -1}, {-1, -1}};
        uint8_t Operand[2][2] = {{0, 0}, {0, 0}};
        bool operator==(const TStage&) const = default;
    };
    struct TKey {
        TStage Stages[4];
        uint8_t Units = 0;
        uint8_t Fog = 0;
        bool operator==(const TKey&) const = default;
    };

    // The shaders' sources for a key (what Use compiles; tests read them).
    static void Sources(const TKey& key, std::string& vertex, std::string& fragment);

private:
    struct TProgram {
        TKey Key;
        unsigned Name = 0; // 0: failed to build
        int PrimaryColour = -1;
    };
    bool ReadKey(int units, TKey& key) const;
    TProgram& Build(const TKey& key);

    std::vector<TProgram> FPrograms;
    bool FChecked = false, FAvailable = false;
};
