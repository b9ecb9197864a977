#pragma once
// Draws particle renderers (TGLParticleFXRenderer): the frame's sorted triangles of every
// attached manager in one draw call, textured from one atlas of the managers' sprite
// pictures, with premultiplied blending so that transparent and additive particles mix in
// depth order. Needs a current GL context.

class TSceneRenderer;

// Teaches renderer to draw TGLParticleFXRenderer objects.
void RegisterParticleDrawers(TSceneRenderer& renderer);
