#!/usr/bin/env bash
# The menus end to end in a window on SDL's offscreen driver, driven by scripted keys: from the
# main menu to "Instant Action" and into a match, Escape to the abort menu, "No" resumes, Escape
# and "Yes" go back to the main menu; a match ended by its countdown shows the end-of-match
# screen with its scores and "Ok" goes back; a missing mission shows its error and the menu comes
# back; Escape on the main menu ends the game. The Enter that starts a match fires no gun.
# usage: menus.sh DRAVEX
set -uo pipefail
dravex=$1
game=$(dirname "$dravex")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null XDG_CONFIG_HOME="$work/config"
unset DISPLAY WAYLAND_DISPLAY
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
fail() { echo "FAIL: $*"; exit 1; }

# The game's data with a short "1 vs 1" match of our own and no "Furball" mission.
mkdir -p "$work/data/Missions"
for entry in "$game"/*; do
  [ "$(basename "$entry")" = Missions ] || ln -s "$entry" "$work/data/"
done
for mission in "$game"/Missions/*; do ln -s "$mission" "$work/data/Missions/"; done
rm -f "$work/data/Missions/1vs1.mis" "$work/data/Missions/1vs1-Furball.mis"
cat > "$work/data/Missions/1vs1.mis" <<'MIS'
team:Name=Player
team:Name=Red
countdown:3
airplane:begin
  Type=Kestrel.type
  Name=Player
  Team=0
  Controler=UI
  Throttle=0.7
  Position=-3000,0,900
  Velocity=220,0,0
end
airplane:begin
  Type=Vulture.type
  Name=Red 1
  Team=1
  Throttle=0.7
  Position=4000,600,1100
  Velocity=-220,0,0
end
MIS
# A video mode typed into the options dialog that the game cannot use: it counts as absent for
# that key alone, so "TutorialPassed" holds and "Instant Action" is open.
{ grep -v '^VideoMode=' "$game/Dravex.options"; echo "VideoMode=huge"; echo "TutorialPassed=Y"; } > "$work/options"

key() { printf '%d down %s\n%d up %s\n' "$1" "$2" $(($1 + 5)) "$2"; }
{
  key 20 Enter; key 40 Down; key 60 Enter        # Instant Action, 1 vs 1
  key 100 Esc; key 130 Down; key 160 Enter       # abort menu, "No"
  key 200 Esc; key 230 Enter                     # abort menu, "Yes"
  key 260 Enter; key 280 Down; key 300 Enter     # 1 vs 1 again, to its end
  key 800 Enter                                  # "Ok"
  key 830 Enter; key 850 Down; key 870 Down; key 890 Enter   # 1 vs 1 Furball: missing
  key 930 Esc                                    # the main menu's Escape ends the game
} > "$work/keys.in"

out=$(cd "$work" && timeout -s KILL 600 "$dravex" --windowed --size 160x120 --data "$work/data" \
      --options "$work/options" --input keys.in --screenshot shot.png --frames 2000 2>&1)
status=$?
echo "$out"
[ "$status" = 0 ] || fail "exit status $status"
states=$(grep '^state: ' <<<"$out" | sed 's/^state: //' | paste -sd'|')
expected="main menu|instant action menu|match|abort menu|match|abort menu|main menu|instant action menu|match"
expected+="|end of match: Match was tied|main menu|instant action menu|main menu"
[ "$states" = "$expected" ] || fail "states were: $states"
grep -q '^error: .*1vs1-Furball.mis' <<<"$out" || fail "the missing mission's error does not name it"
grep -q '^error: options: "VideoMode=huge" is no video mode' <<<"$out" || fail "no message names VideoMode"
# The Enter that started the match (held five ticks, bound to "Fire Alternate" on the guns)
# fired nothing.
grep -qx 'score: Gun Rounds (x1) -0' <<<"$out" || fail "the key that started the match fired: $(grep '^score: Gun' <<<"$out")"
grep -qE '^[0-9]+ frames in' <<<"$out" || fail "no frame count"
frames=$(grep -oE '^[0-9]+ frames' <<<"$out" | cut -d' ' -f1)
[ "$frames" -lt 2000 ] || fail "Escape on the main menu did not end the game"
[ -s "$work/shot.png" ] || fail "no screenshot"
echo "ok"
