// The program's one command-line table: modes, values, and the errors that name the option.
#include "core/CommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(CommandLine, ReadsEachModeWithItsOptions) {
    // With no mode option the line is play mode. The size accepts a capital X as well as a small
    // one.
    const TCommandLine play = ParseCommandLine({"--windowed", "--mission", "A.mis", "--size", "640X480",
                                                "--screenshot", "shot.png", "--frames", "30"});
    EXPECT_EQ(play.Mode, TProgramMode::Play);
    EXPECT_TRUE(play.Windowed);
    EXPECT_EQ(play.Width, 640);
    EXPECT_EQ(play.Height, 480);
    EXPECT_EQ(play.Screenshot, "shot.png");
    EXPECT_EQ(play.Frames, 30);
    EXPECT_EQ(play.Mission, "A.mis");

    // The mode option comes after some of its own options, so whether an option fits the mode can
    // only be decided once the whole line is read.
    const TCommandLine headless = ParseCommandLine({"--mission", "B.mis", "--seconds", "1.5", "--headless",
                                                    "--trace-every", "0", "--summary", "--input", "keys"});
    EXPECT_EQ(headless.Mode, TProgramMode::Headless);
    // Seconds are turned into ticks at 100 per second, so 1.5 becomes 150.
    EXPECT_EQ(headless.Ticks, 150);
    EXPECT_EQ(headless.TraceEvery, 1); // at least every step
    EXPECT_TRUE(headless.Summary);
    EXPECT_EQ(headless.InputFile, "keys");

    const TCommandLine check = ParseCommandLine({"--check", "C.mis", "--data", "d"});
    EXPECT_EQ(check.Mode, TProgramMode::Check);
    // --check takes the mission as its own value and needs no --mission, while --effects-demo
    // below puts its value in ModeFile.
    EXPECT_EQ(check.Mission, "C.mis");
    EXPECT_EQ(check.DataDir, "d");

    EXPECT_EQ(ParseCommandLine({"--effects-demo", "out"}).ModeFile, "out");
    // --headless without a mission is an error in the table below, so --help has to be answered
    // before that check.
    EXPECT_TRUE(ParseCommandLine({"--headless", "--help"}).Help);
    // --version answers in every mode, before the mode's own checks.
    EXPECT_TRUE(ParseCommandLine({"--version"}).Version);
    EXPECT_TRUE(ParseCommandLine({"--headless", "--version"}).Version);
    EXPECT_FALSE(ParseCommandLine({"--windowed"}).Version);
}

TEST(CommandLine, BadCommandLinesNameTheOption) {
    // Message is the complete text, compared exactly. A size is split at its first x, so
    // "800x600x" leaves "600x", which is refused as a whole and not read as 600. An empty value
    // counts as a missing one.
    const struct {
        std::vector<std::string> Args;
        const char* Message;
    } cases[] = {
        {{"--size"}, "--size needs a value"},
        {{"--size", "800"}, "--size needs WxH, not \"800\""},
        {{"--size", "0x600"}, "--size needs a number from 1 to 16384, not \"0\""},
        {{"--size", "800x600x"}, "--size needs a number from 1 to 16384, not \"600x\""},
        {{"--size", "99999x600"}, "--size needs a number from 1 to 16384, not \"99999\""},
        {{"--frames", "-3"}, "--frames needs a number from 1 to 1000000, not \"-3\""},
        {{"--frames", "ten"}, "--frames needs a number from 1 to 1000000, not \"ten\""},
        {{"--screenshot", ""}, "--screenshot needs a value"},
        {{"--bogus"}, "unknown option --bogus"},
        {{"small.mis"}, "unknown option small.mis"},
        {{"--headless"}, "--mission FILE is required"},
        {{"--headless", "--mission", "A.mis", "--seconds", "soon"},
         "--seconds needs a number of 0 or more, not \"soon\""},
        {{"--headless", "--mission", "A.mis", "--ticks", "-1"},
         "--ticks needs a number of 0 or more, not \"-1\""},
        {{"--headless", "--check", "A.mis"}, "--headless and --check are two modes"},
        {{"--report", "r.json"}, "--report is not an option of play mode"},
        {{"--check", "A.mis", "--windowed"}, "--windowed is not an option of --check"},
    };
    for (const auto& c : cases) {
        try {
            ParseCommandLine(c.Args);
            // Records the failure and goes on, where FAIL would leave the test and skip the
            // remaining rows. Every row has at least one argument, so Args[0] exists.
            ADD_FAILURE() << "no error for " << c.Args[0];
        } catch (const EUsageError& e) {
            EXPECT_EQ(std::string(e.what()), c.Message);
        }
    }
}

