# Sourced first by each mini-game level's check under a virtual X server, with the program as $1 and the
# level's name in $level: skips the check (exit 77) when ImageMagick, python3, a gui or that level in the
# built content is missing; re-runs the check inside a virtual X server of its own (x11_check_common.sh);
# saves a player who goes on at $level, at difficulty $difficulty (1 when not set), and loads the scripted
# player and the levels' play steps (game_x11_levels.sh). finish_level_check ends the check.
command -v import >/dev/null 2>&1 && command -v compare >/dev/null 2>&1 || { echo "no ImageMagick: skipped"; exit 77; }
command -v python3 >/dev/null 2>&1 || { echo "no python3: skipped"; exit 77; }
bin=$(cd "$(dirname "$1")" && pwd)
[ -f "$bin/content/gui.xml" ] && [ -f "$bin/content/level/$level.xml" ] ||
  { echo "no gui or no $level in the content: skipped"; exit 77; }
minigame_x11_here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=../../../tools/sample_app/x11_check_common.sh
source "$minigame_x11_here/../../../tools/sample_app/x11_check_common.sh" "$@"
export ALSOFT_DRIVERS=null

# shellcheck source=../shell/game_x11_common.sh
source "$minigame_x11_here/../shell/game_x11_common.sh"
save_player_on_level "$level" "${difficulty:-1}"
# shellcheck source=../shell/game_x11_player.sh
source "$minigame_x11_here/../shell/game_x11_player.sh"
# shellcheck source=../shell/game_x11_levels.sh
source "$minigame_x11_here/../shell/game_x11_levels.sh"

# Closes the game and fails on errors in its log (with quiet_log=1, on any ERROR or WARNING line); prints $1
# when nothing failed, else what went wrong.
finish_level_check() {
  close_window
  grep -E "FATAL|Detected unreleased memory" err.txt "$log" && fail "errors in the log"
  [ "${quiet_log:-0}" = 1 ] && expect_quiet_log
  [ "$failures" = 0 ] || { cat err.txt; sed 's/<[^>]*>//g' "$log" | tail -40 2>/dev/null; exit 1; }
  echo "$1"
}
