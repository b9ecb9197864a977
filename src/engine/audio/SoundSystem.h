#pragma once
// The game's sound manager: OpenAL Soft on the default device, or, when no device opens,
// the silent manager with the same timing. The game never fails for want of a sound card.

#include "engine/sound/Sound.h"

#include <memory>

// Installs the decoder and returns an active manager: OpenAL when a device opens; otherwise
// a silent one, after one line on stderr (said once per process). useDevice false gives the
// silent manager at once (headless runs).
std::unique_ptr<TGLSoundManager> CreateSoundManager(bool useDevice = true);
