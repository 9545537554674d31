#!/usr/bin/env bash
# A scripted player wins the tornado level (level_007) under a virtual X server with real clicks. The saved
# player's next level is level_007, so Play starts on it. The scene opens dimmed; every half second the player
# clicks at the far end of one of the two tracks, where swinging tornadoes slow down, in turn. Each catch
# brightens the scene: the picture taken after the first catches must be brighter than the opening one. With
# the last tornado gone the hero walks out, and the win must be saved (next level level_008) and the victory
# screen shown. Screenshots are kept in $PW_SCREENSHOT_DIR when that is set. Exit 77 (a skipped test) when
# xvfb-run, xdotool, python3 or ImageMagick is missing, or the content has no gui or no level_007.
command -v import >/dev/null 2>&1 && command -v compare >/dev/null 2>&1 || { echo "no ImageMagick: skipped"; exit 77; }
command -v python3 >/dev/null 2>&1 || { echo "no python3: skipped"; exit 77; }
bin=$(cd "$(dirname "$1")" && pwd)
[ -f "$bin/content/gui.xml" ] && grep -q 'm_class_type="6"' "$bin/content/level/level_007.xml" 2>/dev/null ||
  { echo "no gui or no tornado level_007 in the content: skipped"; exit 77; }
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../../../tools/sample_app/x11_check_common.sh
source "$here/../../../tools/sample_app/x11_check_common.sh" "$@"
export ALSOFT_DRIVERS=null

# shellcheck source=../shell/game_x11_common.sh
source "$here/../shell/game_x11_common.sh"
save_player_on_level level_007
# shellcheck source=../shell/game_x11_player.sh
source "$here/../shell/game_x11_player.sh"

# shellcheck source=../shell/game_x11_levels.sh
source "$here/../shell/game_x11_levels.sh"

start_game
shoot main_menu
click 6 && shoot intro
click 11409
play_tornado_level

close_window
grep -E "FATAL|Detected unreleased memory" err.txt "$log" && fail "errors in the log"

[ "$failures" = 0 ] || { cat err.txt; tail -40 "$log" 2>/dev/null; exit 1; }
echo "tornado check passed"
