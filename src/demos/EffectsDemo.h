#pragma once
// The world's effects in the real scene: a fighter set on fire over the desert, trailing
// smoke and flames, exploding into burning debris; "dravex --effects-demo DIR" writes three
// frames a second apart (effects-1.png, -2.png, -3.png) into DIR.

#include "core/CommandLine.h"

// The command-line entry (the pictures go to line.ModeFile); returns the process exit status
// (2 with "error: ..." on failure).
int RunEffectsDemo(const TCommandLine& line);
