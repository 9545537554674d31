#!/usr/bin/env bash
# Runs the X11 window test of platform_tests in a fresh 1280 x 1024 virtual X server, from a temporary
# folder. Exit 77 (a skipped test) when Xvfb is missing.
set -u
program=$1
xvfb=$(cd "$(dirname "$0")/../../tools" && pwd)/xvfb_run.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
# The system's X libraries allocate for the life of the process; a sanitizer build's leak report would be
# about them.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
PW_X11_WINDOW_CHECK=1 SDL_VIDEODRIVER=x11 "$xvfb" -s "-screen 0 1280x1024x24" \
  "$program" --gtest_filter='X11Window.*'
