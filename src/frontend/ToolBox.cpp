#include "frontend/ToolBox.h"

#include "engine/base/Errors.h"
#include "engine/gl/SceneRenderer.h"
#include "engine/scene/Camera.h"
#include "engine/scene/FreeForm.h"

#include <algorithm>

TDMToolBox::TDMToolBox() {
    TGLBaseSceneObject& root = FScene.Objects();
    // The model stays in its own frame (nose +z, top +y, left wing +x), drawn flat white on
    // both sides of every face: only its outline matters, so no light and no model materials.
    FreeForm = root.AddNewChild<TGLFreeForm>();
    FreeForm->UseMeshMaterials = false;
    FreeForm->Material.FrontProperties.Diffuse = {1, 1, 1, 1};
    FreeForm->Material.MaterialOptions |= moNoLighting;
    FreeForm->Material.FaceCulling = false;

    GLCamera = root.AddNewChild<TGLCamera>();
    GLCamera->CameraStyle = csOrthogonal;
    GLCamera->FocalLength = 50;
    GLCamera->DepthOfView = 100;
    // Looking down the world's vertical (y) with the nose (+z) at the top of the picture:
    // the left wing (+x) then shows on the left.
    GLCamera->Direction.SetVector(0, -1, 0);
    GLCamera->Up.SetVector(0, 0, 1);

    MemoryViewer.SetCamera(GLCamera);
    MemoryViewer.Buffer.BackgroundColor = {1, 1, 1, 1};
    MemoryViewer.Buffer.ContextOptions |= roDestinationAlpha;
    MemoryViewer.Buffer.Lighting = false;
    MemoryViewer.Buffer.AntiAliasing = aa4x;
    MemoryViewer.Buffer.ColorDepth = 24;
    // A top view is a picture of the model itself, however small: never a coarser level.
    MemoryViewer.Buffer.Renderer().FullDetail = true;
}

TDMToolBox::~TDMToolBox() = default;

TImage TDMToolBox::RenderTopView(const std::string& modelFile, int size, float& inverseRadius) {
    // The free form keeps its previous model when the file cannot be read.
    FreeForm->LoadFromFile(modelFile);
    const float r = FreeForm->BoundingRadius();
    if (!(r > 0))
        throw EFileError("Model file \"" + modelFile +
                         "\" has no extent to draw (no faces or all at one point)");
    inverseRadius = 1 / r;

    GLCamera->Position.SetPoint(0, 2 * r, 0);
    GLCamera->DepthOfView = 4 * r;
    GLCamera->SceneScale = inverseRadius;
    MemoryViewer.Buffer.BackgroundColor.w = 0;
    MemoryViewer.SetSize(size, size);
    return MemoryViewer.RenderToImage();
}
