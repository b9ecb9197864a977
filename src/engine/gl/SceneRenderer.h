#pragma once
// Draws a scene graph with OpenGL: objects in list order (children of a farthest-first
// parent sorted by distance every frame), invisible subtrees skipped, proxies drawing
// their masters at their own place, meshes from vertex buffers. Other folders add drawers
// for their own kinds with RegisterDrawer. Needs a current GL context.

#include "engine/gl/GLMaterial.h"
#include "engine/scene/Camera.h"
#include "engine/scene/SceneObject.h"

#include <functional>
#include <typeindex>
#include <unordered_map>

class TSceneRenderer;

// What a drawer gets: the object's model-to-world matrix (a proxy's frame when drawn
// through a proxy), the colour that replaces its materials' colours, if any, and the proxy
// it is drawn through (nullptr: the object itself), whose render cache the drawer may use
// for what it keeps per instance.
struct TDrawContext {
    TSceneRenderer* Renderer;
    TMatrix World;
    const TVector* ColourOverride = nullptr;
    TGLBaseSceneObject* Instance = nullptr;
};

// The fog a frame will be drawn with, for work prepared before its GL state is set.
struct TFrameFog {
    bool Enabled = false;
    float Start = 0, End = 0; // linear, by depth
};

class TSceneRenderer {
public:
    using TDrawer = std::function<void(TGLBaseSceneObject& object, const TDrawContext& context)>;
    using TPreparer = std::function<void(TGLBaseSceneObject& object, const TFrameFog& fog)>;

    TSceneRenderer();
    ~TSceneRenderer();

    // Draws object (exactly this class, not derived ones) with drawer.
    void RegisterDrawer(std::type_index type, TDrawer drawer);

    // Draws the subtree of root as seen by camera in a view of width x height pixels.
    // Projection and the camera's view are set here; lights are placed first. A scaled frame
    // gives the size of the whole view too: the projection is the whole view's.
    void RenderScene(TGLBaseSceneObject& root, const TGLCamera& camera, int width, int height,
                     int viewWidth = 0, int viewHeight = 0);

    // Work of the next frame that needs no GL, done ahead of RenderScene with the same
    // arguments (while the driver still finishes the last frame): each visible object with a
    // preparer for its class gets it, with this frame's view set as RenderScene sets it. What
    // it prepares is the drawers' to use, or to do again if anything changed. Calls no GL.
    void RegisterPreparer(std::type_index type, TPreparer preparer);
    void PrepareScene(TGLBaseSceneObject& root, const TGLCamera& camera, int width, int height, int viewWidth,
                      int viewHeight, const TFrameFog& fog);
    // The frame's projection, as loaded.
    const TMatrix& ProjectionMatrix() const { return FProjection; }

    // Loads world x view as the modelview matrix.
    void LoadWorldMatrix(const TMatrix& world);
    // Applies the object's material (its library material when set) for drawing.
    void ApplyObjectMaterial(const TGLCustomSceneObject& object, const TVector* colour, float alpha = 1);
    void ReleaseMaterial() { FMaterials.Release(); }

    TGLMaterialState& Materials() { return FMaterials; }
    const TMatrix& ViewMatrix() const { return FView; }
    int ViewWidth() const { return FWidth; }
    int ViewHeight() const { return FHeight; }
    // The frame's view volume, eye and pixels on screen of one unit (at distance one under
    // a perspective).
    const TViewFrustum& Frustum() const { return FFrustum; }
    const TVector& Eye() const { return FEye; }
    float PixelsPerUnit() const { return FPixelsPerUnit; }
    bool Perspective() const { return FPerspective; }
    // Every model at its full level of detail, however small on screen (reference pictures).
    bool FullDetail = false;
    // Triangles drawn in the last frame.
    long long TriangleCount() const { return FTriangles; }
    void AddTriangles(long long n) { FTriangles += n; }

private:
    void SetView(const TGLCamera& camera, int width, int height, int viewWidth, int viewHeight);
    void PrepareObject(TGLBaseSceneObject& object, const TFrameFog& fog);
    void SetupLights(TGLBaseSceneObject& root);
    void RenderObject(TGLBaseSceneObject& object, const TMatrix& world, const TVector* colour, int depth);
    void RenderChildren(TGLBaseSceneObject& object, const TMatrix& world, const TVector* colour, int depth);

    std::unordered_map<std::type_index, TDrawer> FDrawers;
    std::unordered_map<std::type_index, TPreparer> FPreparers;
    TGLMaterialState FMaterials;
    TMatrix FView, FProjection;
    TVector FEye;
    TViewFrustum FFrustum;
    float FPixelsPerUnit = 1;
    bool FPerspective = true;
    int FWidth = 0, FHeight = 0;
    long long FTriangles = 0;
    std::vector<std::pair<float, TGLBaseSceneObject*>> FSortScratch;
};
