#!/usr/bin/env bash
# Checks what `dravex` with no arguments does on a machine without a display: it plays the
# demonstration match headless for 90 s (the demonstration never ends by itself) and prints
# its summary.
# usage: demo.sh DRAVEX
set -uo pipefail
dravex=$1
out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$dravex" 2>&1)
status=$?
echo "$out"
[ "$status" = 0 ] || { echo "FAIL: exit status $status"; exit 1; }
for expected in "No display: playing the demonstration match headless." \
                "Mission Demo.mis: 90.00 s of game time, match still running" \
                "team Player:" "team Red:"; do
    grep -qF "$expected" <<<"$out" || { echo "FAIL: missing \"$expected\""; exit 1; }
done
