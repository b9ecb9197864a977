#!/usr/bin/env bash
# Checks `dravex --preprocess` end to end: output, error messages and exit statuses.
# usage: preprocess.sh DRAVEX DATA_DIR
set -uo pipefail
dravex=$(realpath "$1")
data=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failures=0

# expect NAME STATUS STDOUT STDERR -- ARGS...
expect() {
    local name=$1 status=$2 out=$3 err=$4
    shift 5
    "$dravex" "$@" >out.txt 2>err.txt
    local got=$?
    if [ "$got" != "$status" ] || [ "$(cat out.txt)" != "$out" ] || [ "$(cat err.txt)" != "$err" ]; then
        echo "FAIL: $name (dravex $*)"
        echo "  status $got, expected $status"
        echo "  stdout: $(cat out.txt)"
        echo "  expected: $out"
        echo "  stderr: $(cat err.txt)"
        echo "  expected: $err"
        failures=$((failures + 1))
    fi
}

small='countdown:120
airplane:,Name=Player,Type=Models\jet.type,"Collision=,""Size=2,2,1"",Type=Mobile",Controler=UI
event:,Time=2.5,"Action=Say ""Welcome home"""'

expect "a mission found in the data folders" 0 "$small" "" -- --preprocess small.mis --data "$data"
expect "a path as given" 0 "$small" "" -- --preprocess "$data/Missions/small.mis" --data "$data"
expect "options in any order, backslashes, CR line ends" 0 "Mass=10
Engine1=,MaxOutput=100" "" -- --data "$data" --preprocess 'Models\jet.type'
expect "an include cycle" 2 "" 'error: Include cycle: "cycle.mis" -> "loop.inc" -> "cycle.mis"' -- \
    --preprocess cycle.mis --data "$data"
expect "a file that includes itself" 2 "" 'error: Include cycle: "self.mis" includes itself' -- \
    --preprocess self.mis --data "$data"
expect "an open block" 2 "" 'error: Unbalanced "begin"' -- --preprocess unbalanced.mis --data "$data"
expect "a missing file" 2 "" 'error: File not found: "nothere.mis"' -- --preprocess nothere.mis --data "$data"
expect "a missing data folder" 2 "" "error: data folder not found: \"$work/nope\"" -- \
    --preprocess small.mis --data "$work/nope"

# Usage errors print the usage on stderr.
for args in "--bogus" "--preprocess" "small.mis"; do
    # shellcheck disable=SC2086
    "$dravex" $args >out.txt 2>err.txt
    got=$?
    if [ "$got" != 2 ] || [ -s out.txt ] || ! grep -q '^usage: dravex' err.txt; then
        echo "FAIL: usage error for '$args': status $got, stderr: $(cat err.txt)"
        failures=$((failures + 1))
    fi
done
"$dravex" --help >out.txt 2>err.txt && grep -q '^usage:' out.txt || { echo "FAIL: --help"; failures=$((failures + 1)); }

[ "$failures" = 0 ] && echo "all preprocess checks passed"
exit "$failures"
