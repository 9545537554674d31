#!/usr/bin/env bash
# Runs display_check in a fresh virtual X server of the given depth (24 or 16) from a temporary folder; further
# arguments (--3d) go to display_check.
# Exit 77 (a skipped test) when Xvfb or ImageMagick's import is missing.
set -u
program=$1
depth=$2
xvfb=$(cd "$(dirname "$0")/.." && pwd)/xvfb_run.sh
command -v import >/dev/null 2>&1 || { echo "no ImageMagick import: skipped"; exit 77; }
bits=32
[ "$depth" = 16 ] && bits=16
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
# The system GL stack under the window allocates for the life of the process; leak reports of a
# sanitizer build would be about it, not about the display.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
SDL_VIDEODRIVER=x11 "$xvfb" -s "-screen 0 1024x768x$depth" "$program" --bits "$bits" "${@:3}"
