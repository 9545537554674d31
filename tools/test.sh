#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: once in a normal build and once
# under AddressSanitizer and UndefinedBehaviorSanitizer.
source "$(dirname "$0")/common.sh"
pw_setup
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null LIBGL_ALWAYS_SOFTWARE=1

pw_build "$PW_ROOT/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPW_WERROR=ON
ctest --test-dir "$PW_ROOT/build" --output-on-failure -j"$PW_JOBS"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
pw_build "$PW_ROOT/build-asan" -DCMAKE_BUILD_TYPE=Debug -DPW_WERROR=ON -DPW_SANITIZE=ON -DPW_BUILD_BENCH=OFF
ctest --test-dir "$PW_ROOT/build-asan" --output-on-failure -j"$PW_JOBS"
