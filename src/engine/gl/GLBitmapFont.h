#pragma once
// Draws bitmap fonts with OpenGL: each font's glyph picture becomes an alpha texture on
// first use, and a text is a row of textured quads in buffer pixels over the current frame.

class TGLMaterialState;

// Makes TGLWindowsBitmapFont::TextOut draw with OpenGL. Call once with a current context;
// the drawing saves and restores the GL state it changes.
void InstallGLBitmapFontDrawer();
