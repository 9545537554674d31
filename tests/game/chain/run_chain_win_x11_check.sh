#!/usr/bin/env bash
# A newcomer wins the chain levels under a virtual X server, on the content built beside the program and an
# empty data folder: the game opens on the name entry, the player types a name, leaves full screen with
# Alt+Return (an X server without a window manager cannot give a window the whole screen), clicks Play, skips
# the intro and plays each level of $PW_WIN_LEVELS (default: level_000) with real pointer drags through the
# cell centres: a scripted player (chain_x11_bot.py --play, one process a level) reads the window's pictures
# and drags the longest chain of like bricks through the first brick ahead of the character on its path (again
# through a locked brick until it goes), or else the chain nearest to it, until the character reaches the exit;
# each story dialog or tutorial panel (the log names it as it opens) is closed with its button first. Each win
# must write "check_victory() set next level" to the log, show the victory screen, and leave the saved
# player with the level's next level, a score and the level's completed flag; Continue goes on to the next
# level of the list; after the last one the victory screen (gui group 7, its gold title) must show. With
# PW_WIN_SAVED_ON set to the list's first level, a saved windowed player goes on at that level instead of a
# newcomer, and Play on the main menu starts it. The play steps are game_x11_levels.sh's. The walk, the
# exit-reached message and the victory screen are photographed (kept in $PW_SCREENSHOT_DIR when that is
# set). Closing the window must end the program with code 0.
# Exit 77 (a skipped test) when xvfb-run, xdotool, python3 or ImageMagick is missing, or when the content has
# no gui or no chain level yet.
command -v import >/dev/null 2>&1 && command -v compare >/dev/null 2>&1 || { echo "no ImageMagick: skipped"; exit 77; }
command -v python3 >/dev/null 2>&1 || { echo "no python3: skipped"; exit 77; }
bin=$(cd "$(dirname "$1")" && pwd)
levels=${PW_WIN_LEVELS:-level_000}
for level in $levels; do
  [ -f "$bin/content/level/$level.xml" ] || { echo "no $level in the content: skipped"; exit 77; }
done
[ -f "$bin/content/gui.xml" ] || { echo "no gui in the content: skipped"; exit 77; }
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../../../tools/sample_app/x11_check_common.sh
source "$here/../../../tools/sample_app/x11_check_common.sh" "$@"
export ALSOFT_DRIVERS=null

# The game's folders under the check's XDG data home: empty before the run, unless PW_WIN_SAVED_ON names the
# first level of the list, on which a saved windowed player then goes on.
# shellcheck source=../shell/game_x11_common.sh
source "$here/../shell/game_x11_common.sh"
saved_player_or_newcomer "${PW_WIN_SAVED_ON:-}"
# shellcheck source=../shell/game_x11_player.sh
source "$here/../shell/game_x11_player.sh"
# shellcheck source=../shell/game_x11_levels.sh
source "$here/../shell/game_x11_levels.sh"

start_game
reach_main_menu "${PW_WIN_SAVED_ON:-}"
click 6 && shoot intro
fields=0
for level in $levels; do
  if [ "$fields" = 0 ]; then
    click 11409
  else
    # Continue on the victory screen (inside its button, whose size comes from its picture).
    at=$(point 7002) && read -r cx cy <<<"$at" && refresh_window &&
      xdotool mousemove --window "$window" $((cx + 30)) $((cy + 15)) click 1
  fi
  fields=$((fields + 1))
  play_chain_level "$level" "${PW_WIN_MOVES:-60}" || break
done

# The last level of the list is not the game's last: its victory screen (gui group 7) stays, its gold title
# in its frame above the Continue button.
if [ "$failures" = 0 ]; then
  read -r tx ty <<<"$(point 7902 0.5 0.5)"
  gold=$(convert "${level}_victory.png" -crop "300x40+$((tx - 150))+$((ty - 20))" -depth 8 txt:- |
    awk -F'[(),]' 'NR > 1 && $2 > 200 && $3 > 160 && $3 < 240 && $4 < 160 {n++} END {print n + 0}')
  echo "victory title of $level: $gold gold pixels"
  [ "$gold" -ge 50 ] || fail "no victory screen (group 7) after $level: $gold gold title pixels"
fi

close_window
grep -E "FATAL|Detected unreleased memory" err.txt "$log" && fail "errors in the log"
# The start, the menus and the levels played to their wins write no ERROR or WARNING line.
expect_quiet_log

[ "$failures" = 0 ] || { cat err.txt; sed 's/<[^>]*>//g' "$log" | tail -40 2>/dev/null; exit 1; }
echo "chain win check passed ($levels)"
