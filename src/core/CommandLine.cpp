/*
 * Turns the argument list into a TCommandLine and writes the usage and option texts from the same
 * rows. ParseCommandLine finds each argument by its exact name, lets that row's Read store the
 * value, and checks the modes only after the whole list is read, so an option may stand before the
 * mode it belongs to. Mistakes it finds leave as EUsageError, so the caller never gets a
 * half-filled line. CommandLineOptions and CommandLineUsage give plain data, which CommandLineHelp
 * lays out in columns.
 */
#include "core/CommandLine.h"

#include "core/PropertyText.h"

#include <charconv>
#include <cmath>
#include <functional>

namespace {

// The modes an option is taken in, as bits.
enum : unsigned {
    // Each bit is 1 shifted by the mode's enum value: Play is 0 and gives 1, Headless is 1 and
    // gives 2, SceneDemo is 4 and gives 16. ModeNames below relies on the same order.
    mPlay = 1 << static_cast<int>(TProgramMode::Play),
    mHeadless = 1 << static_cast<int>(TProgramMode::Headless),
    mCheck = 1 << static_cast<int>(TProgramMode::Check),
    mPreprocess = 1 << static_cast<int>(TProgramMode::Preprocess),
    mSceneDemo = 1 << static_cast<int>(TProgramMode::SceneDemo),
    mEffectsDemo = 1 << static_cast<int>(TProgramMode::EffectsDemo),
    mWindows = mPlay | mSceneDemo,
    // Eight bits, while the six modes together make only 63. CommandLineOptions tests for equality
    // with mAll, so a row for every mode must use mAll itself to be listed without mode names.
    mAll = 0xFF,
};

struct TOptionRow {
    const char* Name;
    // Steers the parser too: with a name here the next argument is consumed as the value, with
    // nullptr none is.
    const char* Value; // the value's name in the help, or nullptr for a flag
    unsigned Modes;    // the modes that take it
    const char* Help;
    // Reads the value (empty for a flag) into the line; raises EUsageError.
    std::function<void(TCommandLine& line, const std::string& value)> Read;
};

int NumberFrom1(const std::string& text, const std::string& option, int max) {
    int value = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character it cannot use and still reports success, so the end
    // pointer is compared as well: "12x" reads as 12 but is refused. Empty text, a leading space
    // or plus sign, and a number too big for int set the error code.
    if (r.ec != std::errc() || r.ptr != text.data() + text.size() || value < 1 || value > max)
        throw EUsageError(option + " needs a number from 1 to " + std::to_string(max) + ", not \"" + text +
                          "\"");
    return value;
}

// A count of steps: the value (a real of 0 or more) times scale.
int64_t Count(const std::string& option, const std::string& text, double scale) {
    double value = 0;
    // The cap applies to the scaled count and keeps llround far inside the range of int64_t.
    if (!TryStrToFloat(text, value) || value < 0 || value * scale > 1e12)
        throw EUsageError(option + " needs a number of 0 or more, not \"" + text + "\"");
    // Rounds to the nearest step: "--seconds 0.125" with scale 100 is 12.5 and becomes 13 ticks,
    // while 0.004 becomes 0.
    return static_cast<int64_t>(std::llround(value * scale));
}

// Writes mode and file together, so no file of an earlier mode option stays behind. Refusing a
// second mode is left to ParseCommandLine, which compares the mode before and after Read.
void SetMode(TCommandLine& line, TProgramMode mode, const std::string& file) {
    line.Mode = mode;
    line.ModeFile = file;
}

const std::vector<TOptionRow>& Table() {
    using L = TCommandLine;
    using S = const std::string&;
    // Built on the first call and kept until the program ends, so the row pointers handed out by
    // Find stay valid.
    static const std::vector<TOptionRow> rows = {
        // Modes.
        {"--headless", nullptr, mHeadless,
         "run a mission with no window, GL or sound; print its report (JSON)",
         [](L& l, S) { SetMode(l, TProgramMode::Headless, ""); }},
        {"--check", "FILE", mCheck, "load a mission headless and report its first error (exit 0 or 2)",
         [](L& l, S v) {
             SetMode(l, TProgramMode::Check, v);
             // The checked file is also the mission to load. --mission cannot replace it, because
             // that row leaves out mCheck.
             l.Mission = v;
         }},
        {"--preprocess", "FILE", mPreprocess,
         "print a script as the loaders see it (includes, comments and blocks expanded)",
         [](L& l, S v) { SetMode(l, TProgramMode::Preprocess, v); }},
        {"--scene-demo", nullptr, mSceneDemo,
         "the scene engine's reference scene on the desert under the sky",
         [](L& l, S) { SetMode(l, TProgramMode::SceneDemo, ""); }},
        {"--effects-demo", "DIR", mEffectsDemo,
         "a fighter set on fire exploding over the desert: three PNGs into DIR",
         [](L& l, S v) { SetMode(l, TProgramMode::EffectsDemo, v); }},
        {"--help", nullptr, mAll, "print the usage and every option", [](L& l, S) { l.Help = true; }},
        {"--version", nullptr, mAll, "print the program's name, version and the commit it was built from",
         [](L& l, S) { l.Version = true; }},
        // Data and settings.
        {"--data", "DIR", mPlay | mHeadless | mCheck | mPreprocess | mEffectsDemo,
         "the folder that holds the data folders (default: the folder of the program)",
         [](L& l, S v) { l.DataDir = v; }},
        {"--config", "DIR", mPlay, "the player's config folder (default: $XDG_CONFIG_HOME/dravex)",
         [](L& l, S v) { l.ConfigDir = v; }},
        {"--options", "FILE", mPlay | mHeadless | mCheck, "use this options file instead of the player's",
         [](L& l, S v) { l.OptionsFile = v; }},
        {"--mission", "FILE", mPlay | mHeadless, "start that mission at once",
         [](L& l, S v) { l.Mission = v; }},
        {"--input", "FILE", mPlay | mHeadless,
         "keys pressed and released at given ticks of 10 ms instead of the keyboard (lines TICK down KEY, "
         "TICK up KEY, TICK wheel D): the world's ticks headless, the window's clock in play, where the "
         "keys also reach the menus. KEY is a name (A, Space, LBUTTON, PAGE UP) or a key code; digits "
         "alone are always a code, so \"1\" is the left mouse button and the key 1 is \"49\"",
         [](L& l, S v) { l.InputFile = v; }},
        {"--replay", "FILE", mPlay,
         "play back a match recorded by this version (the last 20 are kept in $XDG_DATA_HOME/dravex/replays)",
         [](L& l, S v) { l.ReplayFile = v; }},
        // Windows.
        {"--windowed", nullptr, mWindows, "in a window instead of full screen",
         [](L& l, S) { l.Windowed = true; }},
        {"--size", "WxH", mWindows, "the window's size in pixels (default 1024x768)",
         [](L& l, S v) {
             // Splits at the first x: "1280x720" gives "1280" and "720". In "1280x720x2" the
             // second part is "720x2", which NumberFrom1 refuses, as it does the empty part of
             // "x720".
             const size_t x = v.find_first_of("xX");
             if (x == std::string::npos) throw EUsageError("--size needs WxH, not \"" + v + "\"");
             l.Width = NumberFrom1(v.substr(0, x), "--size", 16384);
             l.Height = NumberFrom1(v.substr(x + 1), "--size", 16384);
         }},
        {"--screenshot", "FILE", mWindows,
         "render N frames, save the last as PNG, print `N frames in S s (F fps)` and exit",
         [](L& l, S v) { l.Screenshot = v; }},
        {"--frames", "N", mWindows, "the frames of --screenshot (default 1)",
         [](L& l, S v) { l.Frames = NumberFrom1(v, "--frames", 1000000); }},
        // Headless runs.
        {"--seconds", "S", mHeadless, "how long to play, in seconds of game time (default 60)",
         [](L& l, S v) { l.Ticks = Count("--seconds", v, 100); }},
        {"--ticks", "N", mHeadless, "how long to play, in steps of 10 ms",
         [](L& l, S v) { l.Ticks = Count("--ticks", v, 1); }},
        {"--report", "FILE", mHeadless, "write the report there instead of on stdout",
         [](L& l, S v) { l.ReportFile = v; }},
        {"--trace", "FILE", mHeadless,
         "write every mobile's position and velocity there, one JSON line a trace step",
         [](L& l, S v) { l.TraceFile = v; }},
        {"--trace-every", "T", mHeadless, "a trace line every T steps (default 100)",
         [](L& l, S v) { l.TraceEvery = std::max<int64_t>(1, Count("--trace-every", v, 1)); }},
        {"--summary", nullptr, mHeadless, "print a few lines for people instead of the report",
         [](L& l, S) { l.Summary = true; }},
        {"--seed", "N", mHeadless,
         "for mission authors: once the mission is loaded the random sequence starts again from N "
         "(0 to 4294967295), so that runs differ from each other",
         [](L& l, S v) {
             // Count lets values up to 1e12 through, so the 32-bit limit needs its own test. Count
             // gives no negative number, which leaves -1 free to mean that no seed was given.
             const int64_t seed = Count("--seed", v, 1);
             if (seed > 4294967295LL)
                 throw EUsageError("--seed needs a number from 0 to 4294967295, not \"" + v + "\"");
             l.Seed = seed;
         }},
        {"--player-pilot", "LEVEL", mHeadless,
         "for mission authors: a computer pilot of that skill (Harmless, Noob, Recruit, Soldier, Veteran, "
         "Ace) flies the player's airplane, respawned ones included, engaging the enemies; the difficulty "
         "moves the mission's pilots, not this one",
         [](L& l, S v) {
             // Compared letter for letter, so "ace" is refused. The help line and the error
             // message repeat these names and must change with them.
             static const char* const Levels[] = {"Harmless", "Noob", "Recruit", "Soldier", "Veteran", "Ace"};
             for (const char* level : Levels)
                 if (v == level) {
                     l.PlayerPilot = v;
                     return;
                 }
             throw EUsageError(
                 "--player-pilot needs Harmless, Noob, Recruit, Soldier, Veteran or Ace, not \"" + v + "\"");
         }},
    };
    return rows;
}

const TOptionRow* Find(const std::string& name) {
    for (const TOptionRow& row : Table())
        if (name == row.Name) return &row;
    return nullptr;
}

// Names a mode for error messages. Play has no option of its own, hence the words: "--seed is not
// an option of play mode".
const char* ModeOption(TProgramMode mode) {
    switch (mode) {
    case TProgramMode::Headless:
        return "--headless";
    case TProgramMode::Check:
        return "--check";
    case TProgramMode::Preprocess:
        return "--preprocess";
    case TProgramMode::SceneDemo:
        return "--scene-demo";
    case TProgramMode::EffectsDemo:
        return "--effects-demo";
    case TProgramMode::Play:
        break;
    }
    return "play mode";
}

} // namespace

