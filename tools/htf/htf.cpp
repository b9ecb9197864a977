// htf: the height tile file tool.
//   htf pack IN.pgm OUT.htf [--wrap] [--offset N] [--default-z N]
//   htf info FILE
//   htf height FILE X Y [--no-wrap]
// Malformed input and bad arguments exit with status 2 and a message on stderr.

#include "HeightTileWriter.h"

#include "engine/base/Errors.h"
#include "engine/base/FileService.h"
#include "engine/terrain/HeightTileFile.h"
#include "engine/terrain/HeightTileFileHDS.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

namespace {

// Kept apart from other errors so that main prints the usage text for wrong arguments only, not
// for a bad file.
struct TUsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

const char* const kUsage = "usage: htf pack IN.pgm OUT.htf [--wrap] [--offset N] [--default-z N]\n"
                           "       htf info FILE\n"
                           "       htf height FILE X Y [--no-wrap]\n";

// The whole text must be one number within int range: "12x", an empty text and "+5" are refused,
// as from_chars takes no plus sign.
int ParseInt(const std::string& text, const char* what) {
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size())
        throw TUsageError(std::string("bad ") + what + ": \"" + text + "\"");
    return value;
}

float ParseFloat(const std::string& text, const char* what) {
    float value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size())
        throw TUsageError(std::string("bad ") + what + ": \"" + text + "\"");
    return value;
}

std::string FormatFloat(float value) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return ec == std::errc() ? std::string(buffer, end) : "?";
}

// Options and file names may be mixed; the first plain argument is the input and the second the
// output.
int Pack(const std::vector<std::string>& args) {
    std::vector<std::string> files;
    bool wrap = false;
    int offset = 0, defaultZ = 0;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--wrap") {
            wrap = true;
        } else if (args[i] == "--offset" && i + 1 < args.size()) {
            offset = ParseInt(args[++i], "offset");
        } else if (args[i] == "--default-z" && i + 1 < args.size()) {
            defaultZ = ParseInt(args[++i], "default height");
            // Checked here because the cast to int16_t below would otherwise turn 40000 into
            // -25536.
            if (defaultZ < -32768 || defaultZ > 32767)
                throw TUsageError("default height outside -32768..32767");
        } else if (args[i].starts_with("--")) {
            // Also reached when --offset or --default-z comes last, as those branches need a value
            // after them.
            throw TUsageError("unknown option " + args[i]);
        } else {
            files.push_back(args[i]);
        }
    }
    if (files.size() != 2) throw TUsageError("pack needs an input and an output file");
    auto in = CreateFileStream(files[0], TFileMode::fmOpenRead);
    THeightGrid grid = ReadPGM(ReadStreamText(*in, files[0]), files[0], offset);
    // Packing is done before the write is called, so a grid it refuses leaves the output file
    // alone; its message names the input, where the grid came from.
    WriteFileAtomically(files[1], PackHeightTileFile(grid, wrap, int16_t(defaultZ), files[0]));
    return 0;
}

// The summary is taken from the header and index and printed before the tiles are decoded, so it
// can appear even when a bad tile then ends the command with status 2.
int Info(const std::vector<std::string>& args) {
    if (args.size() != 1) throw TUsageError("info needs one file");
    THeightTileFile file(args[0]);
    const THTFHeader& h = file.Header();
    std::cout << "File: " << args[0] << "\n"
              << "Size: " << h.SizeX << " x " << h.SizeY << "\n"
              << "TileSize: " << h.TileSize << "\n"
              << "DefaultZ: " << h.DefaultZ << "\n"
              << "TileIndexOffset: " << h.TileIndexOffset << "\n"
              << "Tiles: " << file.TileIndex().size() << "\n";
    // With no tiles, the starting values 32767 and -32768 would be printed as the range.
    if (!file.TileIndex().empty()) {
        int lo = 32767, hi = -32768;
        for (const THeightTileInfo& t : file.TileIndex()) {
            lo = std::min<int>(lo, t.min);
            hi = std::max<int>(hi, t.max);
        }
        std::cout << "Heights: " << lo << " to " << hi << "\n";
    }
    // Decode every tile, so that a malformed one is found here rather than in the game.
    for (const THeightTileInfo& t : file.TileIndex()) file.GetTile(t.left, t.top);
    return 0;
}

// Anything but --no-wrap is kept as a plain argument, so a negative coordinate such as -5 needs no
// special form.
int Height(const std::vector<std::string>& args) {
    std::vector<std::string> rest;
    bool wrap = true;
    for (const std::string& a : args) {
        if (a == "--no-wrap")
            wrap = false;
        else
            rest.push_back(a);
    }
    if (rest.size() != 3) throw TUsageError("height needs a file, X and Y");
    float x = ParseFloat(rest[1], "X"), y = ParseFloat(rest[2], "Y");
    constexpr int kRendererTileSize = 64;
    TGLHeightTileFileHDS source;
    source.SetInfiniteWrap(wrap);
    source.SetHTFFileName(rest[0]);
    std::cout << FormatFloat(source.InterpolatedHeight(x, y, kRendererTileSize)) << "\n";
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Skips the program name and the command; min keeps the start within argv when no command is
    // given, leaving args empty.
    std::vector<std::string> args(argv + std::min(argc, 2), argv + argc);
    std::string command = argc > 1 ? argv[1] : "";
    // TUsageError derives from std::exception, so its handler has to come first or wrong arguments
    // would no longer bring up the usage text.
    try {
        if (command == "pack") return Pack(args);
        if (command == "info") return Info(args);
        if (command == "height") return Height(args);
        throw TUsageError(command.empty() ? "no command" : "unknown command " + command);
    } catch (const TUsageError& e) {
        std::cerr << "htf: " << e.what() << "\n" << kUsage;
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "htf: " << e.what() << "\n";
        return 2;
    }
}
