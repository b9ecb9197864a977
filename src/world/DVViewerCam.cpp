#include "world/DVViewerCam.h"

#include "core/HudDrawing.h"
#include "engine/base/Errors.h"
#include "engine/canvas/BitmapFont.h"
#include "engine/canvas/Canvas.h"
#include "engine/scene/Camera.h"
#include "engine/scene/SceneObject.h"
#include "world/DVAirplane.h"
#include "world/DVEquipment.h"
#include "world/DravexEngine.h"
#include "world/PlayerName.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <typeinfo>

const char* const DVCamModeNames[6] = {"Cockpit",     "Chase Camera",  "Target Camera",
                                       "Free Target", "Vanity Camera", "Death Camera"};

namespace {

const TVector WorldUp{0, 0, 1, 0};
// The sun's direction, the point of the scene's sun light.
const TVector SunDirection = VectorNormalize(TVector(-10000, 6250, 5600, 0));

TVector Point(const TVector& v) {
    return TVector(v.x, v.y, v.z, 1);
}
TVector Vector(const TVector& v) {
    return TVector(v.x, v.y, v.z, 0);
}
// a + t * (b - a) written as the easing "target + tension * (current - target)".
TVector Ease(const TVector& target, float tension, const TVector& current) {
    return target + (current - target) * tension;
}

} // namespace

namespace {

// A bold font of the name and size, set up on first use, outlined: the overlay's texts stand
// over the sky and the sand.
TGLWindowsBitmapFont& BoldFont(TGLWindowsBitmapFont& font, bool& set, const char* name, int size) {
    if (!set) {
        set = true;
        font.SetFontName(name);
        font.SetSize(size);
        font.SetBold(true);
        font.SetOutline(true);
    }
    return font;
}

} // namespace

TGLWindowsBitmapFont& DVLargeFont(int bufferHeight) {
    static TGLWindowsBitmapFont font;
    static bool set = false;
    BoldFont(font, set, "Arial", 20);
    // Never smaller than on a 1024 x 768 screen, where 20 points read well.
    const int size = std::max(20, static_cast<int>(std::lround(20.0 * bufferHeight / HudLayoutHeight)));
    if (font.Size() != size) font.SetSize(size);
    return font;
}

TGLWindowsBitmapFont& DVSmallFont() {
    static TGLWindowsBitmapFont font;
    static bool set = false;
    return BoldFont(font, set, "Courrier New", 8);
}

TGLWindowsBitmapFont& DVMessageFont(int bufferWidth, int bufferHeight) {
    static TGLWindowsBitmapFont font;
    static bool set = false;
    BoldFont(font, set, "Courrier New", 10);
    const double scale = std::min(bufferWidth / static_cast<double>(HudLayoutWidth),
                                  bufferHeight / static_cast<double>(HudLayoutHeight));
    // Never below the small font's 8 points, which a 640 x 480 view still shows sharply.
    const int size = std::max(8, static_cast<int>(std::lround(10 * scale)));
    if (font.Size() != size) font.SetSize(size);
    return font;
}

TDVViewerCam::TDVViewerCam(TDravexEngine* world) : World(world) {}

TDVViewerCam::~TDVViewerCam() {
    Detach();
}

void TDVViewerCam::SetBuffer(TDVCamBuffer* buffer) {
    if (FBuffer) Detach();
    FBuffer = buffer;
    if (!buffer) return;
    Assert(!FCamera, "The viewer camera is already attached");
    if (World && World->Scene().RootCube) {
        FAnchor = World->Scene().RootCube->AddNewChild<TGLDummyCube>();
    } else {
        FOwnAnchor = std::make_unique<TGLDummyCube>();
        FAnchor = FOwnAnchor.get();
    }
    FCamera = FAnchor->AddNewChild<TGLCamera>();
    FCamera->DepthOfView = 80000;
    FCamera->CameraStyle = csInfinitePerspective;
    buffer->Bind(this, FCamera);
}

void TDVViewerCam::Detach() {
    if (!FBuffer) return;
    FBuffer->Bind(nullptr, nullptr);
    FBuffer = nullptr;
    if (FOwnAnchor) {
        FOwnAnchor.reset();
    } else if (FAnchor && FAnchor->Parent()) {
        FAnchor->Parent()->ExtractChild(FAnchor).reset();
    }
    FAnchor = nullptr;
    FCamera = nullptr;
}

