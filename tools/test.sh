#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test in the normal build: the headless tests
# on every core, then the checks under virtual X servers, PW_X11_LANES (default 2) side by side, with the
# display's present checks on (PEBBLY_PRESENT_CHECKS=1); meanwhile it builds the fuzz targets with clang at idle
# priority.
#
#   tools/test.sh              what CI runs (the X checks labelled exactly x11)
#   tools/test.sh --long       the same, then the long X checks (label x11-long: the whole level set played
#                              from an empty data folder, about a quarter of an hour)
#   tools/test.sh --sanitize   the same as CI, then the headless tests again in a build under AddressSanitizer
#                              and UndefinedBehaviorSanitizer (build-asan/; about as long again)
# Labels are regular expressions to ctest: -L '^x11$' keeps x11-long out, -LE x11 leaves both out.
source "$(dirname "$0")/common.sh"
sanitize=0
long=0
for option in "$@"; do
  case "$option" in
  --sanitize) sanitize=1 ;;
  --long) long=1 ;;
  *) echo "unknown option $option (--long, --sanitize)" >&2; exit 2 ;;
  esac
done
pw_setup
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null LIBGL_ALWAYS_SOFTWARE=1
# The display compares its change records with the pixels at every present, in this optimized build too: the
# headless tests, the X checks and every game they start.
export PEBBLY_PRESENT_CHECKS=1

# Runs the tests of a build folder; the status says whether all passed, after every test has run.
run_tests() {
  local dir=$1 status=0 spec
  ctest --test-dir "$dir" --output-on-failure -j"$PW_JOBS" -LE x11 || status=1
  spec=$dir/x11-resources.json
  printf '{"version": {"major": 1, "minor": 0}, "local": [{"x11": [{"id": "lanes", "slots": %d}]}]}\n' \
    "${PW_X11_LANES:-2}" >"$spec"
  ctest --test-dir "$dir" --output-on-failure -j"${PW_X11_LANES:-2}" -L '^x11$' --resource-spec-file "$spec" ||
    status=1
  if [ "$long" = 1 ]; then
    ctest --test-dir "$dir" --output-on-failure -j"${PW_X11_LANES:-2}" -L '^x11-long$' --resource-spec-file "$spec" ||
      status=1
  fi
  return "$status"
}

pw_build "$PW_ROOT/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPW_WERROR=ON
status=0
# The fuzz targets are built with clang (built only; tools/fuzz.sh runs them), so that lane can't break unseen.
# The build runs while the tests do, at idle priority: the X checks play in real time and leave most of the
# processor unused, and whatever wants to run takes the processor from an idle task at once, so the tests
# keep their pace. Its output is shown once the tests are done.
fuzz_log=$(mktemp)
if chrt --idle 0 true 2>/dev/null; then
  chrt --idle 0 nice -n 19 "$PW_ROOT/tools/fuzz.sh" --build-only >"$fuzz_log" 2>&1 &
else
  nice -n 19 "$PW_ROOT/tools/fuzz.sh" --build-only >"$fuzz_log" 2>&1 &
fi
fuzz_build=$!
run_tests "$PW_ROOT/build" || status=1
echo "Fuzz targets (built with clang beside the tests):"
wait "$fuzz_build" || { status=1; echo "the fuzz targets' build failed:"; }
cat "$fuzz_log"
rm -f "$fuzz_log"

if [ "$sanitize" = 1 ]; then
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  pw_build "$PW_ROOT/build-asan" -DCMAKE_BUILD_TYPE=Debug -DPW_WERROR=ON -DPW_SANITIZE=ON -DPW_BUILD_BENCH=OFF
  ctest --test-dir "$PW_ROOT/build-asan" --output-on-failure -j"$PW_JOBS" -LE x11 || status=1
fi
exit "$status"
