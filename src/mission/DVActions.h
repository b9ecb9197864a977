#pragma once
// The action interpreter: every action line of a mission ("enable Wave2", "playvoice Orders_Oskel
// Follow Me", "gameover") runs here against the world. A run carries variables (Name=Value)
// that arguments refer to as %Name% and that commands may set ("Completed").

#include "core/PropertyText.h"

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
// One command (in small letters) with its argument, expanded first. EAssertionFailed
// "Unknown action command WORD" for a command that does not exist.
void RunAction(TDravexEngine& world, const std::string& command, const std::string& argument,
               TStringList& variables, TGameEngineObject* runner = nullptr);

// The command words, in small letters, and what each takes as its argument.
struct TDVActionCommand {
    const char* Name;
    const char* Argument; // "" for none
    bool NamesObject;     // the argument names a spawn point, event or mobile
};
const std::vector<TDVActionCommand>& ActionCommands();
const TDVActionCommand* FindActionCommand(const std::string& lowered);

// The object the commands act on: the first spawn point of exactly that name, else the first
// event of exactly that name that is not done, else the mobile of that name (letter case
// ignored); none for an empty name.
TGameEngineObject* FindActionObject(TDravexEngine& world, const std::string& name);

// Reports an action error of a running mission: a game message "Mission error (WHO): TEXT" and
// the same on stderr. The same text again within a second is not repeated.
void ReportActionError(TDravexEngine& world, const std::string& who, const std::string& error);
// "event NAME", "bonus NAME", "airplane NAME" ...: how reports name who ran the actions.
std::string DescribeRunner(const TGameEngineObject* runner);