void TDVViewerCam::SetModeByName(const std::string& name) {
    for (int i = 0; i < 6; ++i)
        if (name == DVCamModeNames[i]) {
            Mode = i;
            return;
        }
    throw EAssertionFailed("Unknown CamMode " + name);
}

void TDVViewerCam::CycleMode() {
    switch (Mode) {
    case cmCockpit:
        Mode = cmChase;
        break;
    case cmChase: {
        // Without a target there is nothing to look at from behind: straight back to the
        // cockpit, as the target camera would fall back to it on its next step anyway.
        const TDVAirplane* airplane = FollowedAirplane();
        Mode = airplane && airplane->Target ? cmTarget : cmCockpit;
        break;
    }
    default:
        Mode = cmCockpit;
        break;
    }
}

TDVAirplane* TDVViewerCam::FollowedAirplane() const {
    if (!World) return nullptr;
    return dynamic_cast<TDVAirplane*>(World->FindMobile(Mobile));
}

void TDVViewerCam::Progress(double dt) {
    if (!FCamera) return;
    // Zoom: 7/60 of the view's height, closing 5% of the gap per step.
    const float height = FBuffer ? static_cast<float>(FBuffer->ViewportHeight()) : 0.0f;
    if (height > 0) FCamera->FocalLength += (0.1166667f * height - FCamera->FocalLength) * 0.05f;

    // Look-around from the hat; a look to the rear keeps turning the way it already turns.
    float target = 0;
    if (LookActive) {
        if (LookAngle > 180)
            target = LookAngle - 360;
        else if (LookAngle == 180 && SmoothedLookAngle < 0)
            target = -180;
        else
            target = LookAngle;
    }
    SmoothedLookAngle = target + 0.95f * (SmoothedLookAngle - target);

    TMobile* mobile = World ? World->FindMobile(Mobile) : nullptr;
    int mode = Mode;
    if (!mobile && World) {
        mobile = World->FindMobile(Mobile + "-Agonizing");
        // Over the wreck the Cockpit and Chase cameras orbit; a Target Camera finds no
        // airplane there and drops to Cockpit.
        if (mobile && (Mode == cmCockpit || Mode == cmChase)) mode = cmDeath;
    }
    if (mobile) {
        FAnchor->Position.SetVector(Point(mobile->Position));
        FAnchor->Direction.SetVector(Vector(mobile->Direction));
        FAnchor->Up.SetVector(Vector(mobile->Up));
        FCamera->Direction.SetVector(0, 0, 1);
        FCamera->Up.SetVector(0, 1, 0);
        PlaceOnMobile(mode, dt);
    } else if (Mode == cmFreeTarget) {
        FreeTargetStep(false);
    }
    KeepAboveGround();
}

