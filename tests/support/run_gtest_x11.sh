#!/usr/bin/env bash
# Runs the tests a GoogleTest filter selects in a fresh 1280 x 1024 virtual X server, from a temporary
# folder, on SDL's X11 driver, where Mesa gives them a GL context: PW_REQUIRE_GL=1 makes a test that finds
# none fail instead of skipping. The run fails too when the filter selects no test or a test skips, so a
# renamed test or a skip never passes for it. Exit 77 (a skipped check) when Xvfb or xauth is missing.
#
#   tests/support/run_gtest_x11.sh PROGRAM FILTER
set -u
program=$1
filter=$2
xvfb=$(cd "$(dirname "$0")/../../tools" && pwd)/xvfb_run.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
# The system's X and GL libraries allocate for the life of the process; a sanitizer build's leak report
# would be about them.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
PW_REQUIRE_GL=1 SDL_VIDEODRIVER=x11 "$xvfb" -s "-screen 0 1280x1024x24" \
  "$program" --gtest_filter="$filter" --gtest_color=no >"$work/output" 2>&1
status=$?
cat "$work/output"
[ "$status" -eq 0 ] || exit "$status"
passed=$(sed -n 's/^\[  PASSED  \] \([0-9]*\) tests\{0,1\}\.$/\1/p' "$work/output")
if [ -z "$passed" ] || [ "$passed" -eq 0 ]; then
  echo "run_gtest_x11: '$filter' ran no test in $program"
  exit 1
fi
if grep -q '^\[  SKIPPED \]' "$work/output"; then
  echo "run_gtest_x11: a test skipped where a GL context must exist"
  exit 1
fi
echo "run_gtest_x11: $passed passed under X"
