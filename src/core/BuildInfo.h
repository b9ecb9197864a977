#pragma once
// What this build is. The definitions are written by every build (cmake/BuildInfo.cmake) into the
// library dravex_build_info, linked by the programs that say their version.

#include <string>

extern const char* const DravexVersion;    // the project's version, "0.1"
extern const char* const DravexCommit;     // "0123456789ab", "0123456789ab-dirty" or "unknown"
extern const char* const DravexCommitDate; // that commit's date, "2026-12-19", or ""

// The line of --version: "dravex 0.1 (commit 0123456789ab of 2026-12-19)".
inline std::string VersionText() {
    std::string text = std::string("dravex ") + DravexVersion + " (commit " + DravexCommit;
    if (*DravexCommitDate) text += std::string(" of ") + DravexCommitDate;
    return text + ")";
}
