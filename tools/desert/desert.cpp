// desert: makes the game's terrain and its colour picture.
//   desert HTF_FILE JPEG_FILE       the height tile file and the terrain texture
//   desert --preview DIR            also pictures to look at: the texture scaled down, a shaded
//                                   relief and views from the central plains (PNG)
// Exits with status 2 and a message when a file cannot be written.

#include "DesertTerrain.h"

#include "engine/base/FileService.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>

namespace {

void Report(const desert::TDesert& d) {
    int lo = 32767, hi = -32768;
    for (int16_t h : d.Heights.Samples) {
        lo = std::min<int>(lo, h);
        hi = std::max<int>(hi, h);
    }
    // The central plains, where missions start.
    int clo = 32767, chi = -32768;
    for (int y = 512 - 40; y < 512 + 40; ++y)
        for (int x = 512 - 40; x < 512 + 40; ++x) {
            clo = std::min<int>(clo, d.Heights.At(x, y));
            chi = std::max<int>(chi, d.Heights.At(x, y));
        }
    std::printf("desert: heights %d to %d (%.0f to %.0f world units); centre %d to %d\n", lo, hi,
                lo * desert::kWorldPerHeightUnit, hi * desert::kWorldPerHeightUnit, clo, chi);
}

} // namespace

int main(int argc, char** argv) {
    std::string htf, jpeg, preview;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--preview" && i + 1 < argc)
            preview = argv[++i];
        else if (htf.empty())
            htf = a;
        else if (jpeg.empty())
            jpeg = a;
        else {
            std::cerr << "usage: desert [HTF_FILE JPEG_FILE] [--preview DIR]\n";
            return 2;
        }
    }
    if (preview.empty() && jpeg.empty()) {
        std::cerr << "usage: desert [HTF_FILE JPEG_FILE] [--preview DIR]\n";
        return 2;
    }
    try {
        auto start = std::chrono::steady_clock::now();
        desert::TDesert d = desert::MakeDesert();
        Report(d);
        if (!htf.empty()) WriteFileAtomically(htf, PackHeightTileFile(d.Heights, true, 0, htf));
        TImage texture = desert::MakeTexture(d, 2);
        if (!jpeg.empty()) SaveBytesToFile(jpeg, EncodeJPEG(texture, 90));
        if (!preview.empty()) {
            SaveBytesToFile(preview + "/desert-texture.png", EncodePNG(desert::Shrink(texture, 2)));
            SaveBytesToFile(preview + "/desert-relief.png", EncodePNG(desert::MakeRelief(d.Heights)));
            struct View {
                const char* name;
                float x, y, eye, yaw;
            } views[] = {{"desert-view-west", 512, 512, 1500, 225},
                         {"desert-view-east", 512, 512, 1500, 45},
                         {"desert-view-mesa", 600, 380, 2500, 160},
                         {"desert-view-low", 470, 560, 400, 120}};
            for (const View& v : views)
                SaveBytesToFile(
                    preview + "/" + v.name + ".png",
                    EncodePNG(desert::MakeView(d.Heights, texture, v.x, v.y, v.eye, v.yaw, 960, 540)));
        }
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("desert: done in %.1f s\n", seconds);
    } catch (const std::exception& e) {
        std::cerr << "desert: " << e.what() << "\n";
        return 2;
    }
    return 0;
}
