/*
 * Turns the player's keys, wheel and joystick into airplane commands, once per engine step.
 * UpdateKeys fills CurrentState, ReadJoystick adds the stick's axes and buttons, and then
 * steering, throttle, firing and the remaining functions act on the result. PreviousState holds
 * the flags of the step before, which lets a function run once per press or for as long as it is
 * held. ThrottleSetting outlasts the step, so the throttle stays where it was put.
 */
#include "pilots/DVControlerUI.h"

#include "engine/base/FileService.h"
#include "pilots/KeyBoard.h"
#include "world/DVAirplane.h"
#include "world/DVViewerCam.h"
#include "world/DravexEngine.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

std::string KeyLayoutFolder;

std::string KeyLayoutFileName(const std::string& layout) {
    const std::string fileName = layout + ".keys";
    if (!KeyLayoutFolder.empty()) {
        const std::filesystem::path own = std::filesystem::path(KeyLayoutFolder) / fileName;
        // With the error code, a path that cannot be examined counts as not found instead of
        // throwing.
        std::error_code ec;
        if (std::filesystem::is_regular_file(own, ec)) return own.string();
    }
    return fileName;
}

TDVControlerUI::TDVControlerUI() {
    if (TJoystickState* joysticks = JoystickState())
        for (int device = 0; device < 2; ++device) {
            TJoystickPosition position;
            // A device counts as present only if it reports both its position and its
            // capabilities, since ReadJoystick needs the axis ranges.
            JoystickPresent[device] = joysticks->Position(device, position);
            if (JoystickPresent[device])
                JoystickPresent[device] = joysticks->Caps(device, JoystickCaps[device]);
        }
}

void TDVControlerUI::SetControlled(TMobile* mobile) {
    TDVControler::SetControlled(mobile);
    if (TDVAirplane* airplane = Airplane()) ThrottleSetting = airplane->Throttle;
}

void TDVControlerUI::ApplyControlOptions(const TDVSettings& settings) {
    // Without a layout (the options dialog removes an empty one) the bindings stay as they
    // are: the defaults for a new controller.
    if (!settings.KeyboardLayout.empty()) LoadFromFile(KeyLayoutFileName(settings.KeyboardLayout));
    JoystickNumber = settings.Joystick ? 1 : 0;
    // A percentage becomes a fraction of the axis: 10 gives 0.1. An error while loading the layout
    // leaves both joystick settings unchanged.
    DeadZone = static_cast<float>(settings.JoystickDeadZone * 0.01);
}

void TDVControlerUI::SaveToStrings(TStringList& list) const {
    TDVControler::SaveToStrings(list);
    WriteKeyBindings(PrimaryKey, SecondaryKey, list);
}

void TDVControlerUI::LoadFromStrings(const TStringList& list) {
    TDVControler::LoadFromStrings(list);
    ReadKeyBindings(PrimaryKey, SecondaryKey, list);
}

void TDVControlerUI::UpdateKeys() {
    // The wheel's movement holds its pseudo-key for this one step.
    const int32_t wheel = WheelDelta;
    // Cleared at once, so one movement of the wheel is not seen again in the next step.
    WheelDelta = 0;
    auto down = [wheel](int32_t code) {
        const int key = code & 0xFF; // only the low eight bits of a stored code count
        if (key == VK_MWHEELUP && wheel > 0) return true;
        if (key == VK_MWHEELDOWN && wheel < 0) return true;
        return IsKeyDown(key);
    };
    for (size_t i = 0; i < ControlFunctionCount; ++i) {
        // Saved before it is overwritten; this also carries over the joystick buttons that
        // ReadJoystick set in the last step.
        PreviousState[i] = CurrentState[i];
        CurrentState[i] = down(PrimaryKey[i]) || down(SecondaryKey[i]);
    }
}

void TDVControlerUI::Progress(double dt) {
    TDVControler::Progress(dt);
    // Runs even while input is off, so a key held through that time does not look newly pressed
    // when input returns.
    UpdateKeys();
    if (!InputEnabled) return; // the airplane keeps its last inputs

    float roll = 0, pitch = 0, rudder = 0;
    // With opposite keys held, the later line wins: right over left, down over up.
    if (IsHeld(cfLeft)) roll = 1;
    if (IsHeld(cfRight)) roll = -1;
    if (IsHeld(cfUp)) pitch = -1;
    if (IsHeld(cfDown)) pitch = 1;

    // The setting comes from the function's number: 18 gives 0.1 and 27 gives 1, so renumbering
    // the functions would shift the throttle. If several are held, the highest wins.
    for (int i = cfThrottle10; i <= cfThrottle100; ++i)
        if (IsHeld(i)) ThrottleSetting = static_cast<float>((i - 17) * 0.1);
    // One press moves the throttle by one step of 0.1, however long the key is held.
    if (WasPressed(cfThrottleIncrease)) ThrottleSetting = std::clamp(ThrottleSetting + 0.1f, 0.0f, 1.0f);
    if (WasPressed(cfThrottleDecrease)) ThrottleSetting = std::clamp(ThrottleSetting - 0.1f, 0.0f, 1.0f);

    // Has to come before the commands below, which use the axes and the button flags it sets. A
    // working stick replaces the keys' roll and pitch, even when centred.
    ReadJoystick(roll, pitch, rudder);

    // Banking also yaws into the turn.
    Steer(roll, pitch, std::clamp(rudder - 0.5f * roll, -1.0f, 1.0f));
    // The afterburner does not touch ThrottleSetting, so releasing it brings back the throttle set
    // before.
    Throttle(IsHeld(cfThrottleAfterBurner) ? 3.0f : ThrottleSetting);
    FireKeys();
    OtherFunctions();
}