TEST(CommandLine, HelpListsEveryOptionWithItsModes) {
    const std::string help = CommandLineHelp();
    // Searching backwards from position 0 can only match at the very start, so this tests the
    // prefix of the help.
    EXPECT_EQ(help.rfind("usage: dravex", 0), 0u);
    // Each option is looked for with two spaces in front, which ties it to the start of its row; a
    // mention after a single space in running text does not count.
    for (const char* option :
         {"--headless", "--check FILE",  "--preprocess FILE", "--scene-demo",    "--effects-demo DIR",
          "--data DIR", "--config DIR",  "--options FILE",    "--mission FILE",  "--input FILE",
          "--windowed", "--size WxH",    "--screenshot FILE", "--frames N",      "--seconds S",
          "--ticks N",  "--report FILE", "--trace FILE",      "--trace-every T", "--summary"})
        EXPECT_NE(help.find(std::string("  ") + option), std::string::npos) << option;
    EXPECT_NE(help.find("--report FILE"), std::string::npos);
    EXPECT_NE(help.find("[headless]"), std::string::npos);
}

// The manual page is written from the same rows as --help: each option with its value in bold and
// italics, its help and its modes, in roff with every option dash a minus sign.
TEST(CommandLine, ManualPageHasEveryOptionOfTheTable) {
    // Version and date are passed in, so the title line can be compared with fixed text.
    const std::string page = CommandLineManual("4.2", "2026-12-19");
    EXPECT_NE(page.find(".TH DRAVEX 6 \"2026-12-19\" \"Dravex 4.2\" \"Games\""), std::string::npos)
        << page.substr(0, 200);
    const std::vector<TOptionHelp> options = CommandLineOptions();
    // Stops an empty or shortened table from letting the loop below pass without checking much.
    ASSERT_GT(options.size(), 20u);
    for (const TOptionHelp& option : options) {
        std::string name;
        // Builds the entry the page should hold. For --size with the value WxH the name becomes
        // \-\-size in bold, followed by WxH in italics.
        for (char c : option.Name) name += c == '-' ? std::string("\\-") : std::string(1, c);
        std::string entry = ".TP\n\\fB" + name + "\\fR";
        if (!option.Value.empty()) entry += " \\fI" + option.Value + "\\fR";
        // The newline at the end makes sure that nothing else follows the name and value on that
        // line.
        EXPECT_NE(page.find(entry + "\n"), std::string::npos) << entry;
        // Both directions are checked: --help and --version carry no modes, and any other option
        // has to name at least one.
        EXPECT_EQ(option.Modes.empty(), option.Name == "--help" || option.Name == "--version") << option.Name;
    }
    // Synopsis: the notation upright, options bold, values italic.
    EXPECT_NE(page.find("\\fBdravex\\fR \\fB\\-\\-headless\\fR \\fB\\-\\-mission\\fR \\fIFILE\\fR "
                        "[\\fIOPTION\\fR...]\n"),
              std::string::npos);
    // The usage lines of --help are the synopsis's.
    EXPECT_EQ(CommandLineHelp().find("usage: dravex [OPTION...]"), 0u);
    // The seven leading spaces are as wide as "usage: ", so the second usage line stands under the
    // first.
    EXPECT_NE(CommandLineHelp().find("       dravex --help | --version\n"), std::string::npos);
}