void TDVViewerCam::PlaceOnMobile(int mode, double dt) {
    TMobile* mobile = World->FindMobile(Mobile);
    if (!mobile) mobile = World->FindMobile(Mobile + "-Agonizing");
    auto* airplane = dynamic_cast<TDVAirplane*>(mobile);
    switch (mode) {
    case cmCockpit:
        FCamera->SetTargetObject(nullptr);
        if (std::fabs(SmoothedLookAngle) > 1) FCamera->Turn(SmoothedLookAngle);
        FCamera->Position.SetPoint(0, 0, 0);
        break;
    case cmChase:
        FCamera->SetTargetObject(nullptr);
        FCamera->Position.SetVector(Point(ChaseOffset));
        break;
    case cmTarget: {
        if (!airplane || !airplane->Target || !airplane->Visual()) {
            Mode = cmCockpit;
            FCamera->SetTargetObject(nullptr);
            return;
        }
        const TVector p = Vector(FAnchor->AbsoluteToLocal(Point(airplane->Target->Position)));
        const TVector up = Vector(FAnchor->AbsoluteToLocal(WorldUp));
        const float length = VectorLength(p);
        const TVector away = length > 0 ? p * (1 / length) : TVector(0, 0, 1, 0);
        FCamera->Position.SetVector(Point(p + away * 40 + up * 4));
        FCamera->SetTargetObject(airplane->Visual());
        // The world's up, so that the view back along the line keeps the horizon level.
        FCamera->Up.SetVector(up);
        break;
    }
    case cmFreeTarget:
        FreeTargetStep(airplane && airplane->Visual());
        break;
    case cmVanity: {
        FCamera->SetTargetObject(nullptr);
        CurrentVanityPoint = Ease(Point(VanityOffset), Tension, Point(CurrentVanityPoint));
        const TVector position = Ease(Point(ChaseOffset), Tension, Point(FCamera->Position.AsVector()));
        FCamera->Position.SetVector(position);
        FCamera->Up.SetVector(0, 1, 0);
        const TVector direction = Vector(CurrentVanityPoint - position);
        if (VectorLength(direction) > 0) FCamera->Direction.SetVector(VectorNormalize(direction));
        break;
    }
    case cmDeath: {
        FCamera->SetTargetObject(nullptr);
        TVector position = Vector(FCamera->Position.AsVector());
        const float d = VectorLength(position);
        if (d < 1) position = TVector(10, 10, 10, 0);
        if (d < 500) position = position * 1.02f;
        // The anchor keeps the wreck's heading but stands upright: its +Y is the world's up.
        TVector heading(mobile->Direction.x, mobile->Direction.y, 0, 0);
        if (VectorLength(heading) < 1e-4f) heading = TVector(1, 0, 0, 0);
        FAnchor->Direction.SetVector(VectorNormalize(heading));
        FAnchor->Up.SetVector(WorldUp);
        // Orbit clockwise seen from above, half a radian a second.
        const float a = static_cast<float>(-dt * 0.5);
        const float c = std::cos(a), s = std::sin(a);
        position = TVector(position.x * c + position.z * s, position.y, -position.x * s + position.z * c, 0);
        FCamera->Position.SetVector(Point(position));
        FCamera->Up.SetVector(0, 1, 0);
        if (VectorLength(position) > 0) FCamera->Direction.SetVector(VectorNormalize(position * -1));
        break;
    }
    default:
        break;
    }
}

void TDVViewerCam::FreeTargetStep(bool followAirplane) {
    // The anchor stands at the world's origin with the world's axes.
    FAnchor->Position.SetPoint(0, 0, 0);
    FAnchor->Direction.SetVector(0, 0, 1);
    FAnchor->Up.SetVector(0, 1, 0);
    FCamera->Up.SetVector(WorldUp);
    FCamera->Position.SetVector(Ease(Point(FreePosition), Tension, Point(FCamera->Position.AsVector())));
    auto* airplane = followAirplane ? FollowedAirplane() : nullptr;
    if (airplane && airplane->Visual()) {
        FCamera->SetTargetObject(airplane->Visual());
        const TVector toward = Vector(airplane->Position - FCamera->AbsolutePosition());
        if (VectorLength(toward) > 0) CurrentFreeDirection = VectorNormalize(toward);
    } else {
        FCamera->SetTargetObject(nullptr);
        CurrentFreeDirection = Ease(Vector(FreeDirection), Tension, Vector(CurrentFreeDirection));
        if (VectorLength(CurrentFreeDirection) > 0)
            FCamera->Direction.SetVector(VectorNormalize(CurrentFreeDirection));
    }
}

void TDVViewerCam::KeepAboveGround() {
    TVector position = FCamera->AbsolutePosition();
    const float h = (World ? World->GroundHeight(position) : 0.0f) + 30;
    if (position.z < h) {
        position.z = h;
        FCamera->SetAbsolutePosition(Point(position));
    }
}

void TDVViewerCam::BeforeRender() {
    if (Mode != cmCockpit) return;
    if (auto* airplane = FollowedAirplane(); airplane && airplane->Visual())
        airplane->Visual()->Visible = false;
}

void TDVViewerCam::AfterRender() {
    if (auto* airplane = FollowedAirplane(); airplane && airplane->Visual())
        airplane->Visual()->Visible = true;
}

