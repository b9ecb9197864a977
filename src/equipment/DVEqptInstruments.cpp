#include "equipment/DVEqptInstruments.h"

#include "core/HudDrawing.h"
#include "engine/base/Cadencer.h"
#include "engine/canvas/Canvas.h"
#include "engine/scene/MaterialLibrary.h"
#include "engine/scene/SceneObject.h"
#include "engine/sound/Sound.h"
#include "equipment/DVEqptDecoys.h"
#include "equipment/DVEqptMissile.h"
#include "equipment/DVMissile.h"
#include "mission/DVMobiles.h"
#include "world/DVAirplane.h"
#include "world/DravexEngine.h"
#include "world/PlayerName.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <iostream>
#include <typeinfo>

namespace {

// The small font of the HUD on a 1024 x 768 view.
constexpr int BaseFontSize = 8;

// Windows colour values (0x00BBGGRR) of the pens.
constexpr int White = 0xFFFFFF;
constexpr int Black = 0x000000;
constexpr int Red = 0x0000FF;
constexpr int Green = 0x00FF00;
constexpr int Grey = 0xB0B0B0;
constexpr int Yellow = 0x00FFFF;
constexpr int Blue = 0xFF0000;

// The radar's blips: squares as wide as this many layout units (pixels on a 1024 x 768 view),
// growing with the radar on the screen: an airplane, the target, a hoop or bonus, the owner.
constexpr float AirplaneBlip = 5;
constexpr float TargetBlip = 10;
constexpr float MarkBlip = 7;
constexpr float OwnerBlip = 1;

const TVector WhiteText{1, 1, 1, 1};
const TVector PanelText{0.9f, 0.91f, 0.98f, 1};
const TVector ChargeText{1, 0.25f, 0, 1};

// Round half to even, as every rounded number of the HUD; NaN reads 0 and the result is kept
// within nine digits, so that no text grows without limit.
int RoundToInt(double value) {
    if (std::isnan(value)) return 0;
    return static_cast<int>(std::clamp(std::nearbyint(value), -999999999.0, 999999999.0));
}

std::string Format(const char* format, int value) {
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Hull points left as a fraction of the full hull; 0 for a hull of no points.
float HullFraction(const TDVAirplane& airplane) {
    return airplane.HullResistance > 0 ? airplane.Hull / static_cast<float>(airplane.HullResistance) : 0.0f;
}

} // namespace

TDVEqptInstruments::TDVEqptInstruments() {
    // The world's small font, "Courrier New" bold, with a dark rim that keeps the white
    // figures readable over the bright sky at the horizon.
    FFont.SetFontName("Courrier New");
    FFont.SetBold(true);
    FFont.SetOutline(true);
    FFont.SetSize(BaseFontSize);
}

TDVEqptInstruments::~TDVEqptInstruments() = default;

// --- Formats ---------------------------------------------------------------------------------

std::string TDVEqptInstruments::SpeedText(double speed) {
    return Format("%.3d", RoundToInt(speed));
}

std::string TDVEqptInstruments::ThrottleText(double throttle) {
    if (throttle > 1) return " AB";
    return Format("%3d%%", RoundToInt(100 * throttle));
}

std::string TDVEqptInstruments::AltitudeText(double altitude) {
    return Format("%.4d", RoundToInt(altitude));
}

std::string TDVEqptInstruments::ClimbText(double climb) {
    std::string text = Format("%.3d", RoundToInt(climb));
    if (text[0] != '-') text.insert(text.begin(), '+');
    return text;
}

std::string TDVEqptInstruments::DistanceText(double distance) {
    if (distance < 1000) return Format("%.4d", RoundToInt(distance));
    char text[32];
    std::snprintf(text, sizeof text, "%.1fk", std::min(distance * 0.001, 999999999.0));
    return text;
}

void TDVEqptInstruments::RadarPoint(const TVector& local, float cx, float cy, float R, float r, float& x,
                                    float& y) {
    const float length = std::sqrt(local.x * local.x + local.y * local.y + local.z * local.z);
    if (!(length > 0)) {
        // At the owner's very place: no direction, the centre.
        x = cx, y = cy;
        return;
    }
    const float forward = local.x / length, left = local.y / length, up = local.z / length;
    if (forward > 0) {
        // Ahead: inside the inner ring, straight ahead at the centre.
        x = cx - left * r;
        y = cy - up * r;
        return;
    }
    const float h = std::sqrt(left * left + up * up);
    if (!(h > 0)) {
        // Exactly behind: the bottom of the outer ring.
        x = cx, y = cy + R;
        return;
    }
    // Behind: between the rings, abeam on the inner ring and straight behind on the outer.
    const float k = R / h - (R - r);
    x = cx - left * k;
    y = cy - up * k;
}

bool TDVEqptInstruments::BlinkOn(double time) {
    return time - std::floor(time) > 0.5;
}

int TDVEqptInstruments::FontSize(int bufferWidth, int bufferHeight) {
    const double scale = std::min(bufferWidth / static_cast<double>(HudLayoutWidth),
                                  bufferHeight / static_cast<double>(HudLayoutHeight));
    return std::max(BaseFontSize, static_cast<int>(std::lround(BaseFontSize * scale)));
}

// --- Step ------------------------------------------------------------------------------------

void TDVEqptInstruments::Progress(double dt) {
    TDVEquipment::Progress(dt);
    if (!FAlertSound || !Owner) return;
    bool inbound = false;
    if (TGameEngine* engine = Owner->GameEngine())
        for (TMobile* mobile : engine->Mobiles)
            if (typeid(*mobile) == typeid(TDVMissile) && static_cast<TDVMissile*>(mobile)->Target == Owner) {
                inbound = true;
                break;
            }
    FMissileInbound = inbound;
    if (inbound != FAlertSound->Playing()) FAlertSound->SetPlaying(inbound);
}

void TDVEqptInstruments::BuildVisual() {
    TDVEquipment::BuildVisual();
    if (!IsPlayerName(Owner->Name())) return;
    FAlertSound = Owner->Visual()->Behaviours.AddNew<TGLBSoundEmitter>();
    FAlertSound->Source.SoundLibrary = Owner->World()->Scene().SoundLibrary;
    FAlertSound->Source.SoundName = "Missile_Alert";
    FAlertSound->Source.NbLoops = 999999;
    FAlertSound->Source.Volume = 0.5f;
}

void TDVEqptInstruments::ReleaseVisual() {
    TDVEquipment::ReleaseVisual();
    FMissileInbound = false;
    if (FAlertSound && Owner && Owner->Visual()) Owner->Visual()->Behaviours.Remove(FAlertSound);
    FAlertSound = nullptr;
}

void TDVEqptInstruments::Prepare() {
    if (FPrepared || !Owner || !Owner->World()) return;
    FPrepared = true;
    TDravexEngine& world = *Owner->World();
    // A picture that cannot be made leaves its element out of the panel; the reason is told once.
    auto make = [](const std::string& what, const auto& action) {
        try {
            action();
            return true;
        } catch (const std::exception& e) {
            std::cerr << "Cockpit: no " << what << ": " << e.what() << '\n';
            return false;
        }
    };
    if (!Owner->Model.empty())
        make("top view of " + Owner->Model, [&] { world.Effects().ModelImage(Owner->Model, 256); });
    for (const auto& equipment : Owner->Equipments)
        if (dynamic_cast<const TDVEqptMissile*>(equipment.get()) && !equipment->Model.empty())
            make("top view of " + equipment->Model,
                 [&] { world.Effects().ModelImage(equipment->Model, 128); });
    FHasFlame = make("flame sprite", [&] { world.Effects().SpriteMaterial("Flame"); });
}

double TDVEqptInstruments::CadencerTime() const {
    TGLCadencer* cadencer = Owner && Owner->World() ? Owner->World()->Scene().Cadencer : nullptr;
    return cadencer ? cadencer->CurrentTime() : 0;
}

// --- HUD -------------------------------------------------------------------------------------

void TDVEqptInstruments::AddText(TGLCanvas& canvas, std::string text, float x, float y, const TVector& colour,
                                 bool centred) {
    float left = x;
    // Centred: the left edge half the width (in whole units) left of x.
    if (centred) left -= static_cast<float>(static_cast<int>(canvas.TextWidth(FFont, text)) / 2);
    canvas.TextOut(FFont, left, y, text, colour);
    FTexts.push_back(TDVHudText{std::move(text), x, y, colour, centred});
}

void TDVEqptInstruments::FitFont(const TGLCanvas& canvas) {
    const int size = FontSize(canvas.CanvasSizeX(), canvas.CanvasSizeY());
    if (FFont.Size() != size) FFont.SetSize(size);
}

void TDVEqptInstruments::RenderHUD(const TDVRenderInfo& renderInfo) {
    FTexts.clear();
    if (!Owner || renderInfo.BufferWidth < 1 || renderInfo.BufferHeight < 1) return;
    RenderTargetMarker(renderInfo);
    {
        // Freed at the end of the block: the GL canvas draws what it gathered. Its units are
        // square, so that the radar stays round on any screen.
        const THudLayout layout = HudLayout(renderInfo.BufferWidth, renderInfo.BufferHeight);
        std::unique_ptr<TGLCanvas> canvas =
            ::CreateCanvas(renderInfo.BufferWidth, renderInfo.BufferHeight, layout.Width, layout.Height);
        // The alert follows the missiles in every step; the bars blink once a second with it,
        // and also when the sound cannot be heard (no sound device, or no sample). They stand
        // at the screen's sides.
        if (FAlertSound && (FAlertSound->Playing() || FMissileInbound) && BlinkOn(CadencerTime())) {
            const float y = layout.MiddleY(), right = layout.RightX();
            canvas->SetPenColor(Red);
            canvas->SetPenAlpha(0.7f);
            canvas->FillRect(5.0f, 200 + y, 25.0f, 500 + y);
            canvas->FillRect(999 + right, 200 + y, 1019 + right, 500 + y);
        }
        RenderFlightData(renderInfo, *canvas);
        RenderStatusPanel(renderInfo, *canvas);
        RenderRadar(renderInfo, *canvas);
    }
}

void TDVEqptInstruments::RenderTargetMarker(const TDVRenderInfo& renderInfo) {
    if (!Owner || !Owner->Target || !Owner->IsInFront(*Owner->Target)) return;
    const TMobile& target = *Owner->Target;
    std::unique_ptr<TGLCanvas> canvas = CreateCanvas(renderInfo);
    const int colour = target.Team == Owner->Team ? Green : Red;
    canvas->SetPenColor(colour);
    const TVector screen = renderInfo.Project(target.Position);
    const float x = screen.x, y = static_cast<float>(renderInfo.BufferHeight) - screen.y;
    const int a = renderInfo.BufferWidth / 64;
    canvas->SetPenWidth(5);
    canvas->MoveTo(x, y);
    DrawCornerBrackets(*canvas, a);
    if (const auto* airplane = dynamic_cast<const TDVAirplane*>(&target)) {
        // The hull bar above the brackets, as long as the brackets are wide when the hull is full.
        canvas->MoveTo(x - static_cast<float>(a), y - 1.5f * static_cast<float>(a));
        canvas->LineToRel(2 * static_cast<float>(a) * HullFraction(*airplane), 0.0f);
    }
    canvas->SetPenWidth(1);
    canvas->SetPenColor(White);
    canvas->MoveTo(x, y);
    DrawCornerBrackets(*canvas, a);
    canvas->StopPrimitive();
}

void TDVEqptInstruments::RenderFlightData(const TDVRenderInfo& renderInfo, TGLCanvas& canvas) {
    (void)renderInfo;
    if (!Owner) return;
    const TDVAirplane& owner = *Owner;
    TDravexEngine* world = owner.World();
    const double gameSpeed = world ? world->GameSpeed : 1;
    canvas.SetPenColor(White);
    canvas.SetPenAlpha(1);
    canvas.SetPenWidth(1);
    // Laid out around the middle of the screen.
    const THudLayout layout{canvas.LogicalWidth(), canvas.LogicalHeight()};
    const float ox = layout.MiddleX(), oy = layout.MiddleY();
    const auto line = [&](float x1, float y1, float x2, float y2) {
        canvas.MoveTo(x1 + ox, y1 + oy);
        canvas.LineTo(x2 + ox, y2 + oy);
    };
    // The centre cross, the horizon ticks, the speed and altitude boxes.
    line(512, 374, 512, 395);
    line(502, 384, 523, 384);
    line(362, 384, 437, 384);
    line(587, 384, 662, 384);
    canvas.Rectangle(292 + ox, 374 + oy, 332 + ox, 394 + oy);
    canvas.Rectangle(692 + ox, 374 + oy, 732 + ox, 394 + oy);
    canvas.StopPrimitive();

    FitFont(canvas);
    AddText(canvas, SpeedText(owner.Speed() * gameSpeed), 302 + ox, 376 + oy, WhiteText);
    AddText(canvas, ThrottleText(owner.Throttle), 297 + ox, 408 + oy, WhiteText);
    const float ground = world ? world->GroundHeight(owner.Position) : 0.0f;
    AddText(canvas, AltitudeText(static_cast<double>(owner.Position.z) - ground), 699 + ox, 376 + oy,
            WhiteText);
    AddText(canvas, ClimbText(owner.Velocity().z * gameSpeed), 699 + ox, 396 + oy, WhiteText);
    if (const TMobile* target = owner.Target) {
        AddText(canvas, target->Name(), 600 + ox, 600 + oy, WhiteText);
        AddText(canvas, DistanceText(owner.DistanceTo(*target)), 600 + ox, 615 + oy, WhiteText);
    } else {
        AddText(canvas, "No Target", 600 + ox, 600 + oy, WhiteText);
    }
}

void TDVEqptInstruments::RenderStatusPanel(const TDVRenderInfo& renderInfo, TGLCanvas& canvas) {
    if (!Owner) return;
    const TDVAirplane& owner = *Owner;
    const float cx = 100, cy = canvas.LogicalHeight() - 100;
    canvas.SetPenWidth(1);
    canvas.SetPenColor(Black);
    canvas.SetPenAlpha(0.5f);
    canvas.FillRect(cx - 90, cy - 90, cx + 90, cy + 90);
    canvas.SetPenColor(Grey);
    canvas.SetPenAlpha(1);
    canvas.Rectangle(cx - 90, cy - 90, cx + 90, cy + 90);

    owner.RenderWeaponPanel(renderInfo, canvas, cx, cy, 80);

    int decoys = 0, charges = 0;
    for (const auto& equipment : owner.Equipments) {
        if (const auto* launcher = dynamic_cast<const TDVEqptDecoyLauncher*>(equipment.get()))
            decoys += launcher->Charges;
        else if (const auto* control = dynamic_cast<const TDVEqptDamageControl*>(equipment.get()))
            charges += control->Charges;
    }
    FitFont(canvas);
    if (!owner.CurrentWeaponGroup.empty()) {
        // "!" marks a group that fires by itself; it is not shown.
        const std::string& group = owner.CurrentWeaponGroup;
        const std::string label = group[0] == '!' ? group.substr(1) : group;
        AddText(canvas, label + " x" + std::to_string(owner.GroupAmmo(group)), cx,
                canvas.LogicalHeight() - 35, WhiteText, true);
    }
    // The texts of one colour together, so that they are drawn at once.
    const float f = HullFraction(owner);
    AddText(canvas, "Decoy", cx + 45, cy - 85, PanelText);
    AddText(canvas, Format("x%.3d", decoys), cx + 55, cy - 70, PanelText);
    AddText(canvas, Format("%3d%%", RoundToInt(100.0 * f)), cx - 85, cy - 85, PanelText);
    // One stroke per extinguisher charge; a hundred at most fill the panel many times over.
    if (charges > 0)
        AddText(canvas, std::string(static_cast<size_t>(std::min(charges, 100)), '/'), cx - 45, cy - 85,
                ChargeText);

    // The gauge rises from the bottom of the panel, light red when empty, light blue when full.
    const float top = (cy + 80) + ((cy - 65) - (cy + 80)) * f;
    const TVector empty(1, 0.6f, 0.6f, 1), full(0.6f, 0.6f, 1, 1);
    TVector upper = empty + (full - empty) * f;
    upper = TVector(std::clamp(upper.x, 0.0f, 1.0f), std::clamp(upper.y, 0.0f, 1.0f),
                    std::clamp(upper.z, 0.0f, 1.0f), 1);
    const TCanvasVertex gauge[4] = {{cx - 80, top, 0, 0, upper},
                                    {cx - 70, top, 1, 0, upper},
                                    {cx - 70, cy + 80, 1, 1, empty},
                                    {cx - 80, cy + 80, 0, 1, empty}};
    canvas.ColoredQuad(gauge);

    if (owner.FireIntensity > 0 && FHasFlame && BlinkOn(CadencerTime())) {
        TDravexEngine& world = *owner.World();
        DrawTexturedQuad(canvas, world.Effects().SpriteMaterial("Flame"), &world.Materials(), cx - 40,
                         cy - 40, 32, TVector(1, 0, 0, 1));
    }
}

void TDVEqptInstruments::RenderRadar(const TDVRenderInfo& renderInfo, TGLCanvas& canvas) {
    (void)renderInfo;
    if (!Owner) return;
    const TDVAirplane& owner = *Owner;
    const float cx = canvas.LogicalWidth() - 100, cy = canvas.LogicalHeight() - 100;
    const float R = 90, r = 0.666f * R;
    canvas.SetPenColor(Black);
    canvas.SetPenAlpha(0.5f);
    canvas.FillEllipse(cx, cy, R, R);
    // A point's pen is as wide in pixels: the blips keep their size against the radar.
    const float pixelsPerUnit = static_cast<float>(canvas.CanvasSizeY()) / canvas.LogicalHeight();
    auto blipPen = [&](float units) {
        canvas.SetPenWidth(std::max(1, static_cast<int>(std::lround(units * pixelsPerUnit))));
    };
    canvas.SetPenColor(Grey);
    canvas.SetPenAlpha(1);
    blipPen(OwnerBlip);
    canvas.PlotPixel(cx, cy);
    canvas.SetPenWidth(1);
    canvas.Ellipse(cx, cy, R, R);
    canvas.Ellipse(cx, cy, r, r);
    TGameEngine* engine = owner.GameEngine();
    if (!engine) return;
    for (const TMobile* mobile : engine->Mobiles) {
        if (mobile == &owner) continue;
        if (dynamic_cast<const TDVAirplane*>(mobile)) {
            canvas.SetPenColor(mobile->Team == owner.Team ? Green : Red);
            blipPen(mobile == owner.Target ? TargetBlip : AirplaneBlip);
        } else if (const auto* hoop = dynamic_cast<const TDVHoop*>(mobile)) {
            if (!hoop->Active) continue;
            canvas.SetPenColor(Yellow);
            blipPen(MarkBlip);
        } else if (const auto* bonus = dynamic_cast<const TDVBonus*>(mobile)) {
            // A bonus shows while it is there to be picked up.
            if (!bonus->Visual()) continue;
            canvas.SetPenColor(Blue);
            blipPen(MarkBlip);
        } else {
            continue;
        }
        float x = cx, y = cy;
        RadarPoint(owner.LocalCoordinates(mobile->Position), cx, cy, R, r, x, y);
        canvas.PlotPixel(x, y);
    }
    canvas.StopPrimitive();
}
