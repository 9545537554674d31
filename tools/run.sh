#!/usr/bin/env bash
# Installs what is missing, builds the game and starts it with the bundled content.
source "$(dirname "$0")/common.sh"
pw_setup
pw_build "$PW_ROOT/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cd "$PW_ROOT"
exec "$PW_ROOT/build/bin/pebbly-wayfare" "$@"
