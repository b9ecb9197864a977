#pragma once
// Mobiles for the tests of removals: one whose answer to a removal fails, as a wingman's radio
// call without its voice set does, and one that counts its own freeing.

#include "core/Mobile.h"
#include "engine/base/Errors.h"

struct TFailingListener : TMobile {
    using TMobile::TMobile;
    void Notify(TMobile* other, unsigned char operation) override {
        if (operation == opRemoved) throw EFileError("File not found: \"Combat_Tavrin.voice\"");
        TMobile::Notify(other, operation);
    }
};

struct TCountedMobile : TMobile {
    int* Freed;
    TCountedMobile(TGameEngine* engine, int* freed) : TMobile(engine), Freed(freed) {}
    ~TCountedMobile() override { ++*Freed; }
};
