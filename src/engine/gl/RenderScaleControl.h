#pragma once
// The resolution the 3D scene is drawn at (TOrvaneBuffer::RenderScale), fixed by the player or
// kept up automatically: "Auto" lowers it by a step (100 %, 75 %, 50 %) when the frame rate
// stays below 50 frames a second for a whole second, and raises it by a step when it stays
// above 70 for one. A step up that has to be taken back within a few seconds makes the next
// step up wait twice as long, so that a frame rate between the two does not see-saw. No GL.

class TRenderScaleControl {
public:
    // 0: automatic; 100, 75 or 50: that scale (anything else: 100).
    void SetPercent(int percent);
    bool Automatic() const { return FAutomatic; }

    // Called once a frame with the frame's time in seconds; returns the scale to draw with.
    // A single long frame (loading) does not lower the scale: the rate must stay low for a
    // second.
    float Frame(double seconds);
    // The scale (1, 0.75 or 0.5) and its percentage.
    float Scale() const;
    int Percent() const;

    // Frame rates that lower and raise the scale, and the second they must last (measured in
    // quarters of a second, each of which must be below or above).
    static constexpr double LowerBelow = 50, RaiseAbove = 70, Window = 1, Quarter = 0.25;

private:
    void Reset();

    int FStep = 0; // 0: 100 %, 1: 75 %, 2: 50 %
    bool FAutomatic = true;
    int FPercentSet = 0;
    double FQuarterTime = 0;
    int FQuarterFrames = 0;
    double FSlowTime = 0, FFastTime = 0; // seconds of whole quarters in a row below or above
    double FSinceChange = 0;
    double FRaiseWait = Window; // seconds at a step before it may be raised
    bool FLastWasRaise = false;
};
