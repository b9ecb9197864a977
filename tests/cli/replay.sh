#!/usr/bin/env bash
# Replays: a match played in the window with scripted keys is recorded into the player's data
# folder; the recorded keys played by the headless runner give the same kills at the same ticks;
# the replay plays back in the window; a replay of another version is refused with its reason; a
# game killed in the middle of a match leaves a replay up to that moment, which plays as far as
# it goes and says so; a replay whose options are out of range is refused naming it.
# usage: replay.sh DRAVEX
set -uo pipefail
dravex=$1
game=$(dirname "$dravex")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/share"
unset DISPLAY WAYLAND_DISPLAY
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
fail() { echo "FAIL: $*"; exit 1; }

mkdir -p "$work/data/Missions"
for entry in "$game"/*; do
  [ "$(basename "$entry")" = Missions ] || ln -s "$entry" "$work/data/"
done
# A low pass that ends in the ground sooner or later depending on the stick.
cat > "$work/data/Missions/Dive.mis" <<'MIS'
team:Name=Player
team:Name=Red
airplane:begin
  Type=Kestrel.type
  Name=Player
  Team=0
  Controler=UI
  Throttle=0.6
  Position=0,0,700
  Velocity=200,0,-120
end
airplane:begin
  Type=Vulture.type
  Name=Red 1
  Team=1
  Throttle=0.7
  Position=6000,3000,1500
  Velocity=-200,0,0
end
MIS
cp "$game/Dravex.options" "$work/options"
printf '20 down Up\n90 up Up\n100 down Left\n140 up Left\n150 down Space\n170 up Space\n' > "$work/keys.in"

out=$(cd "$work" && timeout -s KILL 600 "$dravex" --windowed --size 160x120 --data "$work/data" \
      --options "$work/options" --mission Dive.mis --input keys.in --screenshot shot.png --frames 240 2>&1)
status=$?
echo "$out"
[ "$status" = 0 ] || fail "exit status $status"
replay=$(grep '^replay: ' <<<"$out" | head -1 | sed 's/^replay: //')
[ -f "$replay" ] || fail "no replay recorded"
case "$replay" in "$work/share/dravex/replays/"*) ;; *) fail "replay outside the player's data folder: $replay" ;; esac
window_kills=$(grep '^kill: ' <<<"$out" | sed 's/^kill: //')
[ -n "$window_kills" ] || fail "the match had no kill to compare"

# The recorded keys, played headless, give the same kills at the same ticks.
sed -n '/^Input:$/,$p' "$replay" | tail -n +2 > "$work/recorded.in"
(cd "$work" && "$dravex" --headless --data "$work/data" --options "$work/options" --mission Dive.mis \
   --input recorded.in --ticks 900 --report report.json) > /dev/null 2>&1 || fail "headless run failed"
headless_kills=$(python3 -c '
import json,sys
for k in json.load(open(sys.argv[1]))["kills"]: print(k["tick"], k["name"])' "$work/report.json" | head -n "$(wc -l <<<"$window_kills")")
[ "$window_kills" = "$headless_kills" ] || fail "kills differ: window [$window_kills] headless [$headless_kills]"

# Played back in the window.
(cd "$work" && timeout -s KILL 600 "$dravex" --windowed --size 160x120 --data "$work/data" --replay "$replay" \
   --screenshot back.png --frames 30) > /dev/null 2>&1 || fail "the replay did not play"
[ -s "$work/back.png" ] || fail "no picture of the replay"

# Another version's replay is refused.
sed 's/^Version=.*/Version=0.0-other/' "$replay" > "$work/other.replay"
out=$(cd "$work" && "$dravex" --windowed --size 160x120 --data "$work/data" --replay other.replay \
      --screenshot never.png --frames 1 2>&1)
status=$?
[ "$status" = 2 ] || fail "another version's replay gave status $status"
grep -q 'other.replay: recorded by Dravex 0.0-other' <<<"$out" || fail "no clear refusal: $out"
# Out-of-range options: the error names the replay.
sed 's/^Options=.*/Options=Speed=99/' "$replay" > "$work/speed.replay"
out=$(cd "$work" && "$dravex" --windowed --size 160x120 --data "$work/data" --replay speed.replay \
      --screenshot never.png --frames 1 2>&1)
status=$?
[ "$status" = 2 ] || fail "a replay with Speed=99 gave status $status"
grep -q 'speed.replay: Options: .*Speed' <<<"$out" || fail "the options error does not name the replay: $out"

# Killed in the middle of a long cruise (the demonstration behind the menus after it): the replay is on the disk up to its last mark.
cat > "$work/data/Missions/Cruise.mis" <<'MIS'
team:Name=Player
airplane:begin
  Type=Kestrel.type
  Name=Player
  Team=0
  Controler=UI
  Throttle=0.6
  Position=0,0,3000
  Velocity=200,0,0
end
MIS
ln -s "$game/Missions/"* "$work/data/Missions/"
printf '10 down Left\n60 up Left\n' > "$work/cruise.in"
mkdir -p "$work/killed"
(cd "$work" && XDG_DATA_HOME="$work/killed" timeout -s KILL 6 "$dravex" --windowed --size 160x120 \
   --data "$work/data" --options "$work/options" --mission Cruise.mis --input cruise.in \
   --screenshot killed.png --frames 1000000) > /dev/null 2>&1
cut=$(ls "$work/killed/dravex/replays/"*.replay 2>/dev/null | head -1)
[ -f "$cut" ] || fail "a killed game left no replay"
grep -q '^# end' "$cut" && fail "a killed game's replay claims to be whole"
mark=$(grep '^# tick ' "$cut" | tail -1 | sed 's/^# tick //')
[ -n "$mark" ] || fail "the killed game's replay has no mark: $(cat "$cut")"
frames=$((mark * 30 / 100 + 60))
out=$(cd "$work" && timeout -s KILL 600 "$dravex" --windowed --size 160x120 --data "$work/data" --replay "$cut" \
      --screenshot cutback.png --frames "$frames" 2>&1)
status=$?
[ "$status" = 0 ] || fail "the cut replay gave status $status: $out"
grep -q 'the replay is cut short at' <<<"$out" || fail "the cut replay does not say so: $out"
echo "ok"
