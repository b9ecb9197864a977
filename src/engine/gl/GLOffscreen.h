#pragma once
// Pieces shared by the passes that draw into a picture of their own and then lay it over the
// view (the scaled scene, the particles' reduced fill).

// Whether the context has framebuffer objects (GL 3.0 or GL_ARB_framebuffer_object).
bool HasFramebufferObjects();
// A new RGBA8 texture of width x height for a framebuffer to draw into: filtered linearly,
// clamped at its edges, left unbound.
unsigned CreateTargetTexture(int width, int height);
// One quad over the whole viewport, texture coordinates 0 to 1, drawn with identity matrices
// (the caller's are kept); the bound texture, its mode and the tests are the caller's.
void DrawViewportQuad();
