#!/usr/bin/env bash
# Starts pebbly-wayfare with the content built beside it, under a virtual X server with a saved windowed
# player, and waits for the game screen: its gui must show the main menu (a picture of more than one colour)
# with nothing reported missing, and closing the window must end the program cleanly with the players saved.
# The screenshot is kept in $PW_SCREENSHOT_DIR when that is set.
# Exit 77 (a skipped test) when xvfb-run, xdotool or ImageMagick is missing, or when the content has no gui
# description yet.
command -v import >/dev/null 2>&1 && command -v convert >/dev/null 2>&1 || { echo "no ImageMagick: skipped"; exit 77; }
bin=$(dirname "$1")
[ -f "$bin/content/gui.xml" ] && [ -f "$bin/content/game.xml" ] || { echo "no gui in the content: skipped"; exit 77; }
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../../../tools/sample_app/x11_check_common.sh
source "$here/../../../tools/sample_app/x11_check_common.sh" "$@"
export ALSOFT_DRIVERS=null

# shellcheck source=game_x11_common.sh
source "$here/game_x11_common.sh"

keep() {
  [ -n "${PW_SCREENSHOT_DIR:-}" ] && mkdir -p "$PW_SCREENSHOT_DIR" && cp shot.png "$PW_SCREENSHOT_DIR/$1.png"
  return 0
}

"$program" >out.txt 2>err.txt &
pid=$!
window=$(find_window "^Pebbly Wayfare$")
[ -n "$window" ] || { fail "no window"; kill "$pid"; cat err.txt; exit 1; }
wait_for "$log" "creating game class"
# The start group fades in within a fraction of a second; a busy machine gets a few. The game screen alone
# is black with at most a corner line: the menu must light up a good part of the window.
lit=0
for _ in $(seq 20); do
  sleep 0.5
  window=$(xdotool search --onlyvisible --name "^Pebbly Wayfare$" 2>/dev/null | tail -1)
  [ -n "$window" ] && timeout 10 import -window "$window" shot.png 2>/dev/null || continue
  lit=$(convert shot.png -colorspace gray -threshold 4% -format '%[fx:round(100*mean)]' info: 2>/dev/null)
  [ "${lit:-0}" -ge 20 ] && break
done
keep main_menu
[ "${lit:-0}" -ge 20 ] || fail "the main menu does not show (${lit}% of the window lit)"

xdotool key --window "$window" alt+F4 2>/dev/null
timeout 20 tail --pid="$pid" -f /dev/null
wait "$pid"
rc=$?
[ "$rc" = 0 ] || fail "exit code $rc after the window was closed"
for line in "creating game class" "game::~game() start" "game::~game() end" "Saving user profiles" \
  "app::~app() end" "Pebbly Wayfare stopping"; do
  grep -qF "$line" "$log" || fail "log lacks: $line"
done
grep -E "Can't (load|find)|FATAL|invalid|Detected unreleased memory" err.txt "$log" && fail "errors in the log"

[ "$failures" = 0 ] || { cat err.txt; tail -40 "$log" 2>/dev/null; exit 1; }
echo "main menu check passed"
