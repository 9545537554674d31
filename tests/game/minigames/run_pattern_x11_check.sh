#!/usr/bin/env bash
# A scripted player wins the pattern board (level_008) under a virtual X server: the saved player goes on at
# that level; once the hero has walked in, pattern_x11_bot.py reads the bricks' kinds from a screenshot by
# their colours and names a path of neighbours from a red brick to a target that wants one; the player drags
# it there with real pointer events (press, a small move inside the first cell, then over each cell in turn).
# When every target holds its brick the hero walks to the exit and the victory window (gui group 7) shows; the
# saved player then goes on at the next level. Every step is photographed (kept in $PW_SCREENSHOT_DIR when
# that is set).
# Exit 77 (a skipped test) when xvfb-run, xdotool, python3 or ImageMagick is missing, or when the content has
# no gui or no level_008 yet.
command -v import >/dev/null 2>&1 && command -v compare >/dev/null 2>&1 || { echo "no ImageMagick: skipped"; exit 77; }
command -v python3 >/dev/null 2>&1 || { echo "no python3: skipped"; exit 77; }
bin=$(cd "$(dirname "$1")" && pwd)
level=level_008
[ -f "$bin/content/gui.xml" ] && [ -f "$bin/content/level/$level.xml" ] ||
  { echo "no gui or no $level in the content: skipped"; exit 77; }
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../../../tools/sample_app/x11_check_common.sh
source "$here/../../../tools/sample_app/x11_check_common.sh" "$@"
export ALSOFT_DRIVERS=null
# shellcheck source=../shell/game_x11_common.sh
source "$here/../shell/game_x11_common.sh"
save="$product/save/user.xml"
cat >"$save" <<XML
<?xml version="1.0" encoding="utf-8"?>
<root user_qty="1" last_user="0"><user_0 name="Tester" fullscreen="0" custom_cur="0" simple_cur="0" sfx_volume="1" mus_volume="1" sound_muted="0" next_level="content/level/$level.xml"/></root>
XML
# shellcheck source=../shell/game_x11_player.sh
source "$here/../shell/game_x11_player.sh"

next_level_saved() {
  python3 - "$save" <<'PY'
import sys, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
print(root.find("user_%s" % root.get("last_user", "0")).get("next_level", ""))
PY
}
# Drags from the first point over the others; each step waits for the two bricks to slide home.
drag() {
  refresh_window
  point_at "$1" "$2"
  sleep 0.2
  xdotool mousedown 1
  sleep 0.15
  point_at $(($1 + 3)) $(($2 + 1))
  shift 2
  while [ $# -ge 2 ]; do
    sleep 0.2
    point_at "$1" "$2"
    shift 2
  done
  sleep 0.3
  xdotool mouseup 1
}

# The level's cell maps as pictures the bot reads.
for map in brick_map stone_map preset_map; do
  convert "$bin/content/level/${level}_$map.png" -depth 8 "$map.ppm" || fail "no $map of $level"
done

start_game
shoot main_menu
click 6 && shoot intro
click 11409
wait_for "$log" "creating game field of class: 8"
# The board slides in and grows; the hero walks in along its path.
sleep 5
point_at 1000 740
shoot board

moves=0
stuck_reads=0
decision=""
while [ "$moves" -lt 40 ]; do
  # The last drag may already have won: the board is then gone behind the victory window.
  [ "$(next_level_saved 2>/dev/null)" = "content/level/level_009.xml" ] && { action=done; break; }
  point_at 1000 740
  sleep 0.3
  snap "move_$moves" || { fail "no screenshot"; break; }
  convert "move_$moves.png" -depth 8 board.ppm
  decision=$(python3 "$here/pattern_x11_bot.py" "$bin/content" "$level" board.ppm brick_map.ppm stone_map.ppm \
    preset_map.ppm)
  echo "move $moves: $decision"
  read -r action coordinates <<<"$decision"
  # A board still settling (or one whose last drag has just won: the hero walks to the exit before the win
  # is saved) reads as stuck for a moment: read it again a few times.
  if [ "$action" = stuck ] && [ "$stuck_reads" -lt 10 ]; then
    stuck_reads=$((stuck_reads + 1))
    sleep 1
    continue
  fi
  [ "$action" = drag ] || break
  # shellcheck disable=SC2086
  drag $coordinates
  moves=$((moves + 1))
  [ "$moves" = 1 ] && { sleep 0.2; point_at 1000 740; shoot first_swap; }
  # The hero walks to the exit once the last target is filled.
  sleep 0.5
done
[ "$action" = done ] || fail "the board was left '$decision' after $moves drags"

# The hero walks to the exit, the exit swells away and the victory window fades in.
for _ in $(seq 300); do
  [ "$(next_level_saved 2>/dev/null)" = "content/level/level_009.xml" ] && break
  sleep 0.1
done
next=$(next_level_saved)
[ "$next" = "content/level/level_009.xml" ] || fail "the saved player goes on at '$next', not level_009"
sleep 2
shoot victory
close_window
grep -E "FATAL|Detected unreleased memory" err.txt "$log" && fail "errors in the log"
[ "$failures" = 0 ] || { cat err.txt; tail -40 "$log" 2>/dev/null; exit 1; }
echo "pattern check passed: won in $moves drags ($shots screens)"
