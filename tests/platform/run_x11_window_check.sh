#!/usr/bin/env bash
# Runs the X11 window test of platform_tests in a fresh 1280 x 1024 virtual X server, from a temporary
# folder. Exit 77 (a skipped test) when xvfb-run is missing.
set -u
program=$1
command -v xvfb-run >/dev/null 2>&1 || { echo "no xvfb-run: skipped"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
# The system's X libraries allocate for the life of the process; a sanitizer build's leak report would be
# about them.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
PW_X11_WINDOW_CHECK=1 SDL_VIDEODRIVER=x11 xvfb-run -a -s "-screen 0 1280x1024x24" \
  "$program" --gtest_filter='X11Window.*'
