#pragma once
// Mission scripting as the world asks for it: action lines run through the interpreter with
// their errors reported, and the "event", "bonus" and "hoop" sections.

#include "world/DVMissionScript.h"

class TDVMissionScripting : public TDVMissionScript {
public:
    void RunActions(TDravexEngine& world, const TStringList& actions, TStringList& variables,
                    TGameEngineObject* runner) override;
    bool LoadSection(TDravexEngine& world, const std::string& keyword, const TStringList& section) override;
};

// Makes the script's sections and their keys known to the mission check (warnings about
// unknown sections and keys). InstallMissionScript does it too.
void RegisterMissionSectionKeys();
// Gives the world the mission scripting (one shared, stateless instance).
void InstallMissionScript(TDravexEngine& world);
