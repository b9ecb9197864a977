#!/usr/bin/env bash
# The commit a build names (cmake/BuildInfo.cmake) wherever its source comes from: the git
# checkout itself; a `git archive` tarball, whose cmake/commit.txt git filled in; a copy with
# no git history, even one unpacked inside another repository; a commit given by the builder.
# usage: build-info.sh SOURCE_DIR
set -uo pipefail
source_dir=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
failures=0

# Runs the script on a source folder; prints the commit and date it wrote.
info() {
  local src=$1
  shift
  rm -f "$scratch/BuildInfo.cpp"
  cmake -DSOURCE_DIR="$src" -DOUTPUT="$scratch/BuildInfo.cpp" -DVERSION=9.8 "$@" \
    -P "$source_dir/cmake/BuildInfo.cmake" || return 1
  grep -q 'DravexVersion = "9.8";' "$scratch/BuildInfo.cpp" || return 1
  sed -n 's/^const char\* const DravexCommit\(Date\)\? = "\(.*\)";$/\2/p' "$scratch/BuildInfo.cpp" | paste -sd' '
}
expect() {
  local what=$1 want=$2 got=$3
  if [ "$got" != "$want" ]; then
    echo "FAIL: $what: \"$got\", expected \"$want\""
    failures=$((failures + 1))
  fi
}

# A copy of the script and its archive file only, with no git anywhere above it.
plain=$scratch/plain
mkdir -p "$plain/cmake"
cp "$source_dir/cmake/BuildInfo.cmake" "$source_dir/cmake/commit.txt" "$plain/cmake/"
expect "a source without git" "unknown " "$(GIT_CEILING_DIRECTORIES=$scratch info "$plain")"
expect "a commit given" "1234abcd " "$(GIT_CEILING_DIRECTORIES=$scratch info "$plain" -DCOMMIT=1234abcd)"
expect "a commit given with quotes" "12ab " "$(GIT_CEILING_DIRECTORIES=$scratch info "$plain" '-DCOMMIT=1"2\ab')"

# The same copy inside another repository does not take that repository's commit.
outer=$scratch/outer
mkdir -p "$outer"
git -C "$outer" init -q && git -C "$outer" -c user.name=t -c user.email=t@t commit -q --allow-empty -m x ||
  fail "git init"
cp -r "$plain" "$outer/src"
expect "a source inside another repository" "unknown " "$(info "$outer/src")"

# What git archive writes into cmake/commit.txt: the commit, cut to 12 digits, and its date.
printf '0123456789abcdef0123456789abcdef01234567 2026-11-05\n' > "$plain/cmake/commit.txt"
expect "a git archive" "0123456789ab 2026-11-05" "$(GIT_CEILING_DIRECTORIES=$scratch info "$plain")"

# The checkout itself (when the source is one): its HEAD, "-dirty" when tracked files changed.
if git -C "$source_dir" rev-parse --show-toplevel > /dev/null 2>&1; then
  head=$(git -C "$source_dir" log -1 --format='%h %cs' --abbrev=12)
  got=$(info "$source_dir")
  if [ -n "$(git -C "$source_dir" status --porcelain --untracked-files=no)" ]; then
    head="${head%% *}-dirty ${head#* }"
  fi
  expect "the checkout" "$head" "$got"
  # A tarball made by git archive names the commit it was made from.
  if git -C "$source_dir" cat-file -e HEAD:.gitattributes 2> /dev/null &&
     git -C "$source_dir" check-attr export-subst cmake/commit.txt | grep -q ': set$'; then
    mkdir "$scratch/archive"
    git -C "$source_dir" archive HEAD cmake | tar -x -C "$scratch/archive" || fail "git archive"
    expect "a tarball of the checkout" "$(git -C "$source_dir" log -1 --format='%h %cs' --abbrev=12)" \
      "$(GIT_CEILING_DIRECTORIES=$scratch info "$scratch/archive")"
  fi
fi
[ "$failures" = 0 ] || exit 1
echo "ok"
