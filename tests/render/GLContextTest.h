#pragma once
// A test fixture whose suite runs with a GL context current: a small window on SDL's
// offscreen driver, made before the suite's first test and closed after its last. The
// tests draw offscreen (memory viewers), so the window's own size does not matter.

#include "engine/platform/PlatformWindow.h"

#include <gtest/gtest.h>

#include <memory>

class TGLContextTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        TWindowSettings settings;
        settings.Width = 64;
        settings.Height = 64;
        Window() = std::make_unique<TPlatformWindow>(settings);
    }
    static void TearDownTestSuite() { Window().reset(); }

private:
    static std::unique_ptr<TPlatformWindow>& Window() {
        static std::unique_ptr<TPlatformWindow> window;
        return window;
    }
};
