# Writes the build's identity into a C++ source (cmake -P, run by every build):
#   cmake -DSOURCE_DIR=... -DOUTPUT=FILE.cpp -DVERSION=0.1 [-DCOMMIT=...] -P BuildInfo.cmake
# The commit is, in order: COMMIT when given (a distribution's own build); the source's git
# checkout, "-dirty" added when tracked files differ from it; the commit that `git archive`
# wrote into cmake/commit.txt (its export-subst attribute); else "unknown". The file is only
# rewritten when its text changes, so an unchanged commit relinks nothing.
cmake_minimum_required(VERSION 3.25)

set(commit "")
set(date "")
if(COMMIT)
  set(commit "${COMMIT}")
else()
  find_program(GIT git)
  if(GIT)
    # Only the source's own checkout: a tarball unpacked inside another repository is not it.
    execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} rev-parse --show-toplevel
      OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
    if(NOT failed)
      file(REAL_PATH "${top}" top)
      file(REAL_PATH "${SOURCE_DIR}" source)
    endif()
    if(NOT failed AND top STREQUAL source)
      execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} log -1 --format=%h%n%cs --abbrev=12
        OUTPUT_VARIABLE head OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
      if(NOT failed AND head MATCHES "^([0-9a-f]+)\n([0-9-]+)$")
        set(commit "${CMAKE_MATCH_1}")
        set(date "${CMAKE_MATCH_2}")
        execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} status --porcelain --untracked-files=no
          OUTPUT_VARIABLE changes ERROR_QUIET)
        if(changes)
          string(APPEND commit "-dirty")
        endif()
      endif()
    endif()
  endif()
  if(NOT commit AND EXISTS ${SOURCE_DIR}/cmake/commit.txt)
    file(READ ${SOURCE_DIR}/cmake/commit.txt archived)
    if(archived MATCHES "^([0-9a-f]+) ([0-9]+-[0-9]+-[0-9]+)")
      set(date "${CMAKE_MATCH_2}")
      string(SUBSTRING "${CMAKE_MATCH_1}" 0 12 commit)
    endif()
  endif()
  if(NOT commit)
    set(commit "unknown")
  endif()
endif()
if(NOT date AND DEFINED ENV{SOURCE_DATE_EPOCH})
  string(TIMESTAMP date "%Y-%m-%d" UTC)
endif()

# Quotes and backslashes could only come from COMMIT; they would break the string literal.
string(REGEX REPLACE "[\"\\\\]" "" commit "${commit}")
set(text "// Written by cmake/BuildInfo.cmake: do not edit.
#include \"core/BuildInfo.h\"

const char* const DravexVersion = \"${VERSION}\";
const char* const DravexCommit = \"${commit}\";
const char* const DravexCommitDate = \"${date}\";
")
set(old "")
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} old)
endif()
if(NOT old STREQUAL text)
  file(WRITE ${OUTPUT} "${text}")
endif()
