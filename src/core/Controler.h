#pragma once
// Controllers: what moves a mobile (a pilot flying an airplane, gravity for rounds),
// and the registry of controller classes by name.

#include "core/GameEngineObject.h"

#include <functional>
#include <memory>
#include <string>

class TGameEngine;
class TMobile;

class TControler : public TGameEngineObject {
public:
    TControler() = default;
    // Clears its mobile's Controler link.
    ~TControler() override;

    // The controlled mobile (not owned: the mobile owns its controller), or none.
    TMobile* Controlled() const { return FControlled; }
    // Links this controller and the mobile both ways; the mobile then owns it. A controller the
    // mobile had before is unlinked and freed (the mobile owned it). With none, unlinks only:
    // the caller then owns the controller.
    virtual void SetControlled(TMobile* mobile);
    // The engine of the controlled mobile, or none.
    TGameEngine* GameEngine() const;

    // Another controller (not owned) that receives a copy of every step, notification and command.
    TControler* Recorder = nullptr;

    // Steers for one step of dt seconds (the base passes the step to the Recorder).
    void Progress(double dt) override;
    // Reacts to a notification of the mobile (the base passes it to the Recorder).
    virtual void Notify(TMobile* other, unsigned char operation);

private:
    TMobile* FControlled = nullptr;
};

// Lets its mobile fall: adds (0, 0, -10 dt) to the mobile's velocity each step.
class TControlerGravity : public TControler {
public:
    void Progress(double dt) override;
};

// A factory of one controller class.
using TControlerFactory = std::function<std::unique_ptr<TControler>()>;

// Registers a controller class under its class name (looked up ignoring letter case).
void RegisterControlerClass(const std::string& className, TControlerFactory factory);
template <class T> void RegisterControlerClass(const std::string& className) {
    RegisterControlerClass(className, [] { return std::unique_ptr<TControler>(new T()); });
}
// The factory of the named class, or none when the name is unknown.
const TControlerFactory* FindControlerClass(const std::string& className);
