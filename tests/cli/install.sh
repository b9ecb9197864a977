#!/usr/bin/env bash
# cmake --install under a fresh prefix: bin/dravex, its data under share/dravex, the desktop
# entry and the icon; the installed game finds its data from any working directory.
# usage: install.sh BUILD_DIR
set -uo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
cmake --install "$build" --prefix "$prefix" > /dev/null || fail "cmake --install failed"
[ -x "$prefix/bin/dravex" ] || fail "no bin/dravex"
[ -f "$prefix/share/dravex/Missions/Demo.mis" ] || fail "no data under share/dravex"
[ ! -e "$prefix/share/dravex/dravex" ] || fail "the program was copied with the data"
grep -q '^Exec=dravex$' "$prefix/share/applications/dravex.desktop" || fail "no desktop entry"
[ -f "$prefix/share/icons/hicolor/scalable/apps/dravex.svg" ] || fail "no icon"
if command -v desktop-file-validate > /dev/null; then
  desktop-file-validate "$prefix/share/applications/dravex.desktop" || fail "desktop entry not valid"
fi
cd / || exit 1
out=$("$prefix/bin/dravex" --check Demo.mis 2>&1)
status=$?
echo "$out"
[ "$status" = 0 ] || fail "the installed game did not find its data from / (status $status)"
echo "ok"
