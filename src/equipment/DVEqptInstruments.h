#pragma once
// The cockpit instruments: the head-up display of the airplane the player looks from and the
// missile alert. Over the 3D view they draw a marker on the target with its hull bar, the
// flight data in the middle (speed, throttle, altitude, climb, target name and distance), a
// status panel bottom left (the airplane's top view with its stores, hull, decoys and
// extinguisher) and a radar bottom right. While a missile chases the player's airplane the
// alert sounds and two red bars blink at the sides of the screen.
//
// Everything but the target marker is laid out on a 1024 x 768 canvas stretched over the
// view, the texts too, in the small font's face at a size that grows with the window.

#include "engine/base/VectorGeometry.h"
#include "engine/canvas/BitmapFont.h"
#include "world/DVEquipment.h"

#include <string>
#include <vector>

class TGLBSoundEmitter;

// A text of the HUD on the 1024 x 768 canvas: its cell's top-left corner, or with Centred the
// middle of its top edge.
struct TDVHudText {
    std::string Text;
    float X = 0, Y = 0;
    TVector Colour{1, 1, 1, 1};
    bool Centred = false;
};

class TDVEqptInstruments : public TDVEquipment {
public:
    TDVEqptInstruments();
    ~TDVEqptInstruments() override;

    // The "Missile_Alert" loop on the player's airplane (a behaviour of its visual, which owns
    // it) while the visual is built; none on other airplanes.
    TGLBSoundEmitter* AlertSound() const { return FAlertSound; }

    // The alert plays exactly while some missile (a mobile of class exactly TDVMissile) has
    // the owner as its target; the bars show with it even where it cannot be heard.
    void Progress(double dt) override;
    // The base's visual, then the alert on the airplane named "Player".
    void BuildVisual() override;
    void ReleaseVisual() override;
    // The top views the status panel shows, made once at the end of a world step so that the
    // render pass only looks them up: the owner's model at 256 and every missile launcher's at
    // 128. A model that cannot be pictured is left out of the panel.
    void Prepare() override;
    // The target marker, then on the 1024 x 768 canvas the blinking alert bars, the flight
    // data, the status panel and the radar, then the texts.
    void RenderHUD(const TDVRenderInfo& renderInfo) override;

    // Corner brackets on the target when it is ahead, on a canvas in buffer pixels, with a
    // bar of the target's hull above them.
    virtual void RenderTargetMarker(const TDVRenderInfo& renderInfo);
    // The centre cross, the horizon ticks, the speed and altitude boxes, and the texts of
    // speed, throttle, altitude above the ground, climb, and target name and distance.
    virtual void RenderFlightData(const TDVRenderInfo& renderInfo, TGLCanvas& canvas);
    // The panel bottom left: the weapon panel, the selected group with its ammunition, the
    // decoys, the extinguisher charges, the hull in per cent and as a gauge, and the flame
    // blinking while the airplane burns.
    virtual void RenderStatusPanel(const TDVRenderInfo& renderInfo, TGLCanvas& canvas);
    // The radar bottom right: airplanes and missiles in team colours (the target larger),
    // active hoops and bonuses still to be picked up; ahead within the inner ring, behind
    // between the rings.
    virtual void RenderRadar(const TDVRenderInfo& renderInfo, TGLCanvas& canvas);

    // The texts the Render operations wrote since the last RenderHUD began, at their places
    // on the 1024 x 768 canvas.
    const std::vector<TDVHudText>& Texts() const { return FTexts; }
    // Forgets them (RenderHUD does so first).
    void ClearTexts() { FTexts.clear(); }

    // The flight data's formats: speed "%.3d"; throttle "%3d%%" or " AB" above 1; altitude
    // "%.4d"; climb "%.3d" with "+" unless negative; a distance below 1000 "%.4d", above
    // "%.1fk". Numbers are rounded half to even.
    static std::string SpeedText(double speed);
    static std::string ThrottleText(double throttle);
    static std::string AltitudeText(double altitude);
    static std::string ClimbText(double climb);
    static std::string DistanceText(double distance);
    // Where the radar plots a mobile seen at local (forward, left, up) from the owner, on a
    // radar centred on (cx, cy) with outer radius R and inner radius r. One at the owner's
    // very place is plotted at the centre, one exactly behind at the bottom of the outer ring.
    static void RadarPoint(const TVector& local, float cx, float cy, float R, float r, float& x, float& y);
    // Whether blinking elements show at that time of the cadencer: in the second half of
    // every second.
    static bool BlinkOn(double time);
    // The point size of the HUD's font over a buffer of that size: the small font's 8 points
    // on a 1024 x 768 view, growing with the view (never smaller).
    static int FontSize(int bufferWidth, int bufferHeight);

private:
    // Writes the text on the canvas in the HUD's font and keeps it in Texts.
    void AddText(TGLCanvas& canvas, std::string text, float x, float y, const TVector& colour,
                 bool centred = false);
    // The font's size for the canvas's buffer.
    void FitFont(const TGLCanvas& canvas);
    double CadencerTime() const;

    TGLBSoundEmitter* FAlertSound = nullptr;
    std::vector<TDVHudText> FTexts;
    // The HUD's font, kept between frames.
    TGLWindowsBitmapFont FFont;
    // Prepare has made (or given up on) the top views.
    bool FPrepared = false;
    bool FHasFlame = false;
    // A missile had the owner as its target in the last step (the alert's condition).
    bool FMissileInbound = false;
};
