#pragma once
// Draws TGLSkyBox objects: the pictured faces of a box centred on the eye, turned with the
// object, as large as the depth range allows, without fog, at the far end of the depth range
// and without depth writes: it fills only what opaque objects drawn before it leave
// uncovered, and everything drawn after it stands in front of it.

class TSceneRenderer;

// Adds the sky box drawer to a scene renderer.
void RegisterGLSkyBoxDrawer(TSceneRenderer& renderer);
