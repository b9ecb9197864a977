// dravex: the game and its command-line tools.

#include "core/BuildInfo.h"
#include "core/CommandLine.h"
#include "core/DataPaths.h"
#include "core/ScriptReader.h"
#include "demos/EffectsDemo.h"
#include "demos/SceneDemo.h"
#include "engine/base/Errors.h"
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

// The folder of the running program, where the data folders sit.
std::string ProgramFolder(const char* argv0) {
    std::error_code ec;
    // The link names the running binary, so the data is found from any working directory. Where it
    // cannot be read, the error code is set instead of an exception thrown, and the next line
    // falls back to argv[0], made absolute against the current directory.
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty()) exe = std::filesystem::absolute(argv0 ? argv0 : "", ec);
    // Beside the program (a build), or in its installed share folder.
    return GameDataRoot(exe.parent_path().string());
}

// Prints the preprocessed script on stdout; errors print "error: ..." and give status 2.
int RunPreprocess(const TCommandLine& line, const std::string& programFolder) {
    try {
        std::error_code ec;
        // A mistyped --data is refused here by name, before the hooks are installed on it. With
        // the error code form, a path that cannot be examined counts as no folder rather than
        // throwing.
        if (!line.DataDir.empty() && !std::filesystem::is_directory(line.DataDir, ec))
            throw std::runtime_error("data folder not found: \"" + line.DataDir + "\"");
        InstallDataFolderHooks(line.DataDir.empty() ? programFolder : line.DataDir);
        TStringList lines(LoadLinesFromFile(line.ModeFile));
        Preprocess(lines, line.ModeFile);
        for (const std::string& text : lines.Lines) {
            std::fwrite(text.data(), 1, text.size(), stdout);
            std::fputc('\n', stdout);
        }
        // Output is buffered, so a full disk may show first at the flush; ferror adds failures of
        // the writes above. Either gives status 2, so a cut-off script is not taken for a whole
        // one.
        if (std::fflush(stdout) != 0 || std::ferror(stdout))
            throw std::runtime_error("cannot write the output");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", ErrorText(e).c_str());
        return 2;
    }
    return 0;
}

// No argument at all: what a player gets from ./play. Without a display the demonstration
// match runs headless and its summary is printed.
int RunDefault(const std::string& programFolder) {
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // A variable that is set but empty counts as unset: DISPLAY="" with no WAYLAND_DISPLAY leads
    // to the headless match.
    if ((display && *display) || (wayland && *wayland)) return RunGame(TCommandLine{}, programFolder);
    std::printf("No display: playing the demonstration match headless.\n");
    // Flushed so that this line stands ahead of errors on stderr when stdout goes to a file or
    // pipe.
    std::fflush(stdout);
    return RunHeadless({"--headless", "--mission", "Demo.mis", "--seconds", "90", "--summary"},
                       programFolder);
}

} // namespace

int main(int argc, char** argv) {
    const std::string programFolder = ProgramFolder(argv[0]);
    if (argc == 1) return RunDefault(programFolder);
    TCommandLine line;
    try {
        line = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const EUsageError& e) {
        std::fprintf(stderr, "dravex: %s\n%s", e.what(), CommandLineHelp().c_str());
        return 2;
    }
    // Once parsing succeeds, help wins over version and both win over the mode, so nothing is
    // started.
    if (line.Help) {
        std::fputs(CommandLineHelp().c_str(), stdout);
        return 0;
    }
    if (line.Version) {
        std::puts(VersionText().c_str());
        return 0;
    }
    switch (line.Mode) {
    case TProgramMode::Headless:
        return RunHeadless(line, programFolder);
    case TProgramMode::Check:
        return RunCheck(line, programFolder);
    case TProgramMode::Preprocess:
        return RunPreprocess(line, programFolder);
    case TProgramMode::SceneDemo:
        return RunSceneDemo(line);
    case TProgramMode::EffectsDemo:
        return RunEffectsDemo(line);
    case TProgramMode::Play:
        break;
    }
    // Play breaks out of the switch to here; the other listed modes have returned.
    return RunGame(line, programFolder);
}
