/*
 * Checks a mission's scripting by reading its text, without creating a world or running an action.
 * The work goes through one TChecker in a fixed order: read the mission's sections, add those of
 * the files its "load" actions name, collect the names they define, then check conditions, orders
 * and actions against those names. Because names are pooled from the whole set before the first
 * check, a section may refer to one that comes later or sits in a loaded file. Findings gather in
 * Problems as text and do not stop the check.
 */
#include "mission/ScriptingCheck.h"

#include "core/ScriptReader.h"
#include "engine/base/Errors.h"
#include "engine/base/FileService.h"
#include "mission/DVActions.h"
#include "mission/DVEvents.h"
#include "world/DVViewerCam.h"
#include "world/MissionLimits.h"

#include <set>

namespace {

// Sections from several files end up in one list, so each carries its file and its number within
// that file for the messages.
struct TSection {
    std::string File;
    int Number = 0; // 1 for the file's first section
    std::string Keyword;
    TStringList Keys;
};

struct TChecker {
    std::vector<TSection> Sections;
    std::set<std::string> ReadFiles;
    std::set<std::string> SpawnPoints, Events, Hoops;
    std::set<std::string> Mobiles;   // lower case: mobiles are found ignoring letter case
    std::set<std::string> Airplanes; // lower case, the airplanes among them
    std::vector<std::string> Problems;

    void Read(const TStringList& lines, const std::string& file) {
        // Entered before the sections are scanned for "load" actions, so a file that loads itself,
        // or two that load each other, are not read again.
        ReadFiles.insert(file);
        for (TScriptSection& part : SplitSections(lines)) {
            TSection section;
            section.File = file;
            section.Number = part.Number;
            section.Keyword = std::move(part.Keyword);
            section.Keys = std::move(part.Keys);
            Sections.push_back(std::move(section));
        }
    }

    // The files named by "load" actions, read in turn (each once).
    void ReadLoadedFiles() {
        // Read appends to Sections during this loop. The size is therefore asked for on each turn,
        // which brings in the loads of loaded files too, and an index is used because growth can
        // invalidate iterators and references. ActionTexts returns copies, so the inner loops are
        // unaffected.
        for (size_t i = 0; i < Sections.size(); ++i) {
            for (const std::string& actions : ActionTexts(Sections[i])) {
                TStringList lines;
                lines.SetCommaText(actions);
                for (const std::string& line : lines.Lines) {
                    const TDVActionLine action = SplitActionLine(line);
                    // Passed over are loads without a file name, names built from variables, files
                    // already read and files that do not exist; the last would otherwise raise an
                    // error and end the check.
                    if (LowerCase(action.Command) != "load" || action.Argument.empty() ||
                        action.Argument.find('%') != std::string::npos || ReadFiles.count(action.Argument) ||
                        !FileStreamExists(action.Argument))
                        continue;
                    TStringList loaded(LoadLinesFromFile(action.Argument));
                    Preprocess(loaded, action.Argument);
                    Read(loaded, action.Argument);
                }
            }
        }
    }

    // The one place that knows which keys hold actions. Both the search for loaded files and the
    // action check use it, so a key left out here is seen by neither.
    static std::vector<std::string> ActionTexts(const TSection& s) {
        if (s.Keyword == "event") return {s.Keys.Value("Actions")};
        if (s.Keyword == "airplane") return {s.Keys.Value("DestroyActions")};
        if (s.Keyword == "bonus") return {s.Keys.Value("BumpActions"), s.Keys.Value("RespawnActions")};
        if (s.Keyword == "hoop") return {s.Keys.Value("BumpActions")};
        if (s.Keyword == "spawnpoint") {
            std::vector<std::string> texts;
            for (const TStringList& data : SpawnData(s.Keys)) texts.push_back(data.Value("DestroyActions"));
            return texts;
        }
        return {};
    }

    // The airplane sections of a spawn point's entries.
    static std::vector<TStringList> SpawnData(const TStringList& keys) {
        // Entries count up from SpawnEntity0 and end at the first gap: with 0, 1 and 3 present,
        // two are returned. An entry is added for each index found, even when its Data is empty,
        // so a position in the result equals the number in the key. The text is nested: the entity
        // is comma text, and its Data is comma text again.
        std::vector<TStringList> data;
        for (int i = 0;; ++i) {
            const int index = keys.IndexOfName("SpawnEntity" + std::to_string(i));
            if (index < 0) break;
            TStringList entity;
            entity.SetCommaText(keys.Value("SpawnEntity" + std::to_string(i)));
            TStringList airplane;
            airplane.SetCommaText(entity.Value("Data"));
            data.push_back(std::move(airplane));
        }
        return data;
    }

