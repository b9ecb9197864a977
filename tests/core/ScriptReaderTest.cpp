/*
 * Runs Preprocess on small scripts and compares the resulting lines or the error message. The
 * fixture swaps file opening for a map held in memory, so a test fills Files first and then calls
 * Run or ErrorOf. Each begin and end pair folds into a single line of comma text, inner blocks
 * before outer ones, and includes are expanded where they stand. Include cycles, deep include
 * chains and runaway growth must end in an error instead of endless work.
 */
#include "core/ScriptReader.h"

#include "engine/base/Errors.h"
#include "engine/base/FileService.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using TLines = std::vector<std::string>;

// Serves included files from memory through the file service's stream hook.
class ScriptReaderTest : public ::testing::Test {
protected:
    // File name to whole content. The lookup is exact, so letter case and the kind of slash matter
    // here even where the reader treats two spellings as one file.
    std::map<std::string, std::string> Files;
    // Each name asked for, in order, including names that turn out not to exist.
    std::vector<std::string> Opened;

    void SetUp() override {
        SetFileStreamHook([this](const std::string& name, TFileMode) -> std::unique_ptr<std::iostream> {
            Opened.push_back(name);
            auto it = Files.find(name);
            // A null stream stands for a file that cannot be opened; the tests see it as an
            // EFileError saying the file was not found.
            if (it == Files.end()) return nullptr;
            return std::make_unique<std::stringstream>(it->second);
        });
    }
    // The hook captures this fixture, which is destroyed after its test. Left in place, the next
    // file opened would call into a dead object.
    void TearDown() override { SetFileStreamHook(nullptr); }

    static TLines Run(const TLines& input, const std::string& fileName = "") {
        // Preprocess rewrites its list in place, so it works on a copy and a test can run the same
        // input twice.
        TStringList list{TLines(input)};
        Preprocess(list, fileName);
        return list.Lines;
    }
    // The message of the error Preprocess raises, or "" when it raises none.
    static std::string ErrorOf(const TLines& input, const std::string& fileName = "") {
        // Any standard exception is reduced to its text here, so a test that cares about the type
        // has to check it separately.
        try {
            Run(input, fileName);
        } catch (const std::exception& e) {
            return e.what();
        }
        return "";
    }
};

TEST_F(ScriptReaderTest, LineKindsAndBlocks) {
    struct TCase {
        const char* Name;
        TLines Input, Output;
    };
    // A folded value starts with a comma, meaning an empty first item, which is why an empty bare
    // block comes out as a quoted pair. In the nested row the inner line already holds commas and
    // quotes, so the outer fold wraps it in quotes and doubles those inside.
    const TCase cases[] = {
        {"plain text is its trimmed non-empty lines",
         {"  Name=Player ", "", "\tMass=10\t", "   ", "Speed=1\r"},
         {"Name=Player", "Mass=10", "Speed=1"}},
        {"comments go, a ; after text stays",
         {"  ; a comment", ";", "a=1 ; not a comment"},
         {"a=1 ; not a comment"}},
        {"block markers in other letter cases are content",
         {"BEGIN", "End", "Begin", "END;"},
         {"BEGIN", "End", "Begin", "END;"}},
        {"a property block folds into its key",
         {"Collision=begin", "Size=2,2,1", "Type=Mobile", "end"},
         {"Collision=,\"Size=2,2,1\",Type=Mobile"}},
        {"end; closes a block too", {"Collision=begin", "Type=Mobile", "end;"}, {"Collision=,Type=Mobile"}},
        {"a bare begin has an empty header", {"begin", "a=1", "end"}, {",a=1"}},
        {"an empty bare block is one empty item", {"begin", "end"}, {"\"\""}},
        {"text ending in begin is a header", {"xbegin", "a", "end"}, {"x,a"}},
        {"the header is trimmed", {"  airplane:   begin  ", "Name=P", "end"}, {"airplane:,Name=P"}},
        {"blank and comment lines inside blocks vanish",
         {"s:begin", "", "; note", "  ", "a=1", "end"},
         {"s:,a=1"}},
        {"nested blocks fold inner first",
         {"airplane:begin", "Name=Red", "Collision=begin", "Size=1,1,1", "end", "end", "countdown:60"},
         {"airplane:,Name=Red,\"Collision=,\"\"Size=1,1,1\"\"\"", "countdown:60"}},
        {"a content line with blanks is quoted in its block",
         {"event:begin", "Action=Say Hello", "end"},
         {"event:,\"Action=Say Hello\""}},
    };
    for (const TCase& tc : cases) {
        TLines output;
        // If Run throws, output stays empty and the comparison below fails as well, but the
        // remaining rows still run.
        EXPECT_NO_THROW(output = Run(tc.Input)) << tc.Name;
        EXPECT_EQ(output, tc.Output) << tc.Name;
    }
}

