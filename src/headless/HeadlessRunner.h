#pragma once
// The headless runner: a mission played with no window, GL or sound device, and its report.
//   dravex --headless --mission FILE [--seconds S | --ticks N] [--data DIR] [--options FILE]
//          [--report FILE] [--trace FILE [--trace-every T]] [--summary]
//          [--input FILE]
//   dravex --check FILE [--data DIR] [--options FILE]

#include <string>
#include <vector>

class TDravexEngine;
struct TCommandLine;

// Runs the command line (program arguments without the program name; programFolder is where
// the data folders are by default). --input FILE gives the player's controller its keys: lines
// "TICK down KEY", "TICK up KEY" and "TICK wheel DELTA", applied before the step of that tick. Errors print
// "error: MESSAGE" on stderr; the exit status is 0, or 2 for a bad command line, a load error or an error
// raised in a step. --check also prints "warning: MESSAGE" lines for unknown sections and keys
// (CheckMissionSections); warnings alone leave the status 0.
int RunHeadless(const TCommandLine& line, const std::string& programFolder);
int RunCheck(const TCommandLine& line, const std::string& programFolder);
// The same from the program's arguments (without the program name), read by ParseCommandLine.
int RunHeadless(const std::vector<std::string>& args, const std::string& programFolder);
int RunCheck(const std::vector<std::string>& args, const std::string& programFolder);
// A soak run: --mission FILE --seconds S [--every S] [--data DIR] [--options FILE]. The mission is
// played for S seconds of game time, started again whenever a match ends; every --every seconds
// of game time (default 600) one line reports the game time, the wall time, the matches, the
// process's resident size now and at most, and the heap the program holds now (live blocks
// only, also under AddressSanitizer). Exit status as RunHeadless.
int RunSoak(const std::vector<std::string>& args, const std::string& programFolder);

// The report of the world's state as one JSON object (mission is the mission's file name).
std::string HeadlessReport(const TDravexEngine& world, const std::string& mission);
// A few lines for people: time, result, team scores, airplanes destroyed, the rating.
std::string MatchSummary(const TDravexEngine& world, const std::string& mission);
// One trace line: {"tick", "mobiles": [{"name", "position", "velocity"}]}.
std::string HeadlessTraceLine(const TDravexEngine& world);
