#!/usr/bin/env bash
# A newcomer's first board under a virtual X server, on the content built beside the program and an empty data
# folder: the game opens on the name entry, the player types a name, leaves full screen, clicks Play and skips
# the intro. Once level_000's board is dealt (every playable cell shows a brick under the window) Old Moss's
# greeting opens, then the hero's reply; when both are closed with their button, the first-chain panel must
# open within seconds and point at the first stones to drag. The drag it asks for, made while it shows and
# started at the centre of the stone its arrow points at, must score and close it. The greeting, the reply,
# the panel and the board after the drag are photographed (kept in $PW_SCREENSHOT_DIR when that is set), and
# each window must show over the board.
# Exit 77 (a skipped test) when xvfb-run, xdotool, python3 or ImageMagick is missing, or when the content has
# no gui or no level_000 yet.
command -v import >/dev/null 2>&1 && command -v compare >/dev/null 2>&1 || { echo "no ImageMagick: skipped"; exit 77; }
command -v python3 >/dev/null 2>&1 || { echo "no python3: skipped"; exit 77; }
bin=$(cd "$(dirname "$1")" && pwd)
[ -f "$bin/content/gui.xml" ] && grep -q 'm_class_type="3"' "$bin/content/level/level_000.xml" 2>/dev/null ||
  { echo "no gui or chain level_000 in the content: skipped"; exit 77; }
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../../../tools/sample_app/x11_check_common.sh
source "$here/../../../tools/sample_app/x11_check_common.sh" "$@"
export ALSOFT_DRIVERS=null

# shellcheck source=../shell/game_x11_common.sh
source "$here/../shell/game_x11_common.sh"
saved_player_or_newcomer ""
# shellcheck source=../shell/game_x11_player.sh
source "$here/../shell/game_x11_player.sh"
# shellcheck source=chain_x11_opening.sh
source "$here/chain_x11_opening.sh"

# The lines of the log that hold $1.
log_lines() {
  local n
  n=$(grep -c -F "$1" "$log" 2>/dev/null)
  echo "${n:-0}"
}

# Waits (at most $2 tenths of a second) until the log has named tutorial panel $1 more often than $3 times.
panel_opens() {
  for _ in $(seq "$2"); do
    [ "$(log_lines "Tutorial panel $1 shown")" -gt "$3" ] && return 0
    sleep 0.1
  done
  return 1
}


# Pixels that differ between the window's region $2 (WxH+X+Y) in pictures $1 and $3.
region_change() {
  convert "$1" -crop "$2" +repage a.png
  convert "$3" -crop "$2" +repage b.png
  compare -metric AE -fuzz 3% a.png b.png null: 2>&1 | cut -d' ' -f1
}

start_game
reach_main_menu ""
click 6 && shoot intro
click 11409
wait_for "$log" "creating game field of class: 3"
# The board slides in and deals itself; then the greeting opens over it.
panel_opens 0 200 0 || fail "no greeting on the first board"
shoot greeting
# The rows above the windows: the exit (3,6) is no brick.
bricks=$(bricks_above_windows greeting.png)
echo "greeting: $bricks cells above the window show a brick"
[ "${bricks:-0}" -ge 86 ] || fail "the greeting came over a board not yet dealt: ${bricks:-0} of 95 cells show a brick"
# The dialogs' window lies at 540..1000 x 500..670 (taller with a longer text), clear of the hero's cell (3,14).
window_box="440x160+550+505"
[ "$(region_change intro.png "$window_box" greeting.png)" -gt 3000 ] 2>/dev/null || fail "no greeting window"
click_close_button
panel_opens 0 50 1 || fail "no reply after the greeting"
shoot reply
click_close_button
# The first-chain panel: within a few seconds of the reply's close.
panel_opens 8 50 0 || fail "no first-chain panel within 5 s of the dialogs"
shoot first_chain
# It asks for a drag and lets the board play on under it. Its arrow stands on (2,13), the first brick of the
# preset chain (2,13) (3,12) (3,11), pointing up at its centre, and stays on that brick through its whole swing
# (the content check holds it there). A newcomer presses where the arrow points: the drag starts at that
# brick's centre, the press going through the arrow to the brick, and scores (the score in the top bar's note, widget 1001, changes); the release closes
# the panel (its place under the board shows the board's foot again).
drag "$(cell_x 2 13)" "$(cell_y 13)" "$(cell_x 3 12)" "$(cell_y 12)" "$(cell_x 3 11)" "$(cell_y 11)"
sleep 1
shoot play
score=$(region_change first_chain.png "200x36+412+12" play.png)
echo "the score's note: $score pixels changed"
[ "${score:-0}" -gt 50 ] 2>/dev/null || fail "the chain dragged under the first-chain panel scored nothing"
[ "$(region_change first_chain.png "400x100+312+616" play.png)" -gt 3000 ] 2>/dev/null ||
  fail "the first-chain panel stayed after the chain it asked for"

quit_through_menu
grep -E "FATAL|Detected unreleased memory" err.txt "$log" && fail "errors in the log"
expect_quiet_log

[ "$failures" = 0 ] || { cat err.txt; sed 's/<[^>]*>//g' "$log" | tail -40 2>/dev/null; exit 1; }
echo "level_000 check passed ($shots screens)"