void TDVViewerCam::WrapUpRendering(int bufferWidth, int bufferHeight) {
    if (!World || World->State() != TGameState::Running) return;
    RenderOverlay(bufferWidth, bufferHeight);
    TMobile* player = World->FindMobile(PlayerName);
    if (player && typeid(*player) == typeid(TDVAirplane)) {
        const THudLayout layout = HudLayout(bufferWidth, bufferHeight);
        std::unique_ptr<TGLCanvas> canvas =
            CreateCanvas(bufferWidth, bufferHeight, layout.Width, layout.Height);
        RenderMessages(static_cast<const TDVAirplane&>(*player), *canvas);
    }
}

float TDVViewerCam::SunGlare(const TVector& direction) {
    const float k = VectorDotProduct(direction, SunDirection);
    if (k <= 0.9f) return 0;
    const float g = std::sqrt((k - 0.9f) * 9);
    return g > 0.05f ? g : 0;
}

std::string TDVViewerCam::CountdownText(double seconds) {
    const int s = static_cast<int>(seconds);
    char text[32];
    std::snprintf(text, sizeof text, "- %.2d:%.2d -", s / 60, s % 60);
    return text;
}

std::vector<TDVOverlayText>
TDVViewerCam::OverlayTexts(const std::function<float(const std::string&)>& textWidth, float hudWidth,
                           float lineHeight) const {
    std::vector<TDVOverlayText> texts;
    if (!World) return texts;
    auto centred = [&](const std::string& text, float y) {
        texts.push_back({text, hudWidth / 2 - textWidth(text) / 2, y, hudWidth, 768});
    };
    TMobile* mobile = World->FindMobile(Mobile);
    if ((Mode == cmChase || Mode == cmTarget) && mobile) {
        centred(DVCamModeNames[Mode], 695);
        auto* airplane = dynamic_cast<TDVAirplane*>(mobile);
        if (Mode == cmTarget && airplane && airplane->Target) centred(airplane->Target->Name(), 730);
    }
    if (World->Countdown != 0) centred(CountdownText(World->Countdown), 10);
    if (World->Scoreboard().TeamCount() >= 2) {
        // Two columns 200 apart on a 1600 x 1200 canvas (as wide as the layout canvas is,
        // 2133 units on a 16:9 screen, and kept to its right edge). The font keeps its size in
        // pixels, so on a smaller screen the left column's names would run into the right
        // column: then the right column moves right of the widest left text, and both move
        // left as far as needed to end inside the screen.
        const float width = 1600 * hudWidth / 1024, left = 1150 + (width - 1600);
        const float row = std::max(20.0f, lineHeight * 1200 / 768);
        const size_t first = texts.size();
        float widths[2] = {0, 0};
        for (int i = 0; i < World->Scoreboard().TeamCount(); ++i) {
            const TDVTeam& team = World->Scoreboard().Teams[static_cast<size_t>(i)];
            char text[300];
            std::snprintf(text, sizeof text, "%.3d %s", team.Score, team.Name.c_str());
            texts.push_back({text, left + 200 * (i % 2), 10 + row * static_cast<float>(i / 2), width, 1200});
            widths[i % 2] = std::max(widths[i % 2], textWidth(text) * 1600 / 1024);
        }
        const float gap = 20, right = std::max(left + 200, left + widths[0] + gap);
        const float shift = std::clamp(right + widths[1] - (width - 10), 0.0f, left);
        for (size_t i = first; i < texts.size(); ++i)
            texts[i].X = ((i - first) % 2 == 0 ? left : right) - shift;
    }
    return texts;
}

void TDVViewerCam::RenderOverlay(int bufferWidth, int bufferHeight) {
    if (bufferWidth < 1 || bufferHeight < 1) return;
    if (Mode == cmCockpit)
        if (auto* airplane = FollowedAirplane()) {
            // The instruments' HUD comes with the equipment that draws it; the glare is ours.
            airplane->RenderHUD(TDVRenderInfo{bufferWidth, bufferHeight, FCamera});
            const float glare = SunGlare(airplane->Direction);
            if (glare > 0) {
                std::unique_ptr<TGLCanvas> canvas = CreateCanvas(bufferWidth, bufferHeight, 1024, 768);
                canvas->SetPenColor(0xFFFFFF);
                canvas->SetPenAlpha(glare);
                canvas->FillRect(0, 0, 1024, 768);
            }
        }
    TGLWindowsBitmapFont& font = DVLargeFont(bufferHeight);
    const float hudWidth = HudLayout(bufferWidth, bufferHeight).Width;
    const float toLogical = hudWidth / static_cast<float>(bufferWidth);
    for (const TDVOverlayText& text :
         OverlayTexts([&](const std::string& t) { return static_cast<float>(font.TextWidth(t)) * toLogical; },
                      hudWidth, static_cast<float>(font.CharHeight()) * toLogical)) {
        const float x = text.X * static_cast<float>(bufferWidth) / text.LogicalWidth;
        const float y = text.Y * static_cast<float>(bufferHeight) / text.LogicalHeight;
        font.TextOut(bufferWidth, bufferHeight, x, y, text.Text, TVector(1, 1, 1, 1));
    }
}

