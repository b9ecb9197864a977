#pragma once
// The GL side of materials: textures uploaded from their pictures on first use, and the
// apply/release pair around drawing with a material (colours, lighting, blending, fog,
// textures with their modes, filters, wrap, scale and coordinate generation, a second
// texture and texture combiners on further texture units). Needs a current GL context.

#include "engine/gl/TextureStagePrograms.h"
#include "engine/scene/MaterialLibrary.h"

#include <functional>
#include <string>
#include <unordered_map>

class TGLMaterialState {
public:
    TGLMaterialState();
    // Frees the textures (the context must still be current, or already gone with them).
    ~TGLMaterialState();
    TGLMaterialState(const TGLMaterialState&) = delete;
    TGLMaterialState& operator=(const TGLMaterialState&) = delete;

    // Reports a picture that cannot be read (once per texture); the material is then drawn
    // without that texture. The default prints "error: MESSAGE" on stderr.
    std::function<void(const std::string& message)> OnTextureError;
    // Whether lighting is allowed at all (the buffer's Lighting setting).
    bool LightingEnabled = true;
    // While set (a colour proxy being drawn), replaces the emission of every material applied.
    const TVector* EmissionOverride = nullptr;
    // Whether fog is on for the frame (materials that ignore fog turn it off until Release).
    bool FogEnabled = false;

    // Applies a library material (with its second texture and shader from library, which
    // may be nullptr). colour: when set, replaces the diffuse and ambient colours (colour
    // proxies). alpha multiplies the diffuse alpha (HUD sprites fading).
    void Apply(const TGLLibMaterial& material, const TGLMaterialLibrary* library,
               const TVector* colour = nullptr, float alpha = 1);
    // Applies a plain material without texture.
    void Apply(const TGLMaterial& material, const TVector* colour = nullptr, float alpha = 1);
    // Undoes the last Apply: textures, texture coordinate generation, blending, depth
    // writes, culling, fog and lighting back to the defaults.
    void Release();

    // Texture units the applied material uses (meshes feed their coordinates to each).
    int UnitsInUse() const { return FUnitsInUse; }
    // Whether the applied material draws with transparency or additive blending.
    bool Blended() const { return FBlended; }
    // The GL texture name of a texture, uploaded if needed; 0 when it has no picture.
    unsigned TextureName(TGLTexture& texture);
    // Forgets every uploaded texture and program (for example after a context change).
    void Clear();
    // Programs standing in for the fixed-function stages an Apply set (see TTextureStagePrograms).
    TTextureStagePrograms& StagePrograms() { return FStagePrograms; }
    // Frees the GL textures of the textures that no longer exist; called once a frame.
    void ReleaseDeadTextures();

    // The largest anisotropy the driver offers (1 without the extension).
    float MaxAnisotropy() const { return FMaxAnisotropy; }
    // Whether the driver rasterizes on the CPU (Mesa's llvmpipe, softpipe or swrast).
    bool SoftwareRasterizer() const { return FSoftwareRasterizer; }
    // The threads such a rasterizer fills with: its LP_NUM_THREADS, else the processors this
    // process may run on (at most 16, llvmpipe's own limit).
    int RasterizerThreads = 1;

private:
    struct TEntry {
        unsigned Name = 0;
        uint32_t Revision = 0;
        std::string FileName;
        bool Failed = false;
    };
    void ApplyColours(const TGLMaterial& material, const TVector* colour, float alpha);
    void BindUnit(int unit, TGLTexture& texture, const TVector& scale);
    void SetupCombiners(const TGLTexCombineShader& shader, int units);

    std::unordered_map<uint64_t, TEntry> FTextures; // by TGLTexture::Serial
    TTextureStagePrograms FStagePrograms;
    int FUnitsInUse = 0;
    bool FBlended = false;
    float FMaxAnisotropy = 1;
    bool FSoftwareRasterizer = false;
};
