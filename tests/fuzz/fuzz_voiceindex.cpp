// Voice set indexes: "Radio.voice" served from memory with a sound; the set is made or refused
// with an error naming the index, and every phrase it holds is spoken or, when its numbers are
// bad, refused with an error naming the index and the phrase.

#include "MemoryFiles.h"
#include "voice/PlaybackChannels.h"
#include "voice/Voice.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool installed = InstallMemoryFileHooks();
    (void)installed;
    SplitMemoryFiles(std::string_view(reinterpret_cast<const char*>(data), size), {"Radio.voice"});
    MemoryFiles()["Radio.mp3"] = "no header: played at 22050 Hz";
    TSilentPlaybackChannels channels;
    std::unique_ptr<TVoice> voice;
    try {
        voice = std::make_unique<TVoice>("Radio.voice", channels);
    } catch (const EDravexError& e) {
        if (std::string(e.what()).find("Radio.voice") == std::string::npos) std::abort();
        return 0;
    }
    for (const std::string& line : TStringList(LoadLinesFromFile("Radio.voice")).Lines)
        voice->Say(line.substr(0, line.find('=')));
    for (int step = 0; step < 200; ++step) {
        channels.Advance(0.01);
        try {
            voice->Progress();
        } catch (const EConvertError& e) {
            if (std::string(e.what()).rfind("Radio.voice: phrase \"", 0) != 0) std::abort();
        }
    }
    return 0;
}
