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
save_player_on_level level_005
# shellcheck source=../shell/game_x11_player.sh
source "$here/../shell/game_x11_player.sh"

# shellcheck source=../shell/game_x11_levels.sh
source "$here/../shell/game_x11_levels.sh"

start_game
shoot main_menu
click 6 && shoot intro
click 11409
play_jam_level

close_window
grep -E "FATAL|Detected unreleased memory" err.txt "$log" && fail "errors in the log"

[ "$failures" = 0 ] || { cat err.txt; tail -40 "$log" 2>/dev/null; exit 1; }
echo "log jam check passed ($shots screens)"
