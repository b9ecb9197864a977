#pragma once
// A viewer camera of the world: which mobile it follows and how it looks at it. The world
// keeps them, steps them and finds them by the followed mobile's name; placing the scene's
// camera and drawing the overlay belong to the front end's view.

#include <string>

class TDravexEngine;

// The camera modes, in cycling order.
enum TDVCamMode { cmCockpit = 0, cmChase = 1, cmTarget = 2, cmFreeTarget = 3, cmVanity = 4 };

class TDVViewerCam {
public:
    explicit TDVViewerCam(TDravexEngine* world) : World(world) {}

    TDravexEngine* World; // not owned
    std::string Mobile;   // the name of the followed mobile
    int Mode = cmChase;
    bool Disabled = false;
    bool LookActive = false; // the joystick hat is pressed (set by the player's controller)
    float LookAngle = 0;     // degrees of the hat, 0 ahead, 90 right (set by the player's controller)

    // Next mode; after the last comes the first.
    void CycleMode() { Mode = (Mode + 1) % 5; }
    // One world step of dt seconds (also dt = 0).
    void Progress(double dt) { (void)dt; }
};
