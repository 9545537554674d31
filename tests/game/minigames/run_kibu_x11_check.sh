#!/usr/bin/env bash
# A scripted player wins the rolling-bricks level (level_006) under a virtual X server: the saved player's next
# level is level_006, so Play starts there; once the board has slid in, the player clicks at the path's end
# point every half second with real pointer events (the path's last stretch points at the station, so every
# shot travels along it and lands in front of the chain). The win must be saved: the player's next level
# becomes level_007. The aim line, the play and the victory screen are photographed (kept in
# $PW_SCREENSHOT_DIR when that is set). Closing the window on the victory screen must end the program cleanly.
# Exit 77 (a skipped test) when xvfb-run, xdotool, python3 or ImageMagick is missing, or when the content has
# no gui or no level_006 yet.
command -v import >/dev/null 2>&1 && command -v compare >/dev/null 2>&1 || { echo "no ImageMagick: skipped"; exit 77; }
command -v python3 >/dev/null 2>&1 || { echo "no python3: skipped"; exit 77; }
bin=$(cd "$(dirname "$1")" && pwd)
[ -f "$bin/content/gui.xml" ] && [ -f "$bin/content/level/level_006.xml" ] ||
  { echo "no gui or level_006 in the content: skipped"; exit 77; }
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../../../tools/sample_app/x11_check_common.sh
source "$here/../../../tools/sample_app/x11_check_common.sh" "$@"
export ALSOFT_DRIVERS=null

# shellcheck source=../shell/game_x11_common.sh
source "$here/../shell/game_x11_common.sh"
save_player_on_level level_006
# shellcheck source=../shell/game_x11_player.sh
source "$here/../shell/game_x11_player.sh"

# shellcheck source=../shell/game_x11_levels.sh
source "$here/../shell/game_x11_levels.sh"

start_game
click 6 && shoot intro
click 11409
play_kibu_level

# The victory screen has no in-game menu: the player closes the window.
close_window
grep -E "FATAL|Detected unreleased memory" err.txt "$log" && fail "errors in the log"

[ "$failures" = 0 ] || { cat err.txt; tail -40 "$log" 2>/dev/null; exit 1; }
echo "rolling bricks check passed ($shots screens)"
