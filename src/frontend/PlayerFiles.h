#pragma once
// The player's own files: the options and key layouts the game writes live in the config folder
// ($XDG_CONFIG_HOME/dravex, default ~/.config/dravex); the copies shipped in the data folder
// are the fallback. Every write is atomic (WriteFileAtomically).

#include "core/PropertyText.h"

#include <functional>
#include <string>

// The player's config folder: $XDG_CONFIG_HOME/dravex or ~/.config/dravex (not created).
std::string ConfigFolder();
// The player's data folder for what the game keeps (replays): $XDG_DATA_HOME/dravex or
// ~/.local/share/dravex (not created).
std::string PlayerDataFolder();
// Where replays go: the "replays" folder of PlayerDataFolder (not created).
std::string ReplaysFolder();
// Where F12 puts screenshots: $XDG_PICTURES_DIR, else the "XDG_PICTURES_DIR" line of the
// user-dirs file of the config home, else ~/Pictures (not created).
std::string PicturesFolder();

class TPlayerFiles {
public:
    // config: the player's folder; data: the game's data folder; optionsOverride: a file given
    // with --options, read and written instead of the player's (empty: none).
    TPlayerFiles(std::string config, std::string data, std::string optionsOverride = {});

    const std::string& Config() const { return FConfig; }
    // The options file the game writes: the override, or the config folder's "Dravex.options".
    std::string OptionsFile() const;
    // The shipped options, "Dravex.options" of the data folder.
    std::string ShippedOptionsFile() const;

    // Reads the player's options (first removing the temporary files a crash left in the config
    // folder, RemoveStaleTempFiles). Without a player's file, the shipped one is copied there
    // first. A file that cannot be read (or that check rejects) is ignored: the shipped
    // options are used, Error says which file and why, and the player's file is not written
    // again until the player applies new settings (WriteOptions with force).
    TStringList ReadOptions(const std::function<void(const TStringList&)>& check = {});
    // Writes the options to OptionsFile; skipped (false) while the player's file was ignored,
    // unless force (the player applied new settings). EFileError when the disk refuses.
    bool WriteOptions(const TStringList& options, bool force);
    // Why the player's options were ignored at the last ReadOptions; empty when they were not.
    const std::string& Error() const { return FError; }

private:
    std::string FConfig, FData, FOptionsOverride;
    std::string FError;
    bool FIgnored = false;
};
