#include "engine/audio/SoundSystem.h"

#include "engine/audio/OpenALSoundManager.h"
#include "engine/audio/SilentSoundManager.h"
#include "engine/audio/SoundDecoder.h"

#include <cstdio>

std::unique_ptr<TGLSoundManager> CreateSoundManager(bool useDevice) {
    InstallSoundDecoder();
    if (useDevice) {
        auto openal = std::make_unique<TGLSMOpenAL>();
        if (openal->SetActive(true)) return openal;
        static bool told = false;
        if (!told) {
            told = true;
            std::fprintf(stderr, "sound: %s; playing without sound\n", openal->LastError().c_str());
        }
    }
    auto silent = std::make_unique<TGLSMSilent>();
    silent->SetActive(true);
    return silent;
}