    // A mobile named Bandit is known as "bandit" and "bandit-agonizing", so actions and conditions
    // may use either name. Unnamed objects are left out, which keeps an empty name unknown.
    void AddMobile(const std::string& name) {
        if (name.empty()) return;
        Mobiles.insert(LowerCase(name));
        Mobiles.insert(LowerCase(name + "-Agonizing"));
    }

    void AddAirplane(const std::string& name) {
        AddMobile(name);
        // Only the plain name counts as an airplane; the "-Agonizing" form is entered among the
        // mobiles alone.
        if (!name.empty()) Airplanes.insert(LowerCase(name));
    }

    // An "EngageTarget" order must name an airplane: the computer pilot treats any other name
    // as an order whose airplane is gone (EngageEnemies).
    void CheckOrder(const TSection& s, const TStringList& airplane, const std::string& where) {
        TStringList params;
        params.SetCommaText(airplane.Value("ControlerParams"));
        // The order's text must match in letter case, while the target is looked up ignoring it. A
        // missing OrderParam reads as an empty name, which is never among the airplanes, and is
        // reported.
        if (params.Value("Order") != "EngageTarget") return;
        const std::string target = params.Value("OrderParam");
        if (Airplanes.count(LowerCase(target))) return;
        Report(s, where + "\"EngageTarget\" names " +
                      (Mobiles.count(LowerCase(target)) ? "\"" + target + "\", which is not an airplane"
                                                        : "no airplane: \"" + target + "\"") +
                      " (the pilot would engage the enemies instead)");
    }

    // Must run after the loaded files are read and before Check. Airplanes come from two places:
    // their own sections and the Data of spawn point entries.
    void CollectNames() {
        for (const TSection& s : Sections) {
            const std::string name = s.Keys.Value("Name");
            if (s.Keyword == "airplane") AddAirplane(name);
            if (s.Keyword == "bonus" || s.Keyword == "hoop" || s.Keyword == "fire") AddMobile(name);
            if (s.Keyword == "hoop") Hoops.insert(LowerCase(name));
            // Events, like spawn points below, keep their letter case, unlike mobiles and hoops.
            if (s.Keyword == "event" && !name.empty()) Events.insert(name);
            if (s.Keyword == "spawnpoint") {
                if (!name.empty()) SpawnPoints.insert(name);
                for (const TStringList& data : SpawnData(s.Keys)) AddAirplane(data.Value("Name"));
            }
        }
    }

    // Follows the same split: for a bonus "Gift", "GIFT" is found, but for an event "Intro",
    // "INTRO" is not.
    bool IsObject(const std::string& name) const {
        return SpawnPoints.count(name) || Events.count(name) || Mobiles.count(LowerCase(name));
    }

    void Report(const TSection& s, const std::string& problem) {
        const std::string name = s.Keys.Value("Name");
        Problems.push_back(s.File + ": section " + std::to_string(s.Number) + " (" + s.Keyword +
                           (name.empty() ? std::string() : " \"" + name + "\"") + "): " + problem);
    }