TCommandLine ParseCommandLine(const std::vector<std::string>& args) {
    TCommandLine line;
    // Remembers the rows for the mode check after the loop, since the final mode is not known yet.
    std::vector<const TOptionRow*> given;
    for (size_t i = 0; i < args.size(); ++i) {
        const TOptionRow* row = Find(args[i]);
        if (!row) throw EUsageError("unknown option " + args[i]);
        std::string value;
        if (row->Value) {
            // The next argument is taken whatever it looks like: in "--seed -1" the "-1" reaches
            // Count, which refuses it. An empty argument counts as missing.
            if (i + 1 >= args.size() || args[i + 1].empty()) throw EUsageError(args[i] + " needs a value");
            value = args[++i];
        }
        const TProgramMode before = line.Mode;
        row->Read(line, value);
        // Play is the starting mode, so the first mode option may replace it. "--headless --check
        // a.mis" goes from Headless to Check and is refused; the same mode option twice passes,
        // and the last file wins.
        if (before != TProgramMode::Play && line.Mode != before)
            throw EUsageError(std::string(ModeOption(before)) + " and " + row->Name + " are two modes");
        given.push_back(row);
    }
    // Help and version skip the checks below, so "--help --seed 5" is accepted. Unknown options
    // and bad values have already been refused in the loop, even those after --help.
    if (line.Help || line.Version) return line;
    // For Headless the mask is 2: --input carries 1 + 2 = 3 and passes, --replay carries only 1
    // and is refused.
    const unsigned mode = 1u << static_cast<int>(line.Mode);
    for (const TOptionRow* row : given)
        if (!(row->Modes & mode))
            throw EUsageError(std::string(row->Name) + " is not an option of " + ModeOption(line.Mode));
    if (line.Mode == TProgramMode::Headless && line.Mission.empty())
        throw EUsageError("--mission FILE is required");
    return line;
}

