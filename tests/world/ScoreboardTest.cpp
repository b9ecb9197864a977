// The scoreboard: teams made on demand, the score lines and total of the end-of-match screen,
// the match decision, and the one rule that says which name is the player's.

#include "world/Scoreboard.h"
#include "engine/base/Errors.h"
#include "world/PlayerName.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// Teams the scoring creates are lettered up to "Team Z" and numbered beyond (not "Team [", or a
// control character for higher numbers).
TEST(Scoreboard, CreatedTeamsBeyondZAreNumbered) {
    const struct {
        int Team;
        const char* Name;
    } cases[] = {{0, "Team A"}, {25, "Team Z"}, {26, "Team 27"}, {41, "Team 42"}, {255, "Team 256"}};
    for (const auto& c : cases) {
        TDVScoreboard board;
        board.AddScore(c.Team, 1);
        EXPECT_EQ(board.Teams.back().Name, c.Name) << c.Team;
        TDVScoreboard stats;
        stats.AddTeamStat(c.Team, 1, 2);
        EXPECT_EQ(stats.Teams.back().Name, c.Name) << c.Team;
    }
}

TEST(Scoreboard, ScoringCreatesMissingTeamsAndIgnoresNegativeOnes) {
    TDVScoreboard board;
    EXPECT_EQ(board.AddScore(2, 1), 1);
    ASSERT_EQ(board.TeamCount(), 3);
    for (const TDVTeam& team : board.Teams) EXPECT_EQ(team.Name, "Team C");
    EXPECT_EQ(board.Teams[2].Score, 1);
    EXPECT_EQ(board.Teams[0].Score, 0);

    board.AddTeamStat(4, 7, 0);
    board.AddTeamStat(4, 2, 1);
    board.AddTeamStat(4, 3, 2);
    ASSERT_EQ(board.TeamCount(), 5);
    EXPECT_EQ(board.Teams[3].Name, "Team E");
    EXPECT_EQ(board.Teams[4].Rounds, 7);
    EXPECT_EQ(board.Teams[4].Missiles, 2);
    EXPECT_EQ(board.Teams[4].Decoys, 3);

    EXPECT_EQ(board.AddScore(-1, 5), 0);
    board.AddTeamStat(-3, 5, 0);
    EXPECT_EQ(board.TeamCount(), 5);

    EXPECT_EQ(board.FindTeam("Team C").Score, 0);
    try {
        board.FindTeam("Player");
        FAIL();
    } catch (const EAssertionFailed& e) {
        EXPECT_STREQ(e.what(), "Team not found Player");
    }
}

// The screen's lines and the total that the rating and the headless report use come from one
// computation: each case checks both.
TEST(Scoreboard, ScoreLinesTheirSignsAndTheTotal) {
    const int32_t max = std::numeric_limits<int32_t>::max();
    struct Case {
        const char* what;
        TDVTeams teams;
        std::vector<std::string> values;
        int64_t total;
    } cases[] = {
        {"no teams", {}, {"+0", "-0", "-0", "-0", "-0"}, 0},
        {"nothing scored", {{"Player", 0, 0, 0, 0}, {"Red", 0, 0, 0, 0}}, {"+0", "-0", "-0", "-0", "-0"}, 0},
        {"a match",
         {{"Player", 3, 250, 4, 2}, {"Red", 1, 900, 9, 9}},
         {"+3000", "-1000", "-400", "-250", "-50"},
         1300},
        {"the enemy lost points",
         {{"Player", -1, 5, 0, 0}, {"Red", -2, 0, 0, 0}},
         {"-1000", "+2000", "-0", "-5", "-0"},
         995},
        {"the last Player team's counters",
         {{"Player", 1, 7, 0, 0}, {"Red", 0, 0, 0, 0}, {"Player", 1, 3, 1, 1}},
         {"+2000", "-0", "-100", "-3", "-25"},
         2000 - 100 - 3 - 25},
        {"no Player team: the first team's counters",
         {{"Blue", 2, 10, 1, 0}},
         {"+0", "-2000", "-100", "-10", "-0"},
         -2110},
        {"a total beyond 32 bits",
         {{"Player", max, 0, 0, 0}},
         {"+" + std::to_string(int64_t{max} * 1000), "-0", "-0", "-0", "-0"},
         int64_t{max} * 1000},
    };
    for (const Case& c : cases) {
        TDVScoreboard board;
        board.Teams = c.teams;
        const TDVScoreSummary summary = board.ScoreSummary();
        std::vector<std::string> values, labels;
        for (const auto& [label, value] : summary.Lines) {
            labels.push_back(label);
            values.push_back(value);
        }
        EXPECT_EQ(labels,
                  (std::vector<std::string>{"Kills Score (x1000)", "Losses (x1000)", "Missiles Fired (x100)",
                                            "Gun Rounds (x1)", "Decoys Dropped (x25)"}));
        EXPECT_EQ(values, c.values) << c.what;
        EXPECT_EQ(summary.Total, c.total) << c.what;
        EXPECT_EQ(board.TotalScore(), std::min<int64_t>(c.total, max)) << c.what;
    }
}

TEST(Scoreboard, OnlyTheExactNameIsThePlayers) {
    EXPECT_TRUE(IsPlayerName("Player"));
    for (const char* name : {"player", "PLAYER", "Player ", " Player", "Player-Agonizing", "", "Players"})
        EXPECT_FALSE(IsPlayerName(name)) << name;
}

// The decision and the total ask the same rule: a team named "player" is not the player's
// for either of them.
TEST(Scoreboard, TheDecisionAndTheTotalAgreeOnThePlayersTeam) {
    struct Case {
        TDVTeams teams;
        uint8_t result;
        int64_t total;
    } cases[] = {
        {{{"player", 2, 0, 0, 0}, {"Red", 1, 0, 0, 0}}, 2, -3000},
        {{{"Player", 2, 0, 0, 0}, {"Red", 1, 0, 0, 0}}, 1, 1000},
        {{{"Red", 2, 0, 0, 0}, {"Player", 2, 0, 0, 0}}, 3, 0},
        {{{"Red", 2, 0, 0, 0}, {"player", 2, 0, 0, 0}}, 2, -4000},
    };
    for (const Case& c : cases) {
        TDVScoreboard board;
        board.Teams = c.teams;
        EXPECT_EQ(board.DecideMatch(), c.result) << c.teams[0].Name << " " << c.teams[1].Name;
        EXPECT_EQ(board.MatchResult, c.result);
        EXPECT_EQ(board.ScoreSummary().Total, c.total) << c.teams[0].Name << " " << c.teams[1].Name;
    }
}

} // namespace