TEST_F(ScriptReaderTest, NestedBlockReadsBackAsNestedPropertyLists) {
    TLines out = Run(
        {"airplane:begin", "Name=Red Leader", "Collision=begin", "Size=2,2,1", "Type=Mobile", "end", "end"});
    ASSERT_EQ(out.size(), 1u);
    // The mission line grammar: section name before the first colon, comma text after it.
    const std::string& line = out[0];
    size_t colon = line.find(':');
    ASSERT_NE(colon, std::string::npos);
    EXPECT_EQ(line.substr(0, colon), "airplane");
    TStringList section;
    // The colon itself is skipped, so the text starts with a comma and the section's first item is
    // empty. Having no equals sign, that item does not disturb the look-ups by key.
    section.SetCommaText(std::string_view(line).substr(colon + 1));
    EXPECT_EQ(section.Value("Name"), "Red Leader");
    TStringList collision;
    // Reading the section removed one layer of quotes, so the value is plain comma text again and
    // can be split by the same call.
    collision.SetCommaText(section.Value("Collision"));
    EXPECT_EQ(collision.Lines, (TLines{"", "Size=2,2,1", "Type=Mobile"}));
    EXPECT_EQ(collision.Value("Type"), "Mobile");
}

TEST_F(ScriptReaderTest, Errors) {
    struct TCase {
        TLines Input;
        std::string Message;
    };
    // A directive needs the word #include, a space and a name; a tab in place of the space is
    // refused. An end without a begin fails in its own right, and an open block is reported once
    // the input runs out. In the row with two begins the single end closes the inner block and
    // leaves the outer one open.
    const TCase cases[] = {
        {{"#define x"}, "Unknown preprocessor command #define x"},
        {{"  #define x  "}, "Unknown preprocessor command #define x"},
        {{"#include"}, "Unknown preprocessor command #include"},
        {{"#include   "}, "Unknown preprocessor command #include"},
        {{"#includex.mis"}, "Unknown preprocessor command #includex.mis"},
        {{"#include\tx.mis"}, "Unknown preprocessor command #include\tx.mis"},
        {{"#foo begin", "end"}, "Unknown preprocessor command #foo begin"}, // directives come first
        {{"a=1", "end"}, "Unbalanced \"end\""},
        {{"s:begin", "end", "end;"}, "Unbalanced \"end\""},
        {{"s:begin", "a=1"}, "Unbalanced \"begin\""},
        {{"s:begin", "t=begin", "end"}, "Unbalanced \"begin\""},
        {{"#include missing.inc"}, "File not found: \"missing.inc\""},
    };
    for (const TCase& tc : cases)
        EXPECT_EQ(ErrorOf(tc.Input), tc.Message) << ::testing::PrintToString(tc.Input);
    // The assertion type carries the game's own checks.
    EXPECT_THROW(Run({"end"}), EAssertionFailed);
    EXPECT_THROW(Run({"#include missing.inc"}), EFileError);
}

