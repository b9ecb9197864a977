// dravex: the game and its command-line tools.

#include "core/DataPaths.h"
#include "core/ScriptReader.h"
#include "demos/EffectsDemo.h"
#include "demos/SceneDemo.h"
#include "engine/base/FileService.h"
#include "frontend/GameWindow.h"
#include "headless/HeadlessRunner.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace {

const char* const Usage =
    "usage: dravex [--windowed] [--size WxH] [--data DIR] [--config DIR] [--options FILE] [--mission FILE]\n"
    "       dravex --headless --mission FILE [--seconds S | --ticks N] [--input FILE] [--report FILE]\n"
    "              [--trace FILE [--trace-every T]] [--summary] [--data DIR] [--options FILE]\n"
    "       dravex --check FILE [--data DIR] [--options FILE]\n"
    "       dravex --preprocess FILE [--data DIR]\n"
    "       dravex [--windowed] [--size WxH] [--mission FILE] [--input FILE] --screenshot FILE [--frames N]\n"
    "       dravex --scene-demo | --effects-demo DIR\n"
    "  with no arguments: free flight over the desert, or without a display the demonstration\n"
    "  match played headless with its summary\n"
    "  --preprocess FILE  print a script as the loaders see it (includes, comments\n"
    "                     and blocks expanded), one line per line\n"
    "  --input FILE       keys pressed and released at given world ticks instead of\n"
    "                     the keyboard (lines TICK down KEY, TICK up KEY, TICK wheel D)\n"
    "  --data DIR         the folder that holds the data folders (default: the\n"
    "                     folder of the program)\n"
    "  --help             show this text\n";

// What the command line asks for. Every option is one row of OptionTable below.
struct TCommandLine {
    bool Help = false;
    std::string Preprocess; // FILE of --preprocess
    std::string DataDir;    // DIR of --data
};

// A command line the program does not understand; main prints the usage.
class EUsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TOption {
    const char* Name;
    std::string TCommandLine::*Value; // the field that takes the option's argument, or nullptr
    bool TCommandLine::*Flag;         // the field set by an option without argument, or nullptr
};

const TOption OptionTable[] = {
    {"--help", nullptr, &TCommandLine::Help},
    {"--preprocess", &TCommandLine::Preprocess, nullptr},
    {"--data", &TCommandLine::DataDir, nullptr},
};

TCommandLine ParseCommandLine(const std::vector<std::string>& args) {
    TCommandLine line;
    for (size_t i = 0; i < args.size(); ++i) {
        const TOption* option = nullptr;
        for (const TOption& candidate : OptionTable)
            if (args[i] == candidate.Name) option = &candidate;
        if (!option) throw EUsageError("unknown option " + args[i]);
        if (option->Flag) {
            line.*(option->Flag) = true;
            continue;
        }
        if (i + 1 >= args.size() || args[i + 1].empty())
            throw EUsageError(std::string(option->Name) + " needs a value");
        line.*(option->Value) = args[++i];
    }
    return line;
}

// The folder of the running program, where the data folders sit.
std::string ProgramFolder(const char* argv0) {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty()) exe = std::filesystem::absolute(argv0 ? argv0 : "", ec);
    return exe.parent_path().string();
}

// Prints the preprocessed script on stdout; errors propagate.
void RunPreprocess(const TCommandLine& line) {
    TStringList lines(LoadLinesFromFile(line.Preprocess));
    Preprocess(lines, line.Preprocess);
    for (const std::string& text : lines.Lines) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fputc('\n', stdout);
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) throw std::runtime_error("cannot write the output");
}

} // namespace

int main(int argc, char** argv) {
    // The scene engine's reference scene: in a window, or rendered to a screenshot.
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--scene-demo")
            return RunSceneDemo(std::vector<std::string>(argv + 1, argv + argc));
    // The world's fire, smoke and explosion effects over the desert, three frames to PNG.
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--effects-demo")
            return RunEffectsDemo(std::vector<std::string>(argv + 1, argv + argc));
    // The headless runner and the mission check: no window, GL or sound device.
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--headless")
            return RunHeadless(std::vector<std::string>(argv + 1, argv + argc), ProgramFolder(argv[0]));
        if (std::string(argv[i]) == "--check")
            return RunCheck(std::vector<std::string>(argv + 1, argv + argc), ProgramFolder(argv[0]));
    }
    // No mode at all: what a player gets from ./play. Without a display the demonstration
    // match runs headless and its summary is printed.
    if (argc == 1) {
        const char* display = std::getenv("DISPLAY");
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        if ((!display || !*display) && (!wayland || !*wayland)) {
            std::printf("No display: playing the demonstration match headless.\n");
            std::fflush(stdout);
            return RunHeadless({"--mission", "Demo.mis", "--seconds", "90", "--summary"},
                               ProgramFolder(argv[0]));
        }
        return RunGame({}, ProgramFolder(argv[0]));
    }
    // Play mode with its options: a window, a mission, a screenshot of the game.
    bool preprocess = false;
    for (int i = 1; i < argc; ++i) preprocess = preprocess || std::string(argv[i]) == "--preprocess";
    if (!preprocess)
        for (int i = 1; i < argc; ++i)
            for (const char* option : {"--windowed", "--size", "--mission", "--data", "--config", "--options",
                                       "--screenshot", "--input"})
                if (std::string(argv[i]) == option)
                    return RunGame(std::vector<std::string>(argv + 1, argv + argc), ProgramFolder(argv[0]));
    TCommandLine line;
    try {
        line = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
        if (line.Help) {
            std::fputs(Usage, stdout);
            return 0;
        }
        if (line.Preprocess.empty()) throw EUsageError("nothing to do");
    } catch (const EUsageError& e) {
        std::fprintf(stderr, "dravex: %s\n%s", e.what(), Usage);
        return 2;
    }

    try {
        std::error_code ec;
        if (!line.DataDir.empty() && !std::filesystem::is_directory(line.DataDir, ec))
            throw std::runtime_error("data folder not found: \"" + line.DataDir + "\"");
        InstallDataFolderHooks(line.DataDir.empty() ? ProgramFolder(argv[0]) : line.DataDir);
        RunPreprocess(line);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 2;
    }
    return 0;
}
