#!/usr/bin/env bash
# cmake --install under a fresh prefix puts in place what a desktop expects: bin/dravex, its data
# under share/dravex (and nothing else of the build folder), a desktop entry and AppStream
# metadata that validate and name each other, the icon as SVG and PNGs, the screenshots, the
# manual page and the package's documents; the installed game runs from another folder.
# usage: install.sh BUILD_DIR
set -uo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
need() { command -v "$1" > /dev/null || fail "$1 is missing (scripts/install-deps installs it)"; }
need desktop-file-validate
need appstreamcli
need file
cmake --install "$build" --prefix "$prefix" > /dev/null || fail "cmake --install failed"
share=$prefix/share
id=io.github.dravex.Dravex

[ -x "$prefix/bin/dravex" ] || fail "no bin/dravex"
[ -f "$share/dravex/Missions/Demo.mis" ] || fail "no data under share/dravex"
for f in dravex dravex_soak; do
  [ ! -e "$share/dravex/$f" ] || fail "the program $f was copied with the data"
done
[ -f "$share/dravex/Fonts/LiberationSans-Bold.ttf" ] || fail "no fonts under share/dravex"

# The desktop entry and the metadata validate, and name each other and the icon.
desktop=$share/applications/$id.desktop
metainfo=$share/metainfo/$id.metainfo.xml
grep -q '^Exec=dravex$' "$desktop" || fail "no desktop entry $id.desktop starting dravex"
desktop-file-validate "$desktop" || fail "desktop entry not valid"
appstreamcli validate --no-net "$metainfo" || fail "AppStream metadata not valid"
grep -qF "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" || fail "metainfo names another desktop entry"
grep -qF "<id>$id</id>" "$metainfo" || fail "metainfo has another id"
grep -qx "Icon=$id" "$desktop" || fail "the desktop entry's icon is not $id"
grep -qF "<icon type=\"stock\">$id</icon>" "$metainfo" || fail "metainfo names another icon"
grep -qx "Name=$(sed -n 's:^  <name>\(.*\)</name>$:\1:p' "$metainfo")" "$desktop" || fail "the names differ"

# Icons: the SVG and PNGs of the sizes of their folders.
[ -f "$share/icons/hicolor/scalable/apps/$id.svg" ] || fail "no SVG icon"
for size in 48 64 128 256; do
  png=$share/icons/hicolor/${size}x${size}/apps/$id.png
  file "$png" | grep -q "PNG image data, $size x $size," || fail "$png: $(file -b "$png")"
done

# Every screenshot the metadata names is installed, as a picture of the size it gives.
shots=$(grep -o 'https://[^<]*/screenshots/[^<]*\.png' "$metainfo")
[ -n "$shots" ] || fail "metainfo names no screenshot"
for url in $shots; do
  png=$share/dravex/screenshots/${url##*/}
  file "$png" | grep -q "PNG image data, 1280 x 720," || fail "$png: $(file -b "$png" 2>&1)"
done

# One version everywhere: the game's, the newest release of the metadata, the changelog's.
version=$("$prefix/bin/dravex" --version) || fail "--version failed"
echo "$version"
[[ $version =~ ^dravex\ ([0-9][0-9.]*)\ \(commit\ [^\ \)]+(\ of\ [0-9]{4}-[0-9]{2}-[0-9]{2})?\)$ ]] ||
  fail "--version printed \"$version\""
number=${BASH_REMATCH[1]}
release=$(grep -o '<release version="[^"]*"' "$metainfo" | head -1 | cut -d'"' -f2)
[ "$release" = "$number" ] || fail "the newest release of the metadata is $release, the game is $number"
changelog=$(gzip -dc "$share/doc/dravex/changelog.gz" | head -1)
[[ $changelog == "dravex ($number) "* ]] || fail "the changelog starts with \"$changelog\", the game is $number"
[ -s "$share/doc/dravex/copyright" ] || fail "no copyright file"

# The manual page is the one the build wrote.
cmp -s <(gzip -dc "$share/man/man6/dravex.6.gz") "$build/dist/dravex.6" || fail "the installed manual page differs"

# The installed game finds its data from another folder: a mission check and the headless
# demonstration that a start without a display plays.
cd / || exit 1
out=$("$prefix/bin/dravex" --check Demo.mis 2>&1)
status=$?
echo "$out"
[ "$status" = 0 ] || fail "the installed game did not find its data from / (status $status)"
out=$(env -u DISPLAY -u WAYLAND_DISPLAY HOME="$prefix" XDG_CONFIG_HOME="$prefix/config" \
  XDG_DATA_HOME="$prefix/data" "$prefix/bin/dravex" 2>&1)
status=$?
[ "$status" = 0 ] || fail "the installed game's demonstration failed (status $status): $out"
grep -qF "Mission Demo.mis: 90.00 s of game time" <<< "$out" || fail "no demonstration summary: $out"
echo "ok"
