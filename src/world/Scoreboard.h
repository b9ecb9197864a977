#pragma once
// The match's teams and their scores, the ratings table, the kill log and the rules that turn
// them into a result, a total score and a rating. The world owns one and clears it with the
// world; airplanes score on it, weapons count on it, the end-of-match screen reads it.

#include "core/PropertyText.h"

#include <cstdint>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

class TDVAirplane;

// One team: its name (the player's is "Player"), score and usage counters.
struct TDVTeam {
    std::string Name;
    int32_t Score = 0;
    int32_t Rounds = 0;   // gun rounds fired (counter 0)
    int32_t Missiles = 0; // missiles fired (counter 1)
    int32_t Decoys = 0;   // decoys dropped (counter 2)
};
using TDVTeams = std::vector<TDVTeam>;

// An airplane destroyed (missiles end here too), kept while the scoreboard is recording.
struct TDVKillRecord {
    int32_t Tick = 0;
    std::string Name;
    int32_t Team = 0;
    int32_t LastHitTeam = -1;
    int32_t KillScore = 0;
    const std::type_info* Class = nullptr; // the airplane's class
};

// The end-of-match screen's five score lines (label, value text such as "+3000" or "-0") and
// their total, before it is held to 32 bits.
struct TDVScoreSummary {
    std::vector<std::pair<std::string, std::string>> Lines;
    int64_t Total = 0;
};

class TDVScoreboard {
public:
    TDVTeams Teams;
    uint8_t MatchResult = 0; // 0 undecided, 1 won, 2 lost, 3 tied
    TStringList Ratings;     // the mission's ratings section
    // Record destroyed airplanes in KillLog (off by default; the headless report reads it).
    bool Recording = false;
    std::vector<TDVKillRecord> KillLog;

    // Empties the teams, the result and the kill log (the ratings stay).
    void Clear();

    // Appends a team (counters 0); its index.
    int AddTeam(const std::string& name, int32_t score);
    int TeamCount() const { return static_cast<int>(Teams.size()); }
    // A copy of the first team named exactly so; EAssertionFailed "Team not found NAME".
    TDVTeam FindTeam(const std::string& name) const;
    // Creates the missing teams up to team, adds points; the new score (a negative team: 0,
    // nothing changes). Scores stop at the ends of their range.
    int32_t AddScore(int team, int32_t points);
    // counter 0 rounds, 1 missiles, 2 decoys; creates the missing teams as AddScore does.
    void AddTeamStat(int team, int32_t value, int counter);

    // Checks the "ratings" section's bounds (EConvertError on one that is not an integer), then
    // keeps it.
    void SetRatings(const TStringList& ratings);
    // The rating text of the ratings table for a total score.
    std::string RatingText(int32_t total) const;
    // The rating without a table: "You were victorous!" above 0, else "You were defeated!".
    static std::string PlainRating(int32_t total);

    // Decides the match from the scores (the match is over): MatchResult 1 when a team of the
    // player's leads alone, 3 when the best of the other teams has the player's best score
    // (whatever the number of teams), 2 otherwise (also without a team of the player's), 3
    // without teams.
    uint8_t DecideMatch();

    // The player's score lines and total: kills (scores of the teams named "Player") x 1000 -
    // losses (the other teams' scores) x 1000 - missiles x 100 - rounds - decoys x 25, with the
    // counters of the last "Player" team (the first team without one; zeros without teams).
    TDVScoreSummary ScoreSummary() const;
    // The summary's total held to 32 bits: the total a rating is looked up for.
    int32_t TotalScore() const;

    // Records a destroyed airplane at the world's tick in the kill log (when recording).
    void RecordKill(int32_t tick, const TDVAirplane& airplane);
};