TEST_F(ScriptReaderTest, IncludesExpandInPlaceRecursivelyAndInsideBlocks) {
    // The lines of inertia.inc land inside the Engine1 block because the include stands between
    // its begin and end. The carriage returns must not survive into the output.
    Files["engines.inc"] =
        "; the usual engines\r\nEngine1=begin\r\nMaxOutput=100\r\n#include inertia.inc\r\nend\r\n";
    Files["inertia.inc"] = "OutputInertia=0.5\r";
    // This file opens a block and never closes it. The last end of the including script does so,
    // which shows that blocks may reach across file borders.
    Files["opens.inc"] = "Collision=begin\nSize=1,1,1";
    TLines out = Run({"Name=Jet", "#include engines.inc", "Mass=10", "airplane:begin",
                      "#include   inertia.inc  ", "end", "#include opens.inc", "end"});
    EXPECT_EQ(out, (TLines{"Name=Jet", "Engine1=,MaxOutput=100,OutputInertia=0.5", "Mass=10",
                           "airplane:,OutputInertia=0.5", "Collision=,\"Size=1,1,1\""}));
    // An include may be used again once it is finished: only open files form a cycle.
    EXPECT_EQ(Run({"#include inertia.inc", "#include inertia.inc"}),
              (TLines{"OutputInertia=0.5", "OutputInertia=0.5"}));
    // Names are handed to the file service as written.
    Files["Missions\\common.inc"] = "a=1";
    // The runs above have already recorded names, so the list is emptied to leave only the one
    // open checked below.
    Opened.clear();
    EXPECT_EQ(Run({"#include Missions\\common.inc"}), (TLines{"a=1"}));
    EXPECT_EQ(Opened, (std::vector<std::string>{"Missions\\common.inc"}));
}

TEST_F(ScriptReaderTest, ErrorsInsideAnIncludeNameIt) {
    Files["bad.inc"] = "a=1\n#define x\n";
    Files["end.inc"] = "end\n";
    Files["outer.inc"] = "#include nothere.inc\n";
    EXPECT_EQ(ErrorOf({"#include bad.inc"}), "Unknown preprocessor command #define x (in \"bad.inc\")");
    EXPECT_EQ(ErrorOf({"#include end.inc"}), "Unbalanced \"end\" (in \"end.inc\")");
    // A missing file is named by itself, without the "in" suffix that would point to outer.inc.
    EXPECT_EQ(ErrorOf({"#include outer.inc"}), "File not found: \"nothere.inc\"");
}

TEST_F(ScriptReaderTest, IncludeCyclesNameTheFileEveryTime) {
    Files["self.mis"] = "a=1\n#include self.mis\n";
    Files["a.mis"] = "#include b.mis\n";
    Files["b.mis"] = "x=1\n#include a.mis\n";
    Files["c1.inc"] = "#include c2.inc";
    Files["c2.inc"] = "#include Sub\\c3.inc";
    Files["Sub\\c3.inc"] = "#include c1.inc";
    // The slash spelling needs its own entry because names are opened as written. Without it the
    // test would stop at a missing file before any cycle could form.
    Files["Sub/c3.inc"] = "#include Sub\\c3.inc";
    struct TCase {
        const char* Name;
        TLines Input;
        std::string FileName;
        std::string Message;
    };
    // A named input counts as the first open file, so a.mis including b.mis closes the cycle at
    // once. An unnamed input is no part of the chain, which then starts at the first included
    // file. In the last row the message uses the spelling of the include that closed the cycle.
    const TCase cases[] = {
        {"a named file including itself",
         {"#include self.mis"},
         "self.mis",
         "Include cycle: \"self.mis\" includes itself"},
        {"an unnamed input including a file that includes itself",
         {"#include self.mis"},
         "",
         "Include cycle: \"self.mis\" includes itself"},
        {"through another file",
         {"#include b.mis"},
         "a.mis",
         "Include cycle: \"a.mis\" -> \"b.mis\" -> \"a.mis\""},
        {"through another file, unnamed",
         {"#include a.mis"},
         "",
         "Include cycle: \"a.mis\" -> \"b.mis\" -> \"a.mis\""},
        {"through two others",
         {"#include c1.inc"},
         "",
         "Include cycle: \"c1.inc\" -> \"c2.inc\" -> \"Sub\\c3.inc\" -> \"c1.inc\""},
        {"a backslash and a slash name one file",
         {"#include Sub/c3.inc"},
         "",
         "Include cycle: \"Sub\\c3.inc\" includes itself"},
    };
    for (const TCase& tc : cases) {
        // Twice: nothing of the first run may linger in the second.
        for (int run = 0; run < 2; ++run) {
            try {
                Run(tc.Input, tc.FileName);
                ADD_FAILURE() << tc.Name << ": no error";
            } catch (const EAssertionFailed& e) {
                // Only the assertion type is caught, so a missing file or another kind of error
                // fails the test instead of passing as a cycle.
                EXPECT_EQ(std::string(e.what()), tc.Message) << tc.Name << ", run " << run;
            }
        }
    }
}

