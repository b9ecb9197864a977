// The manual page dravex(6): the usage and every option come from the command-line tables that
// --help is written from, so the page and --help cannot tell different stories.

#include "core/CommandLine.h"

namespace {

// Text made safe for roff: backslashes escaped, a "-" that starts an option or a number (every
// "-" of an option's name) written as a minus sign, and a line that would start with a control
// character protected.
std::string Roff(const std::string& text, bool option = false) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // "\e" prints a backslash. Outside option names the character before a "-" decides: both
        // dashes of "--help" become minus signs, the second because it follows a dash, while the
        // one in "air-combat" stays a hyphen. Testing i == 0 first keeps text[i - 1] inside the
        // string.
        if (c == '\\')
            out += "\\e";
        else if (c == '-' && (option || i == 0 || text[i - 1] == ' ' || text[i - 1] == '-' ||
                              text[i - 1] == '(' || text[i - 1] == '['))
            out += "\\-";
        else
            out += c;
        // A dot or apostrophe at the start of a line makes roff read that line as a request
        // instead of text. "\&" prints nothing but takes the first place, so the character is
        // printed.
        if (c == '\n' && i + 1 < text.size() && (text[i + 1] == '.' || text[i + 1] == '\'')) out += "\\&";
    }
    // The loop only guards characters after a line break, so the very first one is handled here.
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
    return out;
}

// Arguments as a synopsis shows them: options in bold, the names of values in italics, the
// brackets, bars and dots of the notation upright.
std::string Styled(const std::string& args) {
    std::string out;
    size_t i = 0;
    while (i < args.size()) {
        // "[OPTION...]" is cut into an empty word before "[", then "OPTION..." before "]".
        // Neighbouring separators, as in " | ", also give empty words, which write no font codes.
        const size_t end = args.find_first_of(" []|", i);
        const size_t stop = end == std::string::npos ? args.size() : end;
        std::string word = args.substr(i, stop - i);
        std::string dots;
        // The dots come off before the font is chosen and go back after "\fR", so they print
        // upright. A word of three dots alone is left whole.
        if (word.size() > 3 && word.ends_with("...")) {
            dots = "...";
            word.resize(word.size() - 3);
        }
        if (word.starts_with("-"))
            out += "\\fB" + Roff(word, true) + "\\fR" + dots;
        else if (!word.empty())
            out += "\\fI" + Roff(word) + "\\fR" + dots;
        // The separator itself is copied unchanged. After the last word stop equals the size, so
        // nothing is copied and the next i ends the loop.
        if (stop < args.size()) out += args[stop];
        i = stop + 1;
    }
    return out;
}

// The page's prose around the tables.
const char* const Description = R"(.SH DESCRIPTION
Dravex is a single-player arcade jet air-combat game. You fly a fighter over a large desert and
fight computer pilots with guns, guided missiles and decoys, order wingmen by radio, fly through
hoops and pick up bonuses, in missions written as text scripts.
.PP
With no arguments the game starts full screen in the display mode of its options and shows the
main menu over the demonstration match. Up, Down and Enter (or the mouse) choose, Escape pauses a
match, F2 opens the options and the controls configuration, F12 saves a screenshot into the
pictures folder. Without a display (neither
.B DISPLAY
nor
.B WAYLAND_DISPLAY
set) the demonstration match is played headless and its summary is printed.
.PP
The keys of the fighter are those of the chosen key layout (the shipped
.I Default.keys
and
.IR Gamepad.keys ,
or the player's own); the controls configuration lists and changes them. A gamepad or joystick
works beside the keyboard: choose the "Gamepad" layout and tick "Joystick" in the options.
.PP
The other modes are tools for mission authors and developers:
.B \-\-headless
plays a mission with no window, GL or sound and prints its report (JSON) or a summary,
.B \-\-check
loads a mission and reports its errors,
.B \-\-preprocess
prints a script as the loaders see it, and
.B \-\-scene\-demo
and
.B \-\-effects\-demo
show the scene engine's development views.
)";

