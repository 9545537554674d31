#!/usr/bin/env bash
# Installs what is missing, builds, runs the game's start-up check with the bundled content (it prints
# the configuration it read) and then starts the sample application on the framework: a window with a
# bouncing ball, arrow keys, clicks and typing; Alt+Enter switches full screen, Escape or closing ends it.
# Arguments go to the sample application (--fullscreen, --events, --quit-after MS).
source "$(dirname "$0")/common.sh"
pw_setup
pw_build "$PW_ROOT/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
# The build assembles the game's content folder beside the programs; the game reads it from there.
cd "$PW_ROOT/build/bin"
"$PW_ROOT/build/bin/pebbly-wayfare"
exec "$PW_ROOT/build/bin/pebbly-sample" "$@"
