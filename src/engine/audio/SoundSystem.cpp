#include "engine/audio/SoundSystem.h"

#include "engine/audio/OpenALSoundManager.h"
#include "engine/audio/SilentSoundManager.h"
#include "engine/audio/SoundDecoder.h"

#include <cstdio>
#include <cstdlib>

std::unique_ptr<TGLSoundManager> CreateSoundManager(bool useDevice) {
    InstallSoundDecoder();
    if (useDevice) {
        // Our own line below says when no device opens; OpenAL's log would repeat it (a
        // player's own ALSOFT_LOGLEVEL still wins).
        setenv("ALSOFT_LOGLEVEL", "0", 0);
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
