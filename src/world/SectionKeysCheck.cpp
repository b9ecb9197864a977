/*
 * Walks the sections of a mission and collects warnings about section names and keys that no table
 * here lists. CheckMissionSections picks a key table by the section's keyword, either a fixed list
 * or one handed in through RegisterSectionKeys, and TChecker compares each item with it, going on
 * into the property lists packed inside spawn points. An unknown name is passed through
 * ClosestName for a suggestion. The registered tables live in one static map, so a section's owner
 * must register before the check runs, or its sections are reported as unknown.
 */
#include "world/SectionKeysCheck.h"

#include "core/PropertyText.h"
#include "core/ScriptReader.h"

#include <algorithm>
#include <map>

namespace {

// Keys are matched with SameText against these spellings, "Controler" with one l included;
// respelling an entry makes the check warn about each mission that uses the old form.
const std::vector<std::string> AirplaneKeys = {"Type",           "Name",      "Team",           "Position",
                                               "Velocity",       "Throttle",  "Leader",         "KillScore",
                                               "DestroyActions", "Controler", "ControlerParams"};
const std::vector<std::string> TeamKeys = {"Name", "Score"};
const std::vector<std::string> SpawnPointKeys = {"Name",      "Enabled", "Disabled",    "Position",
                                                 "Direction", "Up",      "SpawnEntity#"};
const std::vector<std::string> SpawnEntityKeys = {
    "Name",       "Enabled",          "Disabled", "Type", "Data", "Amount", "MaxSimultaneous",
    "SpawnDelay", "InitialSpawnDelay"};
// Sections whose items are no keys: "countdown:90"; "ratings" lines "LOW,HIGH=TEXT".
const std::vector<std::string> BuiltInSections = {"airplane", "team", "spawnpoint", "countdown", "ratings"};

std::map<std::string, std::vector<std::string>>& RegisteredKeys() {
    static std::map<std::string, std::vector<std::string>> keys;
    return keys;
}

// Levenshtein distance with a single row: before round i, row[j] is the cost of turning the first
// i-1 letters of a into the first j of b. "controller" to "controler" costs 1, one deletion.
size_t EditDistance(const std::string& a, const std::string& b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// Whether key is one of the names; "Name#" takes the name followed by digits.
bool KnownKey(const std::string& key, const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        if (!name.empty() && name.back() == '#') {
            const std::string stem = name.substr(0, name.size() - 1);
            // The key must be longer than the stem, since an empty rest holds no non-digit and
            // would pass: "SpawnEntity12" is known, a bare "SpawnEntity" is not.
            if (key.size() > stem.size() && SameText(key.substr(0, stem.size()), stem) &&
                key.find_first_not_of("0123456789", stem.size()) == std::string::npos)
                return true;
        } else if (SameText(key, name)) {
            return true;
        }
    }
    return false;
}

// Turns "SpawnEntity#" into "SpawnEntity0", so that a suggestion is a key the author can type and
// the "#" stays out of the message.
std::vector<std::string> Suggestions(const std::vector<std::string>& names) {
    std::vector<std::string> out;
    for (const std::string& name : names)
        out.push_back(!name.empty() && name.back() == '#' ? name.substr(0, name.size() - 1) + "0" : name);
    return out;
}

std::string DidYouMean(const std::string& text, const std::vector<std::string>& names) {
    const std::string closest = ClosestName(text, Suggestions(names));
    return closest.empty() ? std::string() : " (did you mean \"" + closest + "\"?)";
}

class TChecker {
public:
    std::vector<std::string> Warnings;

