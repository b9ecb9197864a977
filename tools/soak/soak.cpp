// dravex_soak --mission FILE --seconds S [--every S] [--data DIR] [--options FILE]
// Plays a mission headless for S seconds of game time, again whenever a match ends, and
// reports the resident size and the heap in use every --every seconds of game time.

#include "headless/HeadlessRunner.h"

#include <filesystem>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const std::string folder =
        std::filesystem::absolute(std::filesystem::path(argv[0])).parent_path().string();
    return RunSoak(args, folder);
}