std::vector<TOptionHelp> CommandLineOptions() {
    // Indexed by the enum value; a new mode needs a name here and a higher limit in the loop
    // below.
    static const char* const ModeNames[] = {"play",       "headless",   "check",
                                            "preprocess", "scene-demo", "effects-demo"};
    std::vector<TOptionHelp> options;
    for (const TOptionRow& row : Table()) {
        TOptionHelp& option = options.emplace_back();
        option.Name = row.Name;
        // A std::string must not be built from a null pointer, so a flag gets "" instead.
        option.Value = row.Value ? row.Value : "";
        option.Help = row.Help;
        // --windowed has the bits 1 and 16 and gives "play, scene-demo"; a row with mAll keeps the
        // list empty.
        if (row.Modes != mAll)
            for (int m = 0; m < 6; ++m)
                if (row.Modes & (1u << m))
                    option.Modes += (option.Modes.empty() ? "" : ", ") + std::string(ModeNames[m]);
    }
    return options;
}

std::vector<TUsageHelp> CommandLineUsage() {
    return {
        {"[OPTION...]", "play the game"},
        {"--headless --mission FILE [OPTION...]", ""},
        {"--check FILE | --preprocess FILE | --scene-demo | --effects-demo DIR [OPTION...]", ""},
        {"--help | --version", ""},
    };
}

std::string CommandLineHelp() {
    std::string text;
    for (const TUsageHelp& usage : CommandLineUsage()) {
        std::string line = (text.empty() ? "usage: dravex " : "       dravex ") + usage.Args;
        if (!usage.What.empty()) {
            // Pads only shorter lines, because resize would cut a longer one. "usage: dravex
            // [OPTION...]" has 25 characters and grows to 42 before the description.
            if (line.size() < 42) line.resize(42, ' ');
            line += " " + usage.What;
        }
        text += line + "\n";
    }
    text += "  with no arguments and no display: the demonstration match played headless, with its summary\n"
            "options (the modes that take each in brackets):\n";
    for (const TOptionHelp& option : CommandLineOptions()) {
        std::string head = "  " + option.Name + (option.Value.empty() ? "" : " " + option.Value);
        // "--player-pilot LEVEL" with its indent fills the 22 columns exactly; a longer head would
        // push its own help text to the right.
        if (head.size() < 22) head.resize(22, ' ');
        text += head + " " + option.Help;
        if (!option.Modes.empty()) text += " [" + option.Modes + "]";
        text += "\n";
    }
    return text;
}
