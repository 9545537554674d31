#!/usr/bin/env bash
# A scripted player under a virtual X server solves the first log jam (level_005): the saved player's next
# level is level_005, so Play starts there. The board is photographed while it slides in and after each of
# the three drags that clear the way to the exit (real pointer events: press on the log's middle, a small
# first move along its axis, the move, release); the hero then walks across and the victory screen (gui
# group 7) shows, and the saved player must hold the win: next level level_006 and level 5 completed.
# Screenshots are kept in $PW_SCREENSHOT_DIR when that is set. Exit 77 (a skipped test) when xvfb-run,
# xdotool, python3 or ImageMagick is missing, or when the content has no gui or no level_005 yet.
command -v import >/dev/null 2>&1 && command -v compare >/dev/null 2>&1 || { echo "no ImageMagick: skipped"; exit 77; }
command -v python3 >/dev/null 2>&1 || { echo "no python3: skipped"; exit 77; }
bin=$(cd "$(dirname "$1")" && pwd)
[ -f "$bin/content/gui.xml" ] && [ -f "$bin/content/level/level_005.xml" ] ||
  { echo "no gui or no level_005 in the content: skipped"; exit 77; }
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../../../tools/sample_app/x11_check_common.sh
source "$here/../../../tools/sample_app/x11_check_common.sh" "$@"
export ALSOFT_DRIVERS=null

# shellcheck source=../shell/game_x11_common.sh
source "$here/../shell/game_x11_common.sh"
save="$product/save/user.xml"
save_player_on_level level_005
# shellcheck source=../shell/game_x11_player.sh
source "$here/../shell/game_x11_player.sh"

# shellcheck source=jam_level_005_cells.sh
source "$here/jam_level_005_cells.sh"


# Drags from window pixel ($1, $2) by ($3, $4): the hover, the press, a first move of a tenth inside the log,
# the move in two steps and the release.
drag_by() {
  refresh_window
  point_at "$1" "$2"
  sleep 0.3
  xdotool mousedown 1
  sleep 0.15
  point_at $(($1 + $3 / 10)) $(($2 + $4 / 10))
  sleep 0.15
  point_at $(($1 + $3 / 2)) $(($2 + $4 / 2))
  sleep 0.15
  point_at $(($1 + $3)) $(($2 + $4))
  sleep 0.2
  xdotool mouseup 1
  sleep 1
}

# The middle of a log from its first and last cell, and the move of its first cell to another cell.
drag_log() {
  local fx fy lx ly tx ty
  fx=$(cell_x "$1" "$2") fy=$(cell_y "$2") lx=$(cell_x "$3" "$4") ly=$(cell_y "$4")
  tx=$(cell_x "$5" "$6") ty=$(cell_y "$6")
  drag_by $(((fx + lx) / 2)) $(((fy + ly) / 2)) $((tx - fx)) $((ty - fy))
}

saved_next_level() {
  python3 - "$save" <<'PY'
import sys, xml.etree.ElementTree as ET
try:
    root = ET.parse(sys.argv[1]).getroot()
    player = root.find("user_%s" % root.get("last_user", "0"))
    print(player.get("next_level", ""), player.get("completed_level_5", "0"))
except Exception:
    print("- 0")
PY
}

start_game
shoot main_menu
click 6 && shoot intro
click 11409
wait_for "$log" "creating game field of class: 5"
sleep 0.2
snap slide_in
sleep 3
shoot board
# The log below the long one moves up the river, the long log goes downstream past the way, the slanted
# log backs off by one cell.
drag_log 3 12 3 11 3 11 && shoot first_drag
drag_log 3 4 3 8 3 10 && shoot second_drag
drag_log 5 7 6 8 5 6
snap third_drag
won=""
for _ in $(seq 150); do
  read -r next completed <<<"$(saved_next_level)"
  [ "$next" = "content/level/level_006.xml" ] && [ "$completed" = "1" ] && won=1 && break
  sleep 0.2
done
[ -n "$won" ] || fail "level_005 not won: the saved player's next level is ${next:-none}"
# The victory screen fades in.
sleep 2
shoot victory

close_window
grep -E "FATAL|Detected unreleased memory" err.txt "$log" && fail "errors in the log"

[ "$failures" = 0 ] || { cat err.txt; tail -40 "$log" 2>/dev/null; exit 1; }
echo "log jam check passed ($shots screens)"
