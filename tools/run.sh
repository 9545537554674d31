#!/usr/bin/env bash
# Installs what is missing, builds and starts the game from the repository's root, where its content/ is.
# Arguments go to the game (the framework's options; -quitafter=N with the debug keys on). The framework's
# sample application is build/bin/pebbly-sample.
source "$(dirname "$0")/common.sh"
pw_setup
pw_build "$PW_ROOT/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cd "$PW_ROOT"
exec "$PW_ROOT/build/bin/pebbly-wayfare" "$@"
