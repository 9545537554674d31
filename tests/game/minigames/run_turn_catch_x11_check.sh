#!/usr/bin/env bash
# A scripted player under a virtual X server catches the frog of the last level (level_011): the saved
# player's next level is level_011, so Play starts there. It replays the headless bot's winning obstacles
# (turn_catch_level_011_clicks.txt beside this script, which a headless test holds to a win) with real pointer
# events: for each, the pointer moves onto the cell's centre and clicks until the log tells the obstacle was
# placed (the field takes clicks only on the player's turn, once the hero stands), then the log must tell
# where the frog stopped before the next one. The board is photographed at the start, half way and caught;
# the last level ends on the story screen (gui group 47), and the saved player holds the win: next level
# level_000. Screenshots are kept in $PW_SCREENSHOT_DIR when that is set. Exit 77 (a skipped test) when
# xvfb-run, xdotool, python3 or ImageMagick is missing, or when the content has no gui or no level_011 yet.
command -v import >/dev/null 2>&1 && command -v compare >/dev/null 2>&1 || { echo "no ImageMagick: skipped"; exit 77; }
command -v python3 >/dev/null 2>&1 || { echo "no python3: skipped"; exit 77; }
bin=$(cd "$(dirname "$1")" && pwd)
[ -f "$bin/content/gui.xml" ] && [ -f "$bin/content/level/level_011.xml" ] ||
  { echo "no gui or no level_011 in the content: skipped"; exit 77; }
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../../../tools/sample_app/x11_check_common.sh
source "$here/../../../tools/sample_app/x11_check_common.sh" "$@"
export ALSOFT_DRIVERS=null

# shellcheck source=../shell/game_x11_common.sh
source "$here/../shell/game_x11_common.sh"
save_player_on_level level_011
# shellcheck source=../shell/game_x11_player.sh
source "$here/../shell/game_x11_player.sh"

# shellcheck source=../shell/game_x11_levels.sh
source "$here/../shell/game_x11_levels.sh"

stage() { echo "$SECONDS s: $*"; }
start_game
stage "the game runs"
# Play goes straight into the saved player's level: no story page comes first (only a new player's first
# level has one), so every click from here on lands on the board and is a move.
click 6
play_turn_catch_level || { catch_log_tail; kill "$pid" 2>/dev/null; exit 1; }
stage "the ending is shown"

close_window
stage "the game is closed"
grep -E "FATAL|Detected unreleased memory" err.txt "$log" && fail "errors in the log"

[ "$failures" = 0 ] || { cat err.txt; sed 's/<[^>]*>//g' "$log" | tail -40 2>/dev/null; exit 1; }
echo "turn catch check passed"
