#!/usr/bin/env bash
# The Debian package of the build (CPack): its control fields, its libraries' packages declared
# by dpkg-shlibdeps, Debian's layout (the program in /usr/games, the fonts linked to
# fonts-liberation's), no lintian error; unpacked with dpkg-deb -x into a scratch folder, the
# game plays the headless demonstration from there.
# usage: package.sh BUILD_DIR
set -uo pipefail
build=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
for tool in cpack dpkg-deb dpkg-shlibdeps fakeroot; do
  command -v $tool > /dev/null || fail "$tool is missing (scripts/install-deps installs it)"
done

# Gzip rather than xz: the same package, made faster for the test.
cpack --config "$build/CPackConfig.cmake" -B "$scratch/out" -D CPACK_DEBIAN_COMPRESSION_TYPE=gzip \
  > "$scratch/cpack.log" 2>&1 || { cat "$scratch/cpack.log"; fail "cpack failed"; }
debs=("$scratch"/out/dravex_*.deb)
deb=${debs[0]}
[ -f "$deb" ] || fail "no dravex_*.deb in $(ls "$scratch/out")"
echo "package: ${deb##*/}"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = dravex ] || fail "Package: $(field Package)"
[ "$(field Section)" = games ] || fail "Section: $(field Section)"
depends=$(field Depends)
echo "Depends: $depends"
for dep in fonts-liberation libc6 libsdl2-2.0-0 libopenal1 libsndfile1 libepoxy0 libjpeg62-turbo; do
  grep -qE "(^|, )$dep( |,|$)" <<< "$depends" || fail "Depends lacks $dep"
done

# Owned by root, the program in /usr/games and nothing in /usr/bin, no copy of the fonts.
listing=$(dpkg-deb -c "$deb")
owners=$(awk '{print $2}' <<< "$listing" | sort -u)
[ "$owners" = root/root ] || fail "files owned by $owners"
grep -q ' \./usr/games/dravex$' <<< "$listing" || fail "no /usr/games/dravex"
! grep -q ' \./usr/bin/' <<< "$listing" || fail "something in /usr/bin"
grep -q '^l.* \./usr/share/dravex/Fonts/LiberationSans-Bold.ttf -> \.\./\.\./fonts/truetype/liberation/LiberationSans-Bold.ttf$' \
  <<< "$listing" || fail "the fonts are not links to fonts-liberation's"
for f in usr/share/man/man6/dravex.6.gz usr/share/doc/dravex/copyright usr/share/doc/dravex/changelog.gz \
         usr/share/metainfo/io.github.dravex.Dravex.metainfo.xml \
         usr/share/icons/hicolor/256x256/apps/io.github.dravex.Dravex.png; do
  grep -q " \./$f$" <<< "$listing" || fail "no /$f"
done

if command -v lintian > /dev/null; then
  lintian --fail-on error "$deb" > "$scratch/lintian.log" 2>&1
  status=$?
  cat "$scratch/lintian.log"
  [ "$status" = 0 ] || fail "lintian found errors"
fi

# Unpacked anywhere, the game plays the demonstration with no display, from another folder.
root=$scratch/root
dpkg-deb -x "$deb" "$root" || fail "dpkg-deb -x failed"
exec_line=$(grep '^Exec=' "$root/usr/share/applications/io.github.dravex.Dravex.desktop")
[ "$exec_line" = "Exec=/usr/games/dravex" ] || fail "the desktop entry has $exec_line"
mkdir "$scratch/elsewhere" && cd "$scratch/elsewhere" || exit 1
out=$(env -u DISPLAY -u WAYLAND_DISPLAY HOME="$scratch" XDG_CONFIG_HOME="$scratch/config" \
  XDG_DATA_HOME="$scratch/data" "$root/usr/games/dravex" 2>&1)
status=$?
echo "$out"
[ "$status" = 0 ] || fail "the unpacked game failed (status $status)"
grep -qF "Mission Demo.mis: 90.00 s of game time" <<< "$out" || fail "no demonstration summary"
"$root/usr/games/dravex" --version | grep -q '^dravex ' || fail "--version of the unpacked game"
echo "ok"
