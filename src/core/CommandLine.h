#pragma once
// The program's command line. Every option of every mode is one row of one table (CommandLine.cpp):
// its name, its value, the modes that take it and its help line; the parser and --help both read
// that table, so adding an option is adding a row.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

// What the program is asked to do.
enum class TProgramMode {
    Play,       // the game (no mode option)
    Headless,   // --headless: a mission with no window, GL or sound
    Check,      // --check FILE: load a mission and report its first error
    Preprocess, // --preprocess FILE: print a script as the loaders see it
    SceneDemo,  // --scene-demo: the scene engine's reference scene
    EffectsDemo // --effects-demo DIR: the world's effects, three pictures
};

struct TCommandLine {
    TProgramMode Mode = TProgramMode::Play;
    bool Help = false;
    bool Version = false;
    // The file or folder of --check, --preprocess and --effects-demo.
    std::string ModeFile;

    // Folders and files (as given; the modes resolve them).
    std::string DataDir, ConfigDir, OptionsFile, Mission, InputFile;
    // Play: a recorded match to play back.
    std::string ReplayFile;
    // Windows: full screen or a window of Width x Height pixels; a screenshot after Frames frames.
    bool Windowed = false;
    int Width = 1024, Height = 768;
    std::string Screenshot;
    int Frames = 1;
    // Headless: how long (steps of 10 ms), where the report and trace go, a trace line every
    // TraceEvery steps, and a summary for people instead of the report.
    int64_t Ticks = 6000;
    std::string ReportFile, TraceFile;
    int64_t TraceEvery = 100;
    bool Summary = false;
    // Headless: the skill level ("Harmless" ... "Ace") of a computer pilot that flies every
    // airplane named "Player" instead of the keys; empty: the mission's own controller.
    std::string PlayerPilot;
    // Headless: the random sequence starts again from this seed once the mission is loaded
    // (before the first step); -1: the mission's own sequence (seed 0 at the load).
    int64_t Seed = -1;
};

// A command line the program does not understand; the message names the option.
class EUsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads the arguments (without the program name). Raises EUsageError for an unknown option, an
// option the mode does not take, a missing or malformed value, two modes, or a missing FILE
// that the mode needs.
TCommandLine ParseCommandLine(const std::vector<std::string>& args);

// One option as --help and the manual page show it: its name, its value's name ("" for a flag),
// its help line, and the modes that take it ("play, headless"; "" when every mode takes it).
struct TOptionHelp {
    std::string Name, Value, Help, Modes;
};

// Every option, in the table's order.
std::vector<TOptionHelp> CommandLineOptions();

// The ways to call the program, the program's name left out ("--headless --mission FILE
// [OPTION...]"), each with what it does ("" for none).
struct TUsageHelp {
    std::string Args, What;
};
std::vector<TUsageHelp> CommandLineUsage();

// The usage text of --help, made from the tables.
std::string CommandLineHelp();

// The manual page dravex(6) in roff, made from the same tables; version and date go in its
// header and footer.
std::string CommandLineManual(const std::string& version, const std::string& date);
