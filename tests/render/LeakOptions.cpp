// The GL driver (Mesa, loaded and unloaded by EGL) leaves allocations that LeakSanitizer
// cannot attribute once the driver is unmapped, so leak checking is off in this executable;
// the scene graph's own code is leak-checked by the engine tests.
extern "C" const char* __asan_default_options() {
    return "detect_leaks=0";
}
