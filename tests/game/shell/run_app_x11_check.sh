#!/usr/bin/env bash
# Starts pebbly-wayfare in a fresh virtual X server with the small content of app_start/: its window must
# carry the configured title, the staged loading must run to its end (every picture found, the "_" alpha
# picture merged, the one group of its gui.xml built), and the program, asked by its developer option to quit
# after 300 updates, must end cleanly with its application deleted. With the debug keys off the option is
# refused.
# Exit 77 (a skipped test) when xvfb-run or xdotool is missing.
content=$(cd "$(dirname "$0")/app_start" && pwd)
# shellcheck source=../../../tools/sample_app/x11_check_common.sh
source "$(dirname "$0")/../../../tools/sample_app/x11_check_common.sh" "$@"

cp -r "$content/content" .
# This folder's content, not the one built beside the program.
export PEBBLY_WAYFARE_DATA=$PWD
# A 2 x 2 32-bit TGA, top row first; the pixels as BGRA bytes.
tga() {
  printf '\0\0\2\0\0\0\0\0\0\0\0\0\2\0\2\0\40\50' >"$1"
  printf "$2" >>"$1"
}
tga content/pointer.tga '\377\0\0\377\0\377\0\377\0\0\377\377\377\377\377\377'
tga content/_pointer.tga '\200\0\0\377\200\0\0\377\200\0\0\377\200\0\0\377'
tga content/tile.tga '\1\2\3\377\1\2\3\377\1\2\3\377\1\2\3\377'
log="$XDG_DATA_HOME/Kelmo Interactive/Pebbly Wayfare/log/log_0.html"

"$program" -quitafter=300 >out.txt 2>err.txt &
pid=$!
window=$(find_window "Pebbly Start Check")
[ -n "$window" ] || fail "no window titled from the configuration"
timeout 60 tail --pid="$pid" -f /dev/null
wait "$pid"
rc=$?
[ "$rc" = 0 ] || fail "exit code $rc"
for line in "app::app() end" "precache init resources" "resources loading done" "uncache loading screen resources" \
  "app::~app() end" "Pebbly Wayfare stopping"; do
  grep -qF "$line" "$log" || fail "log lacks: $line"
done
# (The gui's own "Can't load gui mouse_ps!" only says that it has no mouse particle, which this content lacks.)
grep -qE "Can't load (image|alpha image|font)|Alpha image size mismatch|FATAL" err.txt "$log" &&
  fail "a resource failed to load"

# Without the debug keys the developer option is an unknown one: the program reports it and ends.
sed -i 's/mDebugKeysEnabled="1"/mDebugKeysEnabled="0"/' content/game_app.xml
timeout -s KILL 30 "$program" -quitafter=1 >refused.out 2>refused.err
grep -qF "Invalid command line parameter: -quitafter" refused.err || fail "the option was not refused"

[ "$failures" = 0 ] || { cat err.txt; cat "$log" 2>/dev/null | tail -40; exit 1; }
echo "application start check passed"