    // The keys of one property list; nested lists (spawn entities and their airplanes) too.
    void Keys(const std::string& place, const TStringList& list, const std::vector<std::string>& names,
              const std::string& kind) {
        for (const std::string& item : list.Lines) {
            const size_t eq = item.find('=');
            if (eq == std::string::npos) {
                // The header item of a folded block is empty; any other item without "=" is
                // usually a value with a blank that was not quoted.
                if (!item.empty())
                    Warn(place, "\"" + item + "\" is no Key=Value line (a value with blanks needs quotes)");
                continue;
            }
            const std::string key = item.substr(0, eq);
            if (!KnownKey(key, names)) {
                Warn(place, "unknown key \"" + key + "\"" + DidYouMean(key, names));
                continue;
            }
            // The value of a spawn entity is itself a comma text list, and its "Data" another one
            // inside it. The recursion ends there, because the nested calls pass "spawnentity" or
            // "airplane" as kind and only "spawnpoint" descends.
            if (kind == "spawnpoint" && KnownKey(key, {"SpawnEntity#"})) {
                TStringList entity;
                entity.SetCommaText(item.substr(eq + 1));
                const std::string where = place + ", " + key;
                Keys(where, entity, SpawnEntityKeys, "spawnentity");
                if (SameText(entity.Value("Type"), "airplane")) {
                    TStringList data;
                    data.SetCommaText(entity.Value("Data"));
                    Keys(where + " Data", data, AirplaneKeys, "airplane");
                }
            }
        }
        // Looked at after the loop because it depends on the whole list. A misspelt "Controller"
        // next to "ControlerParams" therefore gives two warnings, one for the key and this one.
        if (kind == "airplane" && list.IndexOfName("Controler") < 0 &&
            list.IndexOfName("ControlerParams") >= 0)
            Warn(place, "\"ControlerParams\" without \"Controler\": the airplane has no pilot to read them");
    }

    void Warn(const std::string& place, const std::string& text) { Warnings.push_back(place + ": " + text); }
};

} // namespace

std::string ClosestName(const std::string& text, const std::vector<std::string>& names) {
    const std::string lowered = LowerCase(Trim(text));
    std::string best;
    size_t bestDistance = SIZE_MAX;
    for (const std::string& name : names) {
        const size_t d = EditDistance(lowered, LowerCase(name));
        if (d < bestDistance) {
            bestDistance = d;
            best = name;
        }
    }
    // A slip changes a few letters; anything further is another word.
    const size_t allowed = std::max<size_t>(2, std::max(lowered.size(), best.size()) / 3);
    // For "Controller" and "Controler" the limit is 10 / 3 = 3 and the distance 1, so the name is
    // returned. Without names the distance is still SIZE_MAX and the result is empty.
    return bestDistance <= allowed ? best : std::string();
}

// Stored in small letters because CheckMissionSections looks the keyword up exactly as
// SplitSections gives it.
void RegisterSectionKeys(const std::string& keyword, std::vector<std::string> keys) {
    RegisteredKeys()[LowerCase(keyword)] = std::move(keys);
}

std::vector<std::string> CheckMissionSections(const TStringList& lines) {
    TChecker checker;
    for (const TScriptSection& part : SplitSections(lines)) {
        const std::string& keyword = part.Keyword;
        const TStringList& section = part.Keys;
        const int number = part.Number;
        const std::string place = SectionPlace(part);

        if (keyword == "airplane")
            checker.Keys(place, section, AirplaneKeys, keyword);
        else if (keyword == "team")
            checker.Keys(place, section, TeamKeys, keyword);
        else if (keyword == "spawnpoint")
            checker.Keys(place, section, SpawnPointKeys, keyword);
        else if (keyword == "countdown" || keyword == "ratings")
            continue;
        else if (auto keys = RegisteredKeys().find(keyword); keys != RegisteredKeys().end()) {
            checker.Keys(place, section, keys->second, keyword);
        } else {
            // Registered sections join the candidates, so a misspelling of one of them can get a
            // suggestion as well.
            std::vector<std::string> known = BuiltInSections;
            for (const auto& [registered, keys] : RegisteredKeys()) known.push_back(registered);
            checker.Warn("section " + IntToStr(number),
                         "unknown section \"" + keyword + "\", ignored" + DidYouMean(keyword, known));
        }
    }
    return checker.Warnings;
}
