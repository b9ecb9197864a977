#pragma once
// The action interpreter: every action line of a mission ("enable Wave2", "playvoice Orders_Oskel
// Follow Me", "gameover") runs here against the world. A run carries variables (Name=Value)
// that arguments refer to as %Name% and that commands may set ("Completed"). The commands are
// registered by their word (RegisterAction), each with its run and the check of its argument.

#include "core/PropertyText.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

class TDravexEngine;
class TGameEngineObject;

// Expansion of %Name% references stops after this many replacements (a value that refers to
// itself would expand without end).
constexpr int MaxVariableExpansions = 1000;
// And when the argument grows beyond this many characters.
constexpr size_t MaxExpandedArgument = size_t(64) << 10;

// An action line split into its command word (not yet lowered) and argument: at the first
// blank; a leading double quote of the word moves to the argument.
struct TDVActionLine {
    std::string Command;
    std::string Argument;
};
TDVActionLine SplitActionLine(const std::string& line);

// Replaces every %Name% by the variable's value (empty when missing), starting again from the
// beginning after each replacement; a lone "%" stays. EAssertionFailed when the expansion does
// not end (MaxVariableExpansions, MaxExpandedArgument).
std::string ExpandVariables(const std::string& argument, const TStringList& variables);

// The action text (comma text of lines) run with RunActionList.
void RunActions(TDravexEngine& world, const std::string& actionText, TStringList& variables,
                TGameEngineObject* runner = nullptr);
// Each line in order: split, skip an empty command, lower the command word, RunAction.
// runner is the object whose actions run (an event, a bumpable, an airplane being destroyed),
// so that "remove" of it is safe. Errors propagate and stop the list.
void RunActionList(TDravexEngine& world, const TStringList& lines, TStringList& variables,
                   TGameEngineObject* runner = nullptr);
// One command (in small letters) with its argument, expanded first, run by the registered
// command of that word. EAssertionFailed "Unknown action command WORD" for a word none has.
void RunAction(TDravexEngine& world, const std::string& command, const std::string& argument,
               TStringList& variables, TGameEngineObject* runner = nullptr);

// What a command's run is given: the world, the argument with its variables expanded, the object
// the argument names (commands that name one; none when nothing has that name), the run's
// variables and the object whose actions run.
struct TDVActionContext {
    TDravexEngine& World;
    const std::string& Argument;
    TGameEngineObject* Object;
    TStringList& Variables;
    TGameEngineObject* Runner;
};

// A command of the action language, registered by its word.
struct TDVActionCommand {
    std::string Name;     // the command word, in small letters
    std::string Argument; // what it takes as its argument, "" for none
    bool NamesObject;     // the argument names a spawn point, event or mobile
    std::function<void(TDVActionContext& action)> Run;
    // The problems of an argument seen without running the mission ("a sound is needed"); none
    // for a command that takes anything. Arguments holding variables are not checked.
    std::function<std::vector<std::string>(const std::string& argument)> Check;
};

// Appends a command. The registry starts with the game's twenty ("enable" ... "gameover").
void RegisterAction(TDVActionCommand command);
// The commands registered, in order.
const std::deque<TDVActionCommand>& ActionCommands();
// The first command registered under the word, ignoring letter case, or none.
const TDVActionCommand* FindActionCommand(const std::string& word);

// The object the commands act on: the first spawn point of exactly that name, else the first
// event of exactly that name that is not done, else the mobile of that name (letter case
// ignored); none for an empty name.
TGameEngineObject* FindActionObject(TDravexEngine& world, const std::string& name);

// Reports an action error of a running mission: a game message "Mission error (WHO): TEXT" and
// the same on stderr. The same text again within a second is not repeated.
void ReportActionError(TDravexEngine& world, const std::string& who, const std::string& error);
// "event NAME", "bonus NAME", "airplane NAME" ...: how reports name who ran the actions.
std::string DescribeRunner(const TGameEngineObject* runner);
