#pragma once
// The resolution the 3D scene is drawn at (TOrvaneBuffer::RenderScale), fixed by the player or
// kept up automatically. "Auto" aims at Target frames a second at the finest scale that holds
// it (100 %, 75 %, 50 %):
// - it lowers the scale by a step when the frame rate stays under LowerBelow (a tenth under the
//   target) for a whole second;
// - it raises the scale by a step when the finer scale is expected to hold the target for a
//   whole second. What the finer scale gives is the frame time now times the cost of that step:
//   learnt from the frame rates a second before and a second after the last change between the
//   two scales, and until then taken as half of the frame growing with the pixels drawn. Since
//   that cost may come from another scene, a scale that has held the target for 8 seconds at a
//   rate unlike the one the cost was learnt at tries the finer one again all the same;
// - a step up that has to be taken back within a few seconds makes the next step up wait twice
//   as long, so that a wrong guess does not see-saw.
// So it comes back to 100 % whenever full resolution runs at the target, and never sits at 50 %
// while 75 % would. No GL.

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
    // What a frame at the next finer step is expected to cost, as a multiple of one now (1 at
    // the finest step).
    double RaiseCost() const;

    // The frame rate aimed at, the rate under which the scale is lowered, and the second a
    // rate must last (measured in quarters of a second, each of which must be below or above).
    static constexpr double Target = 60, LowerBelow = 54, Window = 1, Quarter = 0.25;

private:
    void Reset();
    void Change(int step);

    int FStep = 0; // 0: 100 %, 1: 75 %, 2: 50 %
    bool FAutomatic = true;
    int FPercentSet = 0;
    double FQuarterTime = 0;
    int FQuarterFrames = 0;
    double FSlowTime = 0, FFastTime = 0; // seconds of whole quarters in a row below or above
    double FHoldTime = 0;                // seconds of whole quarters in a row at the target
    double FSinceChange = 0;
    double FRaiseWait = Window; // seconds at a step before it may be raised
    bool FLastWasRaise = false;
    // The last second's frames and time, in quarters (a ring), for the rate around a change.
    double FQuarterSeconds[4] = {};
    int FQuarterCounts[4] = {};
    int FQuarterNext = 0, FQuartersSeen = 0;
    // The frame rate of the second before the last change, and the step it was measured at.
    double FRateBefore = 0;
    int FStepBefore = -1;
    // Cost of a frame at step k - 1 over one at step k, per step k (index 0 unused).
    double FStepCost[3] = {1, 0.5 + 0.5 / (0.75 * 0.75), 0.5 + 0.5 * 1.5 * 1.5};
    // The rate at step k when its cost was learnt (0: not learnt, the guess).
    double FCostRate[3] = {};
};
