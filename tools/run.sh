#!/usr/bin/env bash
# Installs what is missing, builds and starts the game with the content folder the build assembles beside it.
# Arguments go to the game (the framework's options; -quitafter=N with the debug keys on). The framework's
# sample application, build/bin/pebbly-sample, comes with tools/test.sh's whole build.
source "$(dirname "$0")/common.sh"
pw_setup
# Only the game: its program, the tools that make its content and the content; tools/test.sh builds the tests,
# fuzz targets and benchmarks too.
PW_TARGETS=pebbly-wayfare pw_build "$PW_ROOT/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
# The build assembles the game's content folder beside the programs; the game reads it from there.
cd "$PW_ROOT/build/bin"
exec "$PW_ROOT/build/bin/pebbly-wayfare" "$@"
