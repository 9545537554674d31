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

# The game's folders under the check's empty XDG data home.
product="$XDG_DATA_HOME/Kelmo Interactive/Pebbly Wayfare"
log="$product/log/log_0.html"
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
# tells that the next field is being created: a click while the window still slides in is not taken.
continue_to_next() {
  local fields cx cy
  fields=$(log_count "creating game field of class:")
  read -r cx cy <<<"$(point 7002)"
  for _ in $(seq 6); do
    refresh_window
    xdotool mousemove --window "$window" $((cx + 30)) $((cy + 15)) click 1
    for _ in $(seq 100); do
      [ "$(log_count "creating game field of class:")" -gt "$fields" ] && return 0
      sleep 0.1
    done
  done
  fail "Continue did not lead on from the victory screen"
  return 1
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
shoot name_entry
name_profile Wanda && shoot named
refresh_window
xdotool key --window "$window" alt+Return
shoot windowed
click 6 && shoot intro
click 11409
played=0
for level in "${levels[@]}"; do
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
[ "$played" = "${#levels[@]}" ] || { catch_log_tail; fail "the run stopped on $level"; }

if [ "$failures" = 0 ]; then
  # The ending (group 47): its story picture fills the frame, where the victory window would show its panel.
  read -r fx fy <<<"$(point 47902 0 0)"
  convert "$bin/content/gui/story_day.png" -resize '440x260!' story.png
  convert ending.png -crop "440x260+$fx+$fy" +repage ending_picture.png
  difference=$(compare -metric RMSE ending_picture.png story.png null: 2>&1 | sed 's/.*(\(.*\)).*/\1/')
  echo "the ending's picture differs from story_day.png by $difference (RMSE, 0..1)"
  awk -v d="$difference" 'BEGIN {exit !(d + 0 < 0.12)}' || fail "no ending (group 47) after the last level"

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
  # Reached markers carry a gold flag, open ones are pale blue stones: each marker counts as one patch.
  patches() {
    convert map.png -fuzz "$2" -fill magenta -opaque "$1" -fuzz 0 -fill black +opaque magenta -fill white \
      -opaque magenta -define connected-components:verbose=true -define connected-components:area-threshold=20 \
      -connected-components 8 null: | awk 'NR > 1 && $NF == "srgb(255,255,255)" {n++} END {print n + 0}'
  }
  reached=$(patches "rgb(255,200,60)" 6%)
  open=$(patches "rgb(200,214,232)" 4%)
  echo "map: $reached reached markers, $open open ones, of ${#levels[@]} levels"
  [ "$reached" = "${#levels[@]}" ] && [ "$open" = 0 ] ||
    fail "the map shows $reached reached and $open open markers for ${#levels[@]} levels"
fi

close_window
grep -E "FATAL|Detected unreleased memory" err.txt "$log" && fail "errors in the log"

[ "$failures" = 0 ] || { cat err.txt; sed 's/<[^>]*>//g' "$log" | tail -40 2>/dev/null; exit 1; }
echo "whole set check passed: ${#levels[@]} levels in $SECONDS s"
