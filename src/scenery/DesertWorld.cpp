#include "scenery/DesertWorld.h"

#include "engine/canvas/Canvas.h"
#include "engine/gl/GLBitmapFont.h"
#include "engine/gl/GLCanvas.h"
#include "engine/gl/GLSkyBox.h"
#include "engine/gl/GLTerrain.h"
#include "engine/scene/Camera.h"
#include "engine/scene/LightSource.h"
#include "engine/scene/SkyBox.h"
#include "engine/terrain/TerrainHeight.h"
#include "engine/terrain/TerrainRenderer.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

TDesertWorld::TDesertWorld(TGLBaseSceneObject& root, const std::string& dataDir) {
    const std::string dir = dataDir.empty() ? std::string(".") : dataDir;
    HTF.SetHTFFileName(dir + "/Terrains/desert.htf");
    HTF.SetMaxPoolSize(DesertTilePoolBytes);

    TGLLibMaterial& terrain = Materials.Add("Terrain");
    terrain.Texture.SetPictureFileName(dir + "/Textures/Desert.jpg");
    terrain.Texture.MinFilter = TGLMinFilter::miLinearMipmapNearest;
    terrain.Texture.TextureFormat = TGLTextureFormat::tfRGB;
    terrain.Texture.FilteringQuality = TGLTextureFilteringQuality::tfAnisotropic;
    terrain.Texture2Name = "Detail";
    // The combiners' first line replaces the lit colour by the texture: lighting the
    // ground's vertices would be work thrown away.
    terrain.Material.MaterialOptions = moNoLighting;
    terrain.ShaderName = "GLTexCombineShader";
    TGLLibMaterial& detail = Materials.Add("Detail");
    TGLLibMaterial& detail2 = Materials.Add("Detail2");
    for (TGLLibMaterial* d : {&detail, &detail2}) {
        d->Texture.TextureMode = TGLTextureMode::tmModulate;
        d->Texture.TextureFormat = TGLTextureFormat::tfLuminance;
        d->Texture.Compression = TGLTextureCompression::tcStandard;
        d->Texture.FilteringQuality = TGLTextureFilteringQuality::tfAnisotropic;
    }
    detail.Texture.SetPictureFileName(dir + "/Textures/Detail1.jpg");
    detail.TextureScale = {41, 41, 1, 0};
    detail2.Texture.SetPictureFileName(dir + "/Textures/Detail.jpg");
    detail2.Texture.MappingMode = TGLTextureMappingMode::tmmObjectLinear;
    detail2.Texture.MappingSCoordinates = {0.5f, 0, 0, 0};
    detail2.Texture.MappingTCoordinates = {0, 0.5f, 0, 0};
    TGLTexCombineShader& shader = Materials.AddTexCombineShader("GLTexCombineShader");
    shader.Combiners = {"Tex0:=Tex0", "Tex1:=Tex1*Tex0", "Tex2:=Tex1*Tex2"};
    shader.LibMaterial3Name = "Detail2";

    for (auto [name, file] : {std::pair{"north", "North.jpg"},
                              {"east", "East.jpg"},
                              {"south", "South.jpg"},
                              {"west", "West.jpg"},
                              {"top", "Top.jpg"}}) {
        TGLLibMaterial& m = SkyMaterials.Add(name);
        m.Material.FrontProperties.Diffuse = {1, 1, 1, 1};
        m.Material.MaterialOptions = moNoLighting;
        m.Texture.SetPictureFileName(dir + "/Skymap/" + file);
        // A face's 512 pixels span some 1.3 view widths: the sky is seen magnified, or at
        // about its size in the smallest views (640 x 480 drawn at half scale), where mipmaps
        // add nothing to plain filtering; without them a software rasterizer need not choose
        // a level at every pixel of the sky.
        m.Texture.MinFilter = TGLMinFilter::miLinear;
        m.Texture.TextureMode = TGLTextureMode::tmReplace;
        m.Texture.TextureWrap = TGLTextureWrap::twNone;
        m.Texture.TextureFormat = TGLTextureFormat::tfRGB;
        m.Texture.Compression = TGLTextureCompression::tcNone;
    }

    Terrain = root.AddNewChild<TGLTerrainRenderer>();
    auto sky = std::make_unique<TGLSkyBox>();
    SkyBox = sky.get();
    SkyBox->Name = "SkyBox";
    SkyBox->MaterialLibrary = &SkyMaterials;
    SkyBox->MatNameTop = "top";
    SkyBox->MatNameLeft = "west";
    SkyBox->MatNameRight = "east";
    SkyBox->MatNameFront = "north";
    SkyBox->MatNameBack = "south";
    SkyBox->Style = sbsTopHalfClamped;
    SkyBox->CloudsPlaneOffset = 0.2f;
    SkyBox->CloudsPlaneSize = 32;
    SkyBox->Direction.SetVector(0, -1, 0);
    SkyBox->Up.SetVector(0, 0, 1);
    SkyBox->SetTurnAngle(-90);
    root.AddChild(std::move(sky));
    Terrain->Name = "TerrainRenderer";
    Terrain->MaterialLibrary = &Materials;
    Terrain->LibMaterialName = "Terrain";
    Terrain->SetHeightDataSource(&HTF);
    Terrain->Position.SetPoint(DesertPosition.x, DesertPosition.y, DesertPosition.z);
    Terrain->Scale.SetVector(DesertScale.x, DesertScale.y, DesertScale.z);
    Terrain->SetTileSize(DesertTileSize);
    Terrain->TilesPerTexture = 16;
    Terrain->QualityDistance = 5000;
    Terrain->QualityStyle = hrsTesselated;
    Terrain->MaxCLODTriangles = 199999;
    Terrain->CLODPrecision = 5;
    // The ground, then the sky, then whatever root held: the children are drawn in order.
    // The sky only fills what the ground leaves uncovered (it is depth tested at the far
    // end), and transparent effects drawn before either would be painted over.
    for (int n = root.Count() - 2; n > 0; --n) root.AddChild(root.ExtractChild(root.Children(0)));

    Font.SetFontFolder(dir + "/Fonts");
    Font.SetFontName("Arial");
    Font.SetSize(20);
    Font.SetBold(true);
}

