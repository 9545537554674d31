#!/usr/bin/env bash
# A scripted player under a virtual X server plays the second chain level (level_001) on the content built
# beside the program: the level opens with its greeting dialog, the player closes every dialog and tutorial
# window with a click on its close button, drags the first preset chain so that the hero steps onto the cell
# of the gift dialog, and wins the level with the cheat keys (the victory screen must come). Every screen
# reached is photographed (kept in $PW_SCREENSHOT_DIR when that is set). The drag is not checked here (the
# chain drag check does that).
# Exit 77 (a skipped test) when xvfb-run, xdotool, python3 or ImageMagick is missing, or when the content has
# no gui or no level_001 yet.
command -v import >/dev/null 2>&1 && command -v compare >/dev/null 2>&1 || { echo "no ImageMagick: skipped"; exit 77; }
command -v python3 >/dev/null 2>&1 || { echo "no python3: skipped"; exit 77; }
bin=$(cd "$(dirname "$1")" && pwd)
[ -f "$bin/content/gui.xml" ] && grep -q 'm_class_type="3"' "$bin/content/level/level_001.xml" 2>/dev/null ||
  { echo "no gui or chain level_001 in the content: skipped"; exit 77; }
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../../../tools/sample_app/x11_check_common.sh
source "$here/../../../tools/sample_app/x11_check_common.sh" "$@"
export ALSOFT_DRIVERS=null

# shellcheck source=../shell/game_x11_common.sh
source "$here/../shell/game_x11_common.sh"
# The saved player goes on at the second level, tutorials on.
cat >"$product/save/user.xml" <<'XML'
<?xml version="1.0" encoding="utf-8"?>
<root user_qty="1" last_user="0"><user_0 name="Tester" fullscreen="0" custom_cur="0" simple_cur="0" sfx_volume="1" mus_volume="1" sound_muted="0" next_level="content/level/level_001.xml"/></root>
XML
# shellcheck source=../shell/game_x11_player.sh
source "$here/../shell/game_x11_player.sh"

# Screen pixels of cell (x, y) of level_001: 8 columns of 96 pixels from x 152 (odd half rows 48 further
# right), 16 half rows of 28 pixels from y 174.
cell_x() { echo $((152 + 96 * $1 + ($2 % 2) * 48)); }
cell_y() { echo $((174 + 28 * $1)); }

# Pixels that differ between the window's region $2 (WxH+X+Y) in pictures $1 and $3.
region_change() {
  convert "$1" -crop "$2" +repage a.png
  convert "$3" -crop "$2" +repage b.png
  compare -metric AE -fuzz 3% a.png b.png null: 2>&1 | cut -d' ' -f1
}

# The tutorial group's window sits at its panel's place (the dialogs' and panels' windows are 282..742 x
# 540..710 or 292..732 x 560..680); the close button keeps its gui.xml place, at its centre.
window_box="440x120+292+560"
close_window() {
  local at
  at=$(point 25002) || { fail "no close button in gui.xml"; return; }
  read -r cx cy <<<"$at"
  refresh_window
  point_at $((cx + 12)) $((cy + 12))
  sleep 0.2
  xdotool click 1
  sleep 0.3
}

start_game
shoot main_menu
click 6
sleep 1
click 11409
wait_for "$log" "creating game field of class: 3"
# The board slides in; once it is in place the greeting starts on the hero's first cell.
sleep 5
shoot greeting
[ "$(region_change main_menu.png "$window_box" greeting.png)" -gt 3000 ] 2>/dev/null ||
  fail "no dialog window over the board"
close_window
sleep 1
shoot reply
close_window
sleep 1
# The path panel follows the dialogs once the path has faded in.
shoot path_panel
close_window
sleep 1
shoot play

# The first preset chain, a straight line of three like bricks through the hero's next cell.
refresh_window
point_at "$(cell_x 1 13)" "$(cell_y 13)"
sleep 0.2
xdotool mousedown 1
# The field takes a drag's first cell from the first move after the press: a small move inside it.
sleep 0.2
point_at $(($(cell_x 1 13) + 3)) "$(cell_y 13)"
for cell in "2 12" "2 11"; do
  read -r x y <<<"$cell"
  sleep 0.2
  point_at "$(cell_x "$x" "$y")" "$(cell_y "$y")"
done
xdotool mouseup 1
# The hero walks one cell up and rests there: the gift dialog, then the first-move panel, each closed.
sleep 3
shoot after_drag
close_window
sleep 1
close_window
sleep 1

# The cheat word, then t: the level is won.
xdotool type --delay 60 "quarrylight"
sleep 1
# The "cheats enabled" box closes with Return.
xdotool key Return
sleep 1
xdotool type --delay 60 "t"
wait_for "$log" "check_victory\(\) set next level"
sleep 3
shoot victory

# The victory screen offers no in-game menu; the program started here is ended by its id.
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
grep -E "FATAL|Detected unreleased memory" err.txt "$log" && fail "errors in the log"

[ "$failures" = 0 ] || { cat err.txt; tail -40 "$log" 2>/dev/null; exit 1; }
echo "level_001 check passed ($shots screens)"
