#!/usr/bin/env bash
# The jam map page of the level editor under a virtual X server, on a copy of the built content whose game.xml
# has cheats 1. The saved player's next level is level_005 (the first log jam), so Play starts there. A scripted
# player opens the editor with Backspace, selects level_005 on the header row and opens its map page (button
# -100), inserts a log (Insert: on the middle cell, selected), moves it with a middle click to cell (7, 12),
# turns it with Left, moves the board up and back down a pixel (W, S: the log must stay as it was put) and
# presses Save+Play (-33001). The layout file then holds the new log, and the jam level
# starts again with six logs where it had five, the new one drawn at its cell. Screenshots are kept in
# $PW_SCREENSHOT_DIR when that is set. Exit 77 (a skipped test) when xvfb-run, xdotool, python3 or ImageMagick
# is missing, or when the content has no gui or no level_005 yet.
command -v import >/dev/null 2>&1 && command -v compare >/dev/null 2>&1 || { echo "no ImageMagick: skipped"; exit 77; }
command -v python3 >/dev/null 2>&1 || { echo "no python3: skipped"; exit 77; }
bin=$(cd "$(dirname "$1")" && pwd)
[ -f "$bin/content/gui.xml" ] && [ -f "$bin/content/level/level_005.xml" ] ||
  { echo "no gui or no level_005 in the content: skipped"; exit 77; }
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../../../tools/sample_app/x11_check_common.sh
source "$here/../../../tools/sample_app/x11_check_common.sh" "$@"
export ALSOFT_DRIVERS=null

# shellcheck source=developer_content.sh
source "$here/developer_content.sh"
layout=$data/content/level/jam/level_005_logs.xml

# shellcheck source=../shell/game_x11_common.sh
source "$here/../shell/game_x11_common.sh"
save_player_on_level level_005
# shellcheck source=../shell/game_x11_player.sh
source "$here/../shell/game_x11_player.sh"

# shellcheck source=../minigames/jam_level_005_cells.sh
source "$here/../minigames/jam_level_005_cells.sh"

# The logs of the layout file's start layout as "type,x,y,angle" words.
start_logs() {
  python3 - "$layout" <<'PY'
import sys, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
print(" ".join("%s,%s,%s,%s" % (e.get("type"), e.get("cell_x"), e.get("cell_y"), e.get("angle_num"))
               for i in range(int(root.get("logs_qty", "0"))) for e in [root.find("log_%d" % i)] if e is not None))
PY
}

# How many pixels differ within 60 pixels of the centre of cell ($3, $4) between pictures $1 and $2.
changed_near() {
  local x y
  x=$(cell_x "$3" "$4") y=$(cell_y "$4")
  compare -metric AE -fuzz 10% "$1[120x120+$((x - 60))+$((y - 60))]" "$2[120x120+$((x - 60))+$((y - 60))]" \
    null: 2>&1 | cut -d' ' -f1
}

start_game
click 6
click 11409
wait_for "$log" "Log jam start layout of .*: 5 logs placed"
# Old Moss's dialog opens once the hero stands on its landing, and is closed.
see_opening_dialog 5 level_005 level_dialog
sleep 1
snap level_before

xdotool key --window "$window" BackSpace
wait_for "$log" "Level editor: opened, "
g=$(grep -o "caption width [0-9]*, row height [0-9]*, column width [0-9]*" "$log" | tail -1)
caption=$(echo "$g" | sed 's/caption width \([0-9]*\).*/\1/')
row_h=$(echo "$g" | sed 's/.*row height \([0-9]*\).*/\1/')
col_w=$(echo "$g" | sed 's/.*column width \([0-9]*\)/\1/')
refresh_window
point_at $((10 + caption + 5 * col_w + col_w / 2)) $((55 - row_h / 2))
sleep 0.3
xdotool click 1
sleep 0.3
click -100
wait_for "$log" "Level editor: jam page of content/level/level_005.xml, 9 x 16 cells"
shoot jam_page

xdotool key --window "$window" Insert
sleep 0.5
refresh_window
point_at "$(cell_x 7 12)" "$(cell_y 12)"
sleep 0.3
xdotool click 2
sleep 0.3
xdotool key --window "$window" Left
shoot log_moved
# Moving the board keeps the log just moved: W and S move it one pixel up and back (the same picture again,
# so it is kept without the comparison with the step before).
xdotool key --window "$window" w
sleep 0.3
xdotool key --window "$window" s
sleep 0.3
snap board_moved_back

click -33001
wait_for "$log" "Level editor: jam layout content/level/jam/level_005_logs.xml saved, 6 start logs"
wait_for "$log" "Log jam start layout of .*: 6 logs placed"
logs=$(start_logs)
echo "saved start layout: $logs"
[ "${logs##* }" = "0,7,12,1" ] || fail "the saved layout does not end with the new log 0,7,12,1: $logs"
see_opening_dialog 5 level_005 edited_level_dialog
sleep 1
snap level_after
# The new log lies on cell (7, 12), where the level had open water before.
near=$(changed_near level_before.png level_after.png 7 12)
echo "pixels changed around cell (7, 12): $near"
[ "${near%.*}" -gt 400 ] 2>/dev/null || fail "the played level shows no log at cell (7, 12) ($near pixels changed)"

quit_through_menu
grep -E "FATAL|Detected unreleased memory" err.txt "$log" && fail "errors in the log"

[ "$failures" = 0 ] || { cat err.txt; tail -40 "$log" 2>/dev/null; exit 1; }
echo "jam page check passed ($shots screens)"