TDesertWorld::~TDesertWorld() {
    // The terrain lets go of its tiles before the source dies.
    if (Terrain) Terrain->SetHeightDataSource(nullptr);
}

bool TDesertWorld::Available(const std::string& dataDir) {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::path(dataDir) / "Terrains" / "desert.htf", ec);
}

std::string TDesertWorld::ProgramFolder() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(".") : exe.parent_path().string();
}

void TDesertWorld::ApplyQuality(int quality, bool reference) {
    struct Level {
        float Distance;
        int Precision, Triangles;
    };
    Level level = quality == 0   ? Level{2500, 10, 80000}
                  : quality == 2 ? Level{25000, 4, 500000}
                                 : Level{7000, 5, 150000};
    Terrain->QualityDistance = level.Distance;
    Terrain->CLODPrecision = level.Precision;
    Terrain->MaxCLODTriangles = level.Triangles;
    // The reference: within the quality distance every patch in full, whatever a coarser
    // level would look like.
    Terrain->QualityStyle = reference ? hrsFullGeometry : hrsTesselated;
}

void TDesertWorld::StandOnGround(TGLBaseSceneObject& root) {
    // The highest ground within 200 units of the origin goes to height 0, so that nothing of
    // the scene above it sinks into a dune.
    Terrain->Position.SetZ(0);
    float top = GroundHeight(0, 0);
    for (float y = -200; y <= 200; y += 25)
        for (float x = -200; x <= 200; x += 25) top = std::max(top, GroundHeight(x, y));
    Terrain->Position.SetZ(-top);
    if (TGLBaseSceneObject* ground = root.FindChild("Ground")) ground->Visible = false;
}

