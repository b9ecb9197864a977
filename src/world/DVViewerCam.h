#pragma once
// A viewer camera of the world: it places the scene camera for the player's screen. It follows
// a mobile by name in one of six modes, eases its moves, keeps above the terrain, hides the own
// airplane in the cockpit view and draws the screen's 2D overlay (mode titles, countdown, team
// scores, sun glare, the player's message box). The world owns its cameras and steps them.

#include "engine/base/VectorGeometry.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class TDravexEngine;
class TDVAirplane;
class TDVViewerCam;
class TGLCamera;
class TGLCanvas;
class TGLDummyCube;
class TGLWindowsBitmapFont;

// The camera modes, index into DVCamModeNames.
enum TDVCamMode { cmCockpit = 0, cmChase = 1, cmTarget = 2, cmFreeTarget = 3, cmVanity = 4, cmDeath = 5 };
extern const char* const DVCamModeNames[6];

// The render buffer a camera is attached to, as the camera needs it: its viewport size and
// its render events. The front end adapts its viewer's buffer; tests use a plain one.
class TDVCamBuffer {
public:
    virtual ~TDVCamBuffer() = default;
    // The size of the view in pixels (0 before the first frame).
    virtual int ViewportWidth() const = 0;
    virtual int ViewportHeight() const = 0;
    // Makes camera the buffer's camera and routes the render events (before render, wrap-up,
    // after render) to it; both nullptr: the buffer forgets the camera and the events.
    virtual void Bind(TDVViewerCam* viewerCam, TGLCamera* camera) = 0;
};

// A text of the overlay: where it goes on a canvas of the logical size, top-left corner.
struct TDVOverlayText {
    std::string Text;
    float X = 0, Y = 0;
    float LogicalWidth = 1024, LogicalHeight = 768;
};

class TDVViewerCam {
public:
    explicit TDVViewerCam(TDravexEngine* world);
    // Detaches from the buffer (frees the scene camera).
    ~TDVViewerCam();
    TDVViewerCam(const TDVViewerCam&) = delete;
    TDVViewerCam& operator=(const TDVViewerCam&) = delete;

    TDravexEngine* World; // the owner, not owned
    std::string Mobile;   // the name of the followed mobile
    int Mode = cmCockpit; // index into DVCamModeNames (never cmDeath)
    bool Disabled = false;
    TVector ChaseOffset{0, 3, -30, 1}; // in the followed mobile's frame (+Z nose, +Y top, +X left)
    TVector FreePosition{0, 0, 0, 1};  // world point of the Free Target camera
    TVector FreeDirection{1, 0, 0, 0}; // Free Target direction when no airplane is followed
    TVector VanityOffset{0, 0, 0, 1};  // the point the Vanity camera looks at, mobile's frame
    TVector CurrentVanityPoint{0, 0, 0, 1};
    TVector CurrentFreeDirection{1, 0, 0, 0};
    float Tension = 0.99f;       // easing per world step, 0..1, higher is slower
    float LookAngle = 0;         // degrees of the hat, 0 to 360 (0 ahead, 90 right)
    float SmoothedLookAngle = 0; // eased look-around angle, -180 to 180
    bool LookActive = false;     // the hat is pressed

    // Attaches to a buffer (after detaching from the one before), creating the anchor under
    // the world's RootCube and the scene camera under it; nullptr only detaches. Not owned.
    void SetBuffer(TDVCamBuffer* buffer);
    TDVCamBuffer* Buffer() const { return FBuffer; }
    // Forgets the buffer's camera and frees the anchor and camera; nothing without a buffer.
    void Detach();
    // The scene objects (none until attached): the anchor follows the mobile, the camera sits
    // under it.
    TGLDummyCube* Anchor() const { return FAnchor; }
    TGLCamera* Camera() const { return FCamera; }

    // EAssertionFailed "Unknown CamMode NAME" unless name is one of DVCamModeNames exactly.
    void SetModeByName(const std::string& name);
    // Cockpit -> Chase Camera -> Target Camera -> Cockpit; any other mode -> Cockpit.
    void CycleMode();
    // One world step of dt seconds (0 on the end-of-match screen); only when attached.
    void Progress(double dt);

    // Render events: hide the own airplane in the cockpit, the 2D pass (only while the world
    // runs: overlay and the player's messages), show the airplane again.
    void BeforeRender();
    void WrapUpRendering(int bufferWidth, int bufferHeight);
    void AfterRender();

    // The overlay over a buffer of that size: the HUD or mode title, the glare, the countdown,
    // the scores.
    void RenderOverlay(int bufferWidth, int bufferHeight);
    // The overlay's texts and places on a layout canvas hudWidth x 768 units wide (1024 on a 4:3
    // screen, wider on a wider one: HudLayout); textWidth gives a text's width in its units, and
    // lineHeight the font's line in them. The scores keep to the right edge, their rows 20
    // units of 1200 apart, or a line when that is more.
    std::vector<TDVOverlayText> OverlayTexts(const std::function<float(const std::string&)>& textWidth,
                                             float hudWidth = 1024, float lineHeight = 0) const;
    // The alpha of the white sun glare for a nose direction (0: none).
    static float SunGlare(const TVector& direction);
    // "- MM:SS -" of the whole seconds.
    static std::string CountdownText(double seconds);

private:
    void PlaceOnMobile(int mode, double dt);
    void FreeTargetStep(bool followAirplane);
    void KeepAboveGround();
    TDVAirplane* FollowedAirplane() const;

    TDVCamBuffer* FBuffer = nullptr;
    TGLDummyCube* FAnchor = nullptr;          // owned through the world's RootCube
    TGLCamera* FCamera = nullptr;             // owned by the anchor
    std::unique_ptr<TGLDummyCube> FOwnAnchor; // the anchor when the world has no RootCube
};

// The overlay's large font (titles, countdown, scores): "Arial" bold at 20 points up to a
// 768-pixel-high view, growing with the height above it (38 points at 1440).
TGLWindowsBitmapFont& DVLargeFont(int bufferHeight);
// The small font, "Courrier New" 8 bold.
TGLWindowsBitmapFont& DVSmallFont();
// The radio messages' font: the small font's face at 10 points on a 1024 x 768 view, growing
// and shrinking with the view (never below 8).
TGLWindowsBitmapFont& DVMessageFont(int bufferWidth, int bufferHeight);

// The recent-messages box of the player's view over a layout canvas (HudLayout): the messages
// of the last 10 seconds to the airplane or to everybody, newest first, in a box at the top left
// as wide as its longest line (at least 390 units, at most to 60 units before the middle).
void RenderMessages(const TDVAirplane& airplane, TGLCanvas& canvas);
// The lines RenderMessages writes: "MM:SS - text" and the colour (0x00BBGGRR).
struct TDVMessageLine {
    std::string Text;
    int Color;
};
std::vector<TDVMessageLine> MessageLines(const TDVAirplane& airplane);
