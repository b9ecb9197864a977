#pragma once
// Finding the game's data files: a name is tried as given, then in each data folder.

#include <string>

// The data folders searched for every data file, in order.
inline const std::string DataFolders = "Terrains;Models;Skymap;Textures;Missions;Sounds;Voices;Music";

// fileName itself when that file exists; otherwise the first existing folder + "/" + fileName
// for the folders of the ";"-separated list, in order (empty entries are skipped); "" when none.
// A "\" in fileName is read as "/". Looks at the disk only, never at the file service's hooks.
std::string FindFileInPaths(const std::string& fileName, const std::string& folders);

// The folders searched under a data root: the root itself, then each of DataFolders under it,
// joined with ";" for FindFileInPaths.
std::string DataFolderList(const std::string& dataRoot);

// Installs the file service's two hooks so that every data file is looked up with
// FindFileInPaths(name, DataFolderList(dataRoot)). A name found nowhere, and every name opened
// with fmCreate, is left to the file service itself. Replaces any hooks installed before.
void InstallDataFolderHooks(const std::string& dataRoot);

// The game's data root for a program in programFolder: the folder itself when it holds the
// data folders (a build), else "../share/dravex" beside it when that does (an installed game:
// PREFIX/bin/dravex with PREFIX/share/dravex), else programFolder.
std::string GameDataRoot(const std::string& programFolder);