void TDVControlerUI::ReadJoystick(float& roll, float& pitch, float& rudder) {
    // JoystickNumber counts from 1 and the devices from 0; this check also keeps the array index
    // in range.
    if (JoystickNumber <= 0 || JoystickNumber > 2 || !JoystickPresent[JoystickNumber - 1]) return;
    TJoystickState* joysticks = JoystickState();
    TJoystickPosition position;
    if (!joysticks || !joysticks->Position(JoystickNumber - 1, position)) return;
    const TJoystickCaps& caps = JoystickCaps[JoystickNumber - 1];
    auto normal = [](uint32_t v, uint32_t min, uint32_t max) {
        // Computed in double, because max + 1 would wrap to 0 for the largest 32-bit value. On a
        // range of 0 to 65535, a reading of 32768 gives exactly 0.5, the centre.
        return static_cast<float>((static_cast<double>(v) - min) / (static_cast<double>(max) + 1));
    };
    // Values outside the zone are not rescaled: with a zone of 0.1, 0.09 reads 0 and 0.11 stays
    // 0.11.
    auto deadZone = [this](float value) { return std::fabs(value) < DeadZone ? 0.0f : value; };

    roll = deadZone((normal(position.X, caps.XMin, caps.XMax) - 0.5f) * -2);
    pitch = deadZone((normal(position.Y, caps.YMin, caps.YMax) - 0.5f) * 2);
    // Written in every step, so on a stick with this axis the throttle keys have no lasting
    // effect.
    if (caps.HasZ) ThrottleSetting = 1 - normal(position.Z, caps.ZMin, caps.ZMax);
    if (caps.HasR) rudder = deadZone((normal(position.R, caps.RMin, caps.RMax) - 0.5f) * 2);
    if (caps.HasPOV)
        if (TDVAirplane* airplane = Airplane(); airplane && airplane->World())
            if (TDVViewerCam* camera = airplane->World()->FindViewerCam(airplane->Name())) {
                camera->LookActive = position.POV != JoystickPOVCentered;
                // The hat reports hundredths of a degree: 9000 becomes 90.
                camera->LookAngle = static_cast<float>(position.POV * 0.01);
            }
    static const int ButtonFunctions[4] = {cfFirePrimary, cfFireAlternate, cfThrottleAfterBurner,
                                           cfTargetAimed};
    // Buttons only switch flags on, so a key held for the same function still counts.
    for (int button = 0; button < 4; ++button)
        if (position.Buttons & (1u << button))
            CurrentState[static_cast<size_t>(ButtonFunctions[button])] = true;
}

void TDVControlerUI::FireKeys() {
    const TDVAirplane* airplane = Airplane();
    // A weapon group whose name starts with '!' fires in every step while the key is held; others
    // fire once per press.
    const bool automatic =
        airplane && !airplane->CurrentWeaponGroup.empty() && airplane->CurrentWeaponGroup[0] == '!';
    if (automatic ? IsHeld(cfFirePrimary) : WasPressed(cfFirePrimary)) Fire(true);
    if (automatic ? IsHeld(cfFireAlternate) : WasPressed(cfFireAlternate)) Fire(false);
}

void TDVControlerUI::OtherFunctions() {
    if (WasPressed(cfWeaponNext)) CycleWeapons(true);
    if (WasPressed(cfWeaponPrevious)) CycleWeapons(false);
    if (WasPressed(cfTargetNext)) CycleTargets(true);
    if (WasPressed(cfTargetPrevious)) CycleTargets(false);
    if (WasPressed(cfTargetNearestEnemy)) TargetNearestEnemy();
    if (WasPressed(cfTargetAimed)) TargetAimed();
    if (WasPressed(cfDropDecoy)) DropDecoy();
    if (WasPressed(cfFireControl)) FireControl();
    // The air brake is ordered anew in each step while its key is held, unlike the functions
    // around it, which act once per press.
    if (IsHeld(cfAirBrake)) AirBrake();
    // The numbers are those ReceiveOrder of the computer pilot expects: 0 follow, 1 engage the
    // leader's target, 2 cover.
    if (WasPressed(cfWingmanFollowMe)) WingLeaderOrder(0);
    if (WasPressed(cfWingmanEngageTarget)) WingLeaderOrder(1);
    if (WasPressed(cfWingmanCoverMe)) WingLeaderOrder(2);
    if (WasPressed(cfCycleCamera))
        if (TDVAirplane* airplane = Airplane(); airplane && airplane->World())
            airplane->World()->CycleViewerCam(airplane->Name());
}
