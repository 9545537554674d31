#!/usr/bin/env bash
# A newcomer plays the whole shipped level set under a virtual X server, every level in order with real
# pointer events, on the content built beside the program and an empty data folder: the game opens on the
# name entry, the player types a name, leaves full screen with Alt+Return, clicks Play and skips the intro.
# From level_000 the levels follow each level's m_next_level until the set comes round to level_000 again;
# each is played by its mode's steps in game_x11_levels.sh (the chain levels by chain_x11_bot.py, the
# mini-games as their own checks play them, the last level by replaying the headless bot's winning clicks,
# waiting out each of the creature's steps), and each win must be saved on the one player the run made (no
# saved player is written for it). Continue on each victory screen leads on. After the last level the ending
# (gui group 47: the day story picture in its frame, not the victory window) must show; it goes on into
# level_000 by itself, from where the in-game menu leads to the main menu and its map: every level's marker
# must show reached (one gold flag each, no open marker left). Screenshots of every level are kept in
# $PW_SCREENSHOT_DIR/<level> when that is set, the ending and the map in $PW_SCREENSHOT_DIR. Closing the
# window must end the program with code 0.
# Exit 77 (a skipped test) when xvfb-run, xdotool, python3 or ImageMagick is missing, or when the content has
# no gui or no level_000.
command -v import >/dev/null 2>&1 && command -v compare >/dev/null 2>&1 || { echo "no ImageMagick: skipped"; exit 77; }
command -v python3 >/dev/null 2>&1 || { echo "no python3: skipped"; exit 77; }
bin=$(cd "$(dirname "$1")" && pwd)
[ -f "$bin/content/gui.xml" ] && [ -f "$bin/content/level/level_000.xml" ] ||
  { echo "no gui or no level_000 in the content: skipped"; exit 77; }
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../../tools/sample_app/x11_check_common.sh
source "$here/../../tools/sample_app/x11_check_common.sh" "$@"
export ALSOFT_DRIVERS=null

# The game's folders under the check's empty XDG data home. PW_SET_FROM=level_NNN (for working on the end of
# the run) starts instead from a saved windowed player who goes on at that level, and plays from there on.
# shellcheck source=shell/game_x11_common.sh
source "$here/shell/game_x11_common.sh"
saved_player_or_newcomer "${PW_SET_FROM:-}"
# shellcheck source=shell/game_x11_player.sh
source "$here/shell/game_x11_player.sh"
# shellcheck source=shell/game_x11_levels.sh
source "$here/shell/game_x11_levels.sh"
shots_base=${PW_SCREENSHOT_DIR:-}
stage() { echo "$SECONDS s: $*"; }

# The set: level_000 and on by m_next_level, up to the first level seen again.
levels=()
level=level_000
while [ -f "$bin/content/level/$level.xml" ] && ! [[ " ${levels[*]} " == *" $level "* ]]; do
  levels+=("$level")
  read -r next _ <<<"$(level_facts "$level")"
  next=${next##*/}
  level=${next%.xml}
done
echo "the set: ${levels[*]}"

# Clicks Continue on the victory screen (inside its button, whose size comes from its picture) until the log
# tells that the next field is being created, for at most about 20 s a click: a click while the window still
# fades in is not taken.
continue_to_next() {
  local fields cx cy deadline
  fields=$(log_count "creating game field of class:")
  read -r cx cy <<<"$(point 7002)"
  snap before_continue || true
  for _ in $(seq 4); do
    refresh_window
    xdotool mousemove --window "$window" $((cx + 30)) $((cy + 15)) click 1
    deadline=$((SECONDS + 20))
    while [ "$SECONDS" -lt "$deadline" ]; do
      [ "$(log_count "creating game field of class:")" -gt "$fields" ] && { wait_victory_gone; return 0; }
      sleep 0.2
    done
  done
  snap stuck_after_victory
  fail "Continue did not lead on from the victory screen"
  return 1
}

# The next field is made while the victory window and the map it stands on still show, for some seconds
# after Continue. Each level's steps time its slide-in from the moment it starts, as from the main menu, so
# this waits until most of the window (60%) no longer looks like the victory screen (at most about 20 s).
wait_victory_gone() {
  local differing
  [ -f before_continue.png ] || return 0
  for _ in $(seq 40); do
    snap after_continue || return 0
    differing=$(compare -metric AE -fuzz 15% before_continue.png after_continue.png null: 2>&1 | cut -d' ' -f1)
    awk -v n="$differing" 'BEGIN {exit !(n + 0 > 0.6 * 1024 * 768)}' && return 0
    sleep 0.5
  done
  echo "the victory screen still shows 20 s after Continue"
}

# Plays level $1 with its mode's steps.
play_one() {
  local class
  read -r _ class <<<"$(level_facts "$1")"
  case "$class:$1" in
  3:*) play_chain_level "$1" "${PW_WIN_MOVES:-120}" ;;
  5:level_005) play_jam_level ;;
  7:level_006) play_kibu_level ;;
  6:level_007) play_tornado_level ;;
  8:level_008) play_pattern_level ;;
  9:level_009) play_hidden_object_level ;;
  10:level_010) play_composition_level ;;
  11:level_011) play_turn_catch_level ;;
  *)
    fail "no scripted player for $1 (class $class)"
    return 1
    ;;
  esac
}

