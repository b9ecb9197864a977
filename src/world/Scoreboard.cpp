#include "world/Scoreboard.h"

#include "engine/base/Errors.h"
#include "world/DVAirplane.h"
#include "world/MissionLimits.h"
#include "world/PlayerName.h"

#include <algorithm>
#include <limits>

namespace {

// "+N" or "-N" for an amount the total gains or loses.
std::string Signed(int64_t amount) {
    return amount >= 0 ? "+" + IntToStr(amount) : IntToStr(amount);
}

// The name of a team the scoring creates: "Team A" to "Team Z" for the first 26, then numbered
// ("Team 27" for index 26), not the characters after "Z".
std::string MadeTeamName(int team) {
    if (team < 26) return std::string("Team ") + static_cast<char>('A' + team);
    return "Team " + std::to_string(team + 1);
}

} // namespace

void TDVScoreboard::Clear() {
    Teams.clear();
    MatchResult = 0;
    KillLog.clear();
}

int TDVScoreboard::AddTeam(const std::string& name, int32_t score) {
    Teams.push_back(TDVTeam{name, score, 0, 0, 0});
    return TeamCount() - 1;
}

TDVTeam TDVScoreboard::FindTeam(const std::string& name) const {
    for (const TDVTeam& team : Teams)
        if (team.Name == name) return team;
    throw EAssertionFailed("Team not found " + name);
}

int32_t TDVScoreboard::AddScore(int team, int32_t points) {
    // Mobiles get their team from files, bounded at load; a number beyond that creates nothing.
    if (team < 0 || team > MaxTeam) return 0;
    // Every team created in one call is named after the requested one.
    while (team >= TeamCount()) AddTeam(MadeTeamName(team), 0);
    int32_t& score = Teams[static_cast<size_t>(team)].Score;
    score = SaturatedInt32(int64_t{score} + points);
    return score;
}

void TDVScoreboard::AddTeamStat(int team, int32_t value, int counter) {
    if (team < 0 || team > MaxTeam) return;
    while (team >= TeamCount()) AddTeam(MadeTeamName(team), 0);
    TDVTeam& record = Teams[static_cast<size_t>(team)];
    switch (counter) {
    case 0:
        record.Rounds = SaturatedInt32(int64_t{record.Rounds} + value);
        break;
    case 1:
        record.Missiles = SaturatedInt32(int64_t{record.Missiles} + value);
        break;
    case 2:
        record.Decoys = SaturatedInt32(int64_t{record.Decoys} + value);
        break;
    default:
        break;
    }
}

void TDVScoreboard::SetRatings(const TStringList& ratings) {
    // "LOW,HIGH=TEXT": the bounds are strict integers, checked when the mission is read rather
    // than when the match ends.
    for (const std::string& line : ratings.Lines) {
        const std::string key = line.substr(0, line.find('='));
        const size_t comma = key.find(',');
        if (comma == std::string::npos) continue;
        CheckIntRange("ratings " + key, key.substr(0, comma), std::numeric_limits<int32_t>::min(),
                      std::numeric_limits<int32_t>::max());
        CheckIntRange("ratings " + key, key.substr(comma + 1), std::numeric_limits<int32_t>::min(),
                      std::numeric_limits<int32_t>::max());
    }
    Ratings = ratings;
}

std::string TDVScoreboard::RatingText(int32_t total) const {
    for (const std::string& line : Ratings.Lines) {
        const std::string key = line.substr(0, line.find('='));
        const size_t comma = key.find(',');
        if (comma == std::string::npos) continue;
        if (total < StrToInt(key.substr(0, comma))) continue;
        if (StrToInt(key.substr(comma + 1)) >= total) return Ratings.Value(key);
    }
    return PlainRating(total);
}

std::string TDVScoreboard::PlainRating(int32_t total) {
    return total > 0 ? "You were victorous!" : "You were defeated!";
}

uint8_t TDVScoreboard::DecideMatch() {
    // The player's teams against the best of the others, however many teams there are: equal
    // scores are a tie, whichever team came first in the file.
    bool player = false, other = false;
    int32_t playerBest = 0, otherBest = 0;
    for (const TDVTeam& team : Teams) {
        bool& seen = IsPlayerName(team.Name) ? player : other;
        int32_t& best = IsPlayerName(team.Name) ? playerBest : otherBest;
        if (!seen || team.Score > best) best = team.Score;
        seen = true;
    }
    if (!player)
        // Nobody could win a match without teams; without the player's team it is lost.
        MatchResult = other ? 2 : 3;
    else if (!other || playerBest > otherBest)
        MatchResult = 1;
    else
        MatchResult = playerBest == otherBest ? 3 : 2;
    return MatchResult;
}

TDVScoreSummary TDVScoreboard::ScoreSummary() const {
    int64_t kills = 0, losses = 0;
    const TDVTeam* player = Teams.empty() ? nullptr : &Teams.front();
    for (const TDVTeam& team : Teams)
        if (IsPlayerName(team.Name)) {
            kills += team.Score;
            player = &team;
        } else {
            losses += team.Score;
        }
    const int64_t missiles = player ? player->Missiles : 0, rounds = player ? player->Rounds : 0,
                  decoys = player ? player->Decoys : 0;
    TDVScoreSummary summary;
    const int64_t amounts[5] = {kills * 1000, -losses * 1000, -missiles * 100, -rounds, -decoys * 25};
    const char* labels[5] = {"Kills Score (x1000)", "Losses (x1000)", "Missiles Fired (x100)",
                             "Gun Rounds (x1)", "Decoys Dropped (x25)"};
    for (int i = 0; i < 5; ++i) {
        // Costs show with their minus even when nothing was spent ("-0"); a negative amount
        // shows as a gain ("+1000" for losses of -1).
        const std::string value = i > 0 && amounts[i] <= 0 ? "-" + IntToStr(-amounts[i]) : Signed(amounts[i]);
        summary.Lines.emplace_back(labels[i], value);
        summary.Total += amounts[i];
    }
    return summary;
}

int32_t TDVScoreboard::TotalScore() const {
    return SaturatedInt32(ScoreSummary().Total);
}

void TDVScoreboard::RecordKill(int32_t tick, const TDVAirplane& airplane) {
    if (Recording)
        KillLog.push_back(TDVKillRecord{tick, airplane.Name(), airplane.Team, airplane.LastHitTeam,
                                        airplane.KillScore, &typeid(airplane)});
}
