#!/usr/bin/env bash
# Plays the game in a window on SDL's offscreen driver: a mission given on the command line
# with keys from an input file, a screenshot written where the game was started; a broken
# mission is reported by name and the demonstration mission plays instead; a broken input
# file stops the start with its name.
# usage: play.sh DRAVEX
set -uo pipefail
dravex=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
export SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null
unset DISPLAY WAYLAND_DISPLAY
# Mesa's llvmpipe leaves allocations that no stack names (JIT code): leak checking the
# window's process would report those, not ours. Our code's leaks are found by the unit tests.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
fail() { echo "FAIL: $*"; exit 1; }

printf '2 down F1\n5 up F1\n' > keys.in
out=$("$dravex" --windowed --size 320x240 --mission FreeFlight.mis --input keys.in \
      --screenshot shot.png --frames 20 2>&1)
status=$?
echo "$out"
[ "$status" = 0 ] || fail "exit status $status"
grep -qE '^20 frames in [0-9.]+ s' <<<"$out" || fail "no frame count"
[ "$(head -c 4 shot.png | tail -c 3)" = "PNG" ] || fail "no PNG written where the game started"

printf 'team:Name=A\nairplane:Type=NoSuchType.type,Name=Player\n' > Broken.mis
out=$("$dravex" --windowed --size 320x240 --mission "$work/Broken.mis" --screenshot broken.png \
      --frames 2 2>&1)
status=$?
echo "$out"
[ "$status" = 0 ] || fail "a broken mission ended the game (status $status)"
grep -q '^error: .*NoSuchType.type' <<<"$out" || fail "the broken mission's error does not name the file"
[ -s broken.png ] || fail "nothing drawn after the broken mission"

printf '10 sideways F1\n' > bad.in
out=$("$dravex" --windowed --size 320x240 --input bad.in --screenshot never.png --frames 1 2>&1)
status=$?
echo "$out"
[ "$status" = 2 ] || fail "a broken input file gave status $status"
grep -q 'bad.in' <<<"$out" || fail "the input file's error does not name it"
[ ! -e never.png ] || fail "a screenshot was written despite the error"
echo "ok"