start_game
reach_main_menu "${PW_SET_FROM:-}"
click 6 && shoot intro
# The intro's skip button (202, 620, 160 x 52) lies over level_011's lower rim: its top-left corner, where a
# scripted click on the widget presses, is over rim cell 2,18, and the board takes that press as an obstacle
# once it takes clicks. It is pressed lower, over the closed ring.
refresh_window
point_at 215 668
xdotool click 1
played=0
skipped=0
for level in "${levels[@]}"; do
  if [ -n "${PW_SET_FROM:-}" ] && [ "$played" = 0 ] && [ "$level" != "$PW_SET_FROM" ]; then
    skipped=$((skipped + 1))
    continue
  fi
  if [ "$played" -gt 0 ]; then
    continue_to_next || break
  fi
  [ -n "$shots_base" ] && export PW_SCREENSHOT_DIR=$shots_base/$level
  stage "$level"
  play_one "$level" || break
  played=$((played + 1))
done
[ -n "$shots_base" ] && export PW_SCREENSHOT_DIR=$shots_base
stage "$played of ${#levels[@]} levels won"
[ $((skipped + played)) = "${#levels[@]}" ] || { catch_log_tail; fail "the run stopped on $level"; }

# The last level's steps have seen the ending (group 47), its frame's picture in ending_picture.png.
if [ $((skipped + played)) = "${#levels[@]}" ]; then
  [ -f ending_picture.png ] || fail "the ending (group 47) was not seen"
  # The ending goes on into the player's next level, level_000, by itself.
  wait_field 3 $((chain_fields + 1)) 600 && stage "level_000 again"
  sleep 3
  # The in-game menu, its main-menu button and the confirmation, then the map.
  refresh_window
  xdotool key --window "$window" Escape
  sleep 1.5
  snap in_game_menu
  click 13
  sleep 1.5
  click 34011
  sleep 2
  shoot main_menu
  click 4
  # The map fades in; the pointer rests away from the markers.
  point_at 1000 20
  sleep 2
  shoot map
  # Reached markers carry a gold flag, open ones are pale blue stones: each marker counts as one patch of
  # its colour, of a marker's size (20 to 150 pixels).
  patches() {
    convert map.png -fuzz "$2" -fill magenta -opaque "$1" -fuzz 0 -fill black +opaque magenta -fill white \
      -opaque magenta -define connected-components:verbose=true -define connected-components:area-threshold=20 \
      -connected-components 8 null: | awk 'NR > 1 && $NF == "srgb(255,255,255)" && $4 <= 150 {n++} END {print n + 0}'
  }
  reached=$(patches "rgb(255,200,60)" 6%)
  open=$(patches "rgb(200,214,232)" 4%)
  echo "map: $reached reached markers, $open open ones, of ${#levels[@]} levels ($played played)"
  [ "$reached" = "$played" ] && [ "$open" = "$skipped" ] ||
    fail "the map shows $reached reached and $open open markers after $played of ${#levels[@]} levels"
fi

close_window
grep -E "FATAL|Detected unreleased memory" err.txt "$log" && fail "errors in the log"

[ "$failures" = 0 ] || { cat err.txt; sed 's/<[^>]*>//g' "$log" | tail -40 2>/dev/null; exit 1; }
echo "whole set check passed: ${#levels[@]} levels in $SECONDS s"