std::vector<TDVMessageLine> MessageLines(const TDVAirplane& airplane) {
    std::vector<TDVMessageLine> lines;
    TDravexEngine* world = airplane.World();
    if (!world) return lines;
    std::vector<TCollectedMessage> messages;
    const int32_t since = world->Tick - 1000;
    world->CollectMessages(&airplane, since, messages);
    // A briefing or a lesson, logged as two lines or more by one action list (at one tick),
    // stays under the recent messages until the mission logs the next text of several lines:
    // one-line news ("Ring 2 of 5", "Bandit down!") come and go above it.
    auto forMe = [&](const TGameMessage& m) {
        return !m.Sender && (!m.Recipient || m.Recipient == &airplane);
    };
    const std::vector<TGameMessage>& all = world->Messages();
    for (auto it = all.rbegin(); it != all.rend();) {
        if (!forMe(*it)) {
            ++it;
            continue;
        }
        auto end = it;
        int count = 0;
        for (; end != all.rend() && end->Tick == it->Tick; ++end) count += forMe(*end) ? 1 : 0;
        if (count >= 2) {
            if (it->Tick < since)
                for (; it != end; ++it)
                    if (forMe(*it)) messages.push_back({it->Text, &*it});
            break;
        }
        it = end;
    }
    for (const TCollectedMessage& message : messages) {
        const double s = message.Message->Tick * 0.01;
        const double m = s / 60;
        const int minutes = static_cast<int>(m);
        const int seconds = static_cast<int>((m - std::floor(m)) * 60);
        char head[32];
        std::snprintf(head, sizeof head, "%.2d:%.2d - ", minutes, seconds);
        const TMobile* sender = message.Message->Sender;
        const int color = !sender ? 0xFFFFFF : sender->Team == airplane.Team ? 0x00FF00 : 0x0000FF;
        lines.push_back({head + message.Text, color});
    }
    return lines;
}

void RenderMessages(const TDVAirplane& airplane, TGLCanvas& canvas) {
    const std::vector<TDVMessageLine> lines = MessageLines(airplane);
    if (lines.empty()) return;
    TGLWindowsBitmapFont& font = DVMessageFont(canvas.CanvasSizeX(), canvas.CanvasSizeY());
    // Character height and text widths in logical units.
    const float perPixel = canvas.LogicalWidth() / static_cast<float>(canvas.CanvasSizeX());
    const float h = static_cast<float>(font.CharHeight()) * canvas.LogicalHeight() /
                        static_cast<float>(canvas.CanvasSizeY()) +
                    3;
    float longest = 0;
    for (const TDVMessageLine& line : lines)
        longest = std::max(longest, static_cast<float>(font.TextWidth(line.Text)) * perPixel);
    // Wide enough for the longest line, but clear of the countdown in the middle of the top.
    const float right =
        std::clamp(15 + longest + 6, 400.0f, std::max(400.0f, canvas.LogicalWidth() / 2 - 60));
    canvas.SetPenColor(0);
    canvas.SetPenAlpha(0.5f);
    canvas.FillRect(10.0f, 10.0f, right, static_cast<float>(lines.size()) * h + 15);
    canvas.StopPrimitive();
    canvas.SetScissor(13, 0, right - 16, canvas.LogicalHeight());
    for (size_t i = 0; i < lines.size(); ++i)
        font.TextOut(canvas.CanvasSizeX(), canvas.CanvasSizeY(), canvas.ToBufferX(15),
                     canvas.ToBufferY(static_cast<float>(i) * h + 15), lines[i].Text, lines[i].Color);
    canvas.ClearScissor();
}