TEST_F(ScriptReaderTest, RunawayExpansionStopsWithAClearError) {
    // No cycle, but each level includes the next a hundred times: 100^4 lines.
    std::string include;
    for (int i = 0; i < 100; ++i) include += "#include l1.inc\n";
    Files["l0.inc"] = include;
    // Levels 1 to 3 each include the next, and l4.inc is the leaf. Fully expanded, 100 million
    // lines of 100 characters would make ten thousand million characters, so the limit has to act
    // during expansion.
    for (int level = 1; level < 4; ++level) {
        std::string text;
        for (int i = 0; i < 100; ++i) text += "#include l" + std::to_string(level + 1) + ".inc\n";
        Files["l" + std::to_string(level) + ".inc"] = text;
    }
    Files["l4.inc"] = std::string(100, 'x') + "\n";
    std::string message = ErrorOf({"#include l0.inc"});
    // Searching backwards from position 0 can match only at the start, so this tests the beginning
    // of the message and leaves its ending open.
    EXPECT_EQ(message.rfind("Script too large: more than 16777216 characters", 0), 0u) << message;

    // Quotes double at every level of nesting.
    TLines nested;
    // Folding an item that holds quotes at least doubles them, so about two dozen levels already
    // pass 16777216, and 200 levels could never be held in memory.
    for (int i = 0; i < 200; ++i) nested.push_back("a=begin");
    nested.push_back("x=\"quoted\"");
    for (int i = 0; i < 200; ++i) nested.push_back("end");
    message = ErrorOf(nested);
    EXPECT_EQ(message.rfind("Script too large", 0), 0u) << message;
    // Ordinary nesting is nowhere near the limit.
    TLines ten;
    // Ten levels give roughly four thousand quotes, well below the limit, and the whole nest still
    // folds into one line.
    for (int i = 0; i < 10; ++i) ten.push_back("a=begin");
    ten.push_back("x=\"quoted\"");
    for (int i = 0; i < 10; ++i) ten.push_back("end");
    EXPECT_EQ(Run(ten).size(), 1u);
}

TEST_F(ScriptReaderTest, IncludeDepthIsLimited) {
    for (int i = 0; i < 100; ++i)
        Files["d" + std::to_string(i) + ".inc"] = "#include d" + std::to_string(i + 1) + ".inc";
    // The chain has a real end, so the error can come only from the depth limit and not from a
    // missing file. Files d0 to d63 fill the 64 levels, and d64 is the first one too many.
    Files["d100.inc"] = "a=1";
    EXPECT_EQ(ErrorOf({"#include d0.inc"}), "Includes nested more than 64 deep at \"d64.inc\"");
    // A chain within the limit works.
    Files["d40.inc"] = "a=1";
    EXPECT_EQ(Run({"#include d0.inc"}), (TLines{"a=1"}));
}

} // namespace