float TDesertWorld::GroundHeight(float x, float y) const {
    return Terrain->InterpolatedHeight({x, y, 0, 1});
}

void TDesertWorld::Install(TOrvaneBuffer& buffer) {
    buffer.BackgroundColor = {210 / 255.0f, 220 / 255.0f, 230 / 255.0f, 1};
    buffer.FogEnable = true;
    buffer.FogEnvironment.FogColor = {0.824f, 0.863f, 0.902f, 1};
    buffer.FogEnvironment.FogStart = 65000;
    buffer.FogEnvironment.FogEnd = 80000;
    if (buffer.Camera) buffer.Camera->DepthOfView = 82000;
    RegisterGLTerrainDrawer(buffer.Renderer());
    RegisterGLSkyBoxDrawer(buffer.Renderer());
    InstallGLCanvas(&buffer.Renderer().Materials());
    InstallGLBitmapFontDrawer();
    buffer.WrapUpRendering = [this](TOrvaneBuffer&, TRenderContextInfo& info) {
        if (Overlay) DrawOverlay(info);
    };
}

void TDesertWorld::DrawOverlay(TRenderContextInfo& info) {
    {
        std::unique_ptr<TGLCanvas> canvas = CreateCanvas(info.ViewPortWidth, info.ViewPortHeight, 1024, 768);
        // A dark band behind the caption.
        canvas->SetPenColor(0x000000);
        canvas->SetPenAlpha(0.5f);
        canvas->FillRect(10, 10, 400, 50);
        // Sight: corner brackets and a diamond in green, a red circle, white points.
        canvas->SetPenAlpha(1);
        canvas->SetPenColor(0x00FF00);
        canvas->SetPenWidth(2);
        const int a = 40, h = a / 2;
        canvas->MoveTo(512, 384);
        canvas->MoveToRel(-a, h);
        canvas->LineToRel(0, h);
        canvas->LineToRel(h, 0);
        canvas->MoveToRel(a, 0);
        canvas->LineToRel(h, 0);
        canvas->LineToRel(0, -h);
        canvas->MoveToRel(0, -a);
        canvas->LineToRel(0, -h);
        canvas->LineToRel(-h, 0);
        canvas->MoveToRel(-a, 0);
        canvas->LineToRel(-h, 0);
        canvas->LineToRel(0, h);
        canvas->MoveTo(512, 384 - 15);
        canvas->LineToRel(15, 15);
        canvas->LineToRel(-15, 15);
        canvas->LineToRel(-15, -15);
        canvas->LineToRel(15, -15);
        canvas->StopPrimitive();
        canvas->SetPenColor(0x0000FF);
        canvas->SetPenWidth(1);
        canvas->Ellipse(512, 384, 90, 90);
        canvas->SetPenColor(0xFFFFFF);
        canvas->SetPenWidth(4);
        for (int i = 0; i < 5; ++i) canvas->PlotPixel(452 + 30 * i, 520);
        canvas->StopPrimitive();
        // A yellow filled circle and a blue rectangle outline at the right.
        canvas->SetPenColor(0x00FFFF);
        canvas->FillEllipse(900, 650, 40, 40);
        canvas->SetPenColor(0xFF0000);
        canvas->SetPenWidth(3);
        canvas->Rectangle(820, 570, 980, 730);
    }
    Font.TextOut(info.ViewPortWidth, info.ViewPortHeight, 20, 18, Caption, 0xFFFFFF);
}

TGLLightSource* AddDesertSun(TGLBaseSceneObject& parent) {
    auto* sun = parent.AddNewChild<TGLLightSource>();
    sun->LightStyle = lsParallel;
    sun->Position.SetPoint(-10000, 6250, 5600);
    sun->SpotDirection = VectorMake(-10, 6.25f, 5.6f);
    sun->Ambient = {0.35f, 0.35f, 0.35f, 1};
    sun->Specular = {0.25f, 0.25f, 0.25f, 1};
    return sun;
}