    // Checks that the condition exists, then the parameters of the three kinds that refer to
    // objects. Other known conditions pass with their parameters unexamined.
    void CheckCondition(const TSection& s, const std::string& line) {
        const TDVConditionLine condition = SplitConditionLine(line);
        if (Trim(condition.Name).empty()) return;
        if (!FindCondition(condition.Name)) {
            Report(s, "unknown condition \"" + condition.Name + "\" in \"" + line + "\"");
            return;
        }
        const std::string kind = LowerCase(condition.Name);
        if (kind == "spawnpointexhausted") {
            if (!SpawnPoints.count(condition.Parameter))
                Report(s, "unknown spawn point \"" + condition.Parameter + "\" in \"" + line + "\"");
        } else if (kind == "airplanedamage") {
            // The name ends at the first space, so "Bandit 50" gives "Bandit"; without a space
            // find returns npos and substr takes the whole text.
            const std::string airplane = condition.Parameter.substr(0, condition.Parameter.find(' '));
            if (!Mobiles.count(LowerCase(airplane)))
                Report(s, "unknown airplane \"" + airplane + "\" in \"" + line + "\"");
        } else if (kind == "mobileatwaypoint") {
            TStringList keys;
            keys.SetCommaText(condition.Parameter);
            // The readers report by throwing, so a bad Position hides a bad BumpRadius until it is
            // corrected. The catch lets the mobile's name be checked as well, so one line can
            // yield two problems.
            try {
                ReadVectorKey(keys, "Position", MaxCoordinate);
                ReadStrictRealKey(keys, "BumpRadius", 0, MaxCoordinate);
            } catch (const std::exception& e) {
                Report(s, std::string(e.what()) + " in \"" + line + "\"");
            }
            if (!Mobiles.count(LowerCase(keys.Value("Mobile"))))
                Report(s, "unknown mobile \"" + keys.Value("Mobile") + "\" in \"" + line + "\"");
        }
    }

    // The command is looked up before the argument is considered, so an unknown command is
    // reported even when its argument holds a variable.
    void CheckAction(const TSection& s, const std::string& line) {
        const TDVActionLine action = SplitActionLine(line);
        if (action.Command.empty()) return;
        const TDVActionCommand* command = FindActionCommand(LowerCase(action.Command));
        if (!command) {
            Report(s, "unknown action command \"" + action.Command + "\" in \"" + line + "\"");
            return;
        }
        // Variables are only known when the actions run.
        if (action.Argument.find('%') != std::string::npos) return;
        const std::string name = command->Name;
        // A command that names an object has its argument looked up among the collected names.
        // Otherwise its own Check, if it has one, judges the argument and may return several
        // problems.
        if (command->NamesObject) {
            if (action.Argument.empty())
                Report(s, "\"" + name + "\" needs an object name in \"" + line + "\"");
            else if (!IsObject(action.Argument))
                Report(s, "unknown object \"" + action.Argument + "\" in \"" + line + "\"");
        } else if (command->Check) {
            for (const std::string& problem : command->Check(action.Argument))
                Report(s, problem + " in \"" + line + "\"");
        }
    }

    void Check() {
        for (const TSection& s : Sections) {
            if (s.Keyword == "event") {
                TStringList conditions;
                conditions.SetCommaText(s.Keys.Value("Conditions"));
                for (const std::string& line : conditions.Lines) CheckCondition(s, line);
            }
            if (s.Keyword == "airplane") CheckOrder(s, s.Keys, "");
            if (s.Keyword == "spawnpoint") {
                const std::vector<TStringList> data = SpawnData(s.Keys);
                // The index goes into the message, which relies on SpawnData keeping the numbering
                // of the keys.
                for (size_t i = 0; i < data.size(); ++i)
                    CheckOrder(s, data[i], "SpawnEntity" + std::to_string(i) + " Data: ");
            }
            if (s.Keyword == "hoop") {
                const std::string next = s.Keys.Value("NextHoop");
                // An empty NextHoop is accepted as a hoop with no successor.
                if (!next.empty() && !Hoops.count(LowerCase(next)))
                    Report(s, "\"NextHoop\" names no hoop: \"" + next + "\"");
            }
            for (const std::string& text : ActionTexts(s)) {
                TStringList lines;
                lines.SetCommaText(text);
                for (const std::string& line : lines.Lines) CheckAction(s, line);
            }
        }
    }
};

} // namespace

std::vector<std::string> CheckMissionLines(const TStringList& lines, const std::string& fileName) {
    TChecker checker;
    // The order matters: names collected before the loaded files are read would lack theirs, and
    // valid references to them would be reported as unknown.
    checker.Read(lines, fileName);
    checker.ReadLoadedFiles();
    checker.CollectNames();
    checker.Check();
    return checker.Problems;
}

std::vector<std::string> CheckMissionScript(const std::string& fileName) {
    TStringList lines(LoadLinesFromFile(fileName));
    // Loaded files get the same preprocessing in ReadLoadedFiles, so sections from both are
    // compared in the same form.
    Preprocess(lines, fileName);
    return CheckMissionLines(lines, fileName);
}