// Appended without passing through Roff: this is roff source already, with requests at the start
// of lines and its backslashes and minus signs written out. New text here has to be escaped by
// hand, and the closing line break has to stay.
const char* const Trailer = R"(.SH FILES
.TP
.I $XDG_CONFIG_HOME/dravex/Dravex.options
The player's options (the config folder defaults to
.IR ~/.config/dravex ).
Until the game first writes it, the copy shipped with the data is read.
.TP
.I $XDG_CONFIG_HOME/dravex/*.keys
The player's key layouts (Custom.keys and saved ones).
.TP
.I $XDG_DATA_HOME/dravex/replays
The last 20 matches played in the window, for
.BR \-\-replay
(the data folder defaults to
.IR ~/.local/share ).
.TP
.I /usr/share/dravex
The game's data: Missions, Models, Terrains, Textures, Skymap, Sounds, Voices and Music, found
from the program's folder (beside it in a build, in
.I ../share/dravex
once installed) unless
.B \-\-data
names another.
.SH ENVIRONMENT
.TP
.BR DISPLAY ", " WAYLAND_DISPLAY
With neither set, the game with no arguments plays the demonstration headless.
.TP
.BR XDG_CONFIG_HOME ", " XDG_DATA_HOME
Where the player's files and the replays go (see FILES).
.TP
.B XDG_PICTURES_DIR
Where F12 saves screenshots (else the pictures folder of the user's directories, else
.IR ~/Pictures ).
.SH EXIT STATUS
0 when the game or the mode ended normally;
2 for a command line the program does not understand (it prints the usage) and for an error in
a data file, printed as "error: MESSAGE" on standard error with the file and the place.
.SH EXAMPLES
.TP
.B dravex \-\-windowed \-\-size 1280x720
Play in a window.
.TP
.B dravex \-\-check Mine.mis
Check a mission before playing it.
.TP
.B dravex \-\-headless \-\-mission 1vs1.mis \-\-seconds 120 \-\-summary
Let the computer play two minutes of a match and print the result.
)";

} // namespace

// Builds the page from top to bottom as one string. Each piece ends with a line break, because the
// next one may open with a request, which roff recognizes only at the start of a line.
std::string CommandLineManual(const std::string& version, const std::string& date) {
    std::string page = ".\\\" The manual page of dravex, written by the build from its command-line table.\n";
    // The quotes make "Dravex" and the version a single argument of .TH despite the space between
    // them.
    page += ".TH DRAVEX 6 \"" + Roff(date) + "\" \"Dravex " + Roff(version) + "\" \"Games\"\n";
    page += ".SH NAME\ndravex \\- arcade jet air combat over the desert\n";
    page += ".SH SYNOPSIS\n";
    bool first = true;
    for (const TUsageHelp& usage : CommandLineUsage()) {
        // roff would otherwise fill the usages into one paragraph; the break goes before each one
        // but the first.
        if (!first) page += ".br\n";
        first = false;
        page += "\\fBdravex\\fR " + Styled(usage.Args) + "\n";
    }
    page += Description;
    page += ".SH OPTIONS\nThe modes that take an option are named in brackets after it; an option without "
            "them is taken by every mode.\n";
    for (const TOptionHelp& option : CommandLineOptions()) {
        // .TP takes the next line as the tag and what follows as the indented body, so name and
        // value must share a line. --size gives the tag "\fB\-\-size\fR \fIWxH\fR", then its help
        // text ending in "[play, scene-demo]".
        page += ".TP\n\\fB" + Roff(option.Name, true) + "\\fR";
        if (!option.Value.empty()) page += " \\fI" + Roff(option.Value) + "\\fR";
        page += "\n" + Roff(option.Help);
        if (!option.Modes.empty()) page += " [" + Roff(option.Modes) + "]";
        page += "\n";
    }
    page += Trailer;
    return page;
}
