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
clicks=$(grep -E '^[0-9]+,[0-9]+$' "$here/turn_catch_level_011_clicks.txt")
# shellcheck source=../../../tools/sample_app/x11_check_common.sh
source "$here/../../../tools/sample_app/x11_check_common.sh" "$@"
export ALSOFT_DRIVERS=null

# shellcheck source=../shell/game_x11_common.sh
source "$here/../shell/game_x11_common.sh"
save="$product/save/user.xml"
save_player_on_level level_011
# shellcheck source=../shell/game_x11_player.sh
source "$here/../shell/game_x11_player.sh"

# Window pixels of the centre of cell (x, y) of level_011 (centre_sx -528, centre_sy -292, 64 x 56 cells):
# columns of 96 from 8 (odd half rows 48 further right), half rows of 28 from 106.
cell_x() { echo $((8 + 96 * $1 + ($2 % 2) * 48)); }
cell_y() { echo $((106 + 28 * $1)); }
lines() { grep -c "$1" "$log" 2>/dev/null; }

# Puts an obstacle on cell ($1, $2): hover (a move off the centre and back, so that the field sees a move),
# click, and again until the log has the obstacle, for at most about 20 s. The window's corner on the screen
# is in left and top.
place() {
  local x y before
  x=$(cell_x "$1" "$2") y=$(cell_y "$2")
  before=$(lines "turn catch: obstacle on")
  for _ in $(seq 100); do
    xdotool mousemove $((left + x + 5)) $((top + y)) mousemove $((left + x)) $((top + y)) click 1
    for _ in $(seq 4); do
      sleep 0.05
      [ "$(lines "turn catch: obstacle on")" -gt "$before" ] || continue
      [ "$(sed 's/<[^>]*>//g' "$log" | grep -o "turn catch: obstacle on [0-9,]*" | tail -1)" = \
        "turn catch: obstacle on $1,$2" ] && return 0
      fail "a click meant for $1,$2 put the obstacle elsewhere"
      return 1
    done
  done
  fail "no obstacle on $1,$2"
  return 1
}

# Waits until the frog has answered the last obstacle: it stopped on a cell (count $1 reached) or is caught.
answered() {
  for _ in $(seq 100); do
    [ "$(lines "turn catch: the creature stands on")" -ge "$1" ] && return 0
    [ "$(lines "turn catch: the creature is caught")" -ge 1 ] && return 0
    grep -q "turn catch: the creature escaped" "$log" && { fail "the frog escaped"; return 1; }
    sleep 0.1
  done
  fail "the frog did not answer obstacle $1"
  return 1
}

saved_next_level() {
  python3 - "$save" <<'PY'
import sys, xml.etree.ElementTree as ET
try:
    root = ET.parse(sys.argv[1]).getroot()
    player = root.find("user_%s" % root.get("last_user", "0"))
    print(player.get("next_level", ""), player.get("completed_level_11", "0"))
except Exception:
    print("- 0")
PY
}

stage() { echo "$SECONDS s: $*"; }
start_game
stage "the game runs"
# Play goes straight into the saved player's level: no story page comes first (only a new player's first
# level has one), so every click from here on lands on the board and is a move.
click 6
wait_for "$log" "creating game field of class: 11"
refresh_window
point_at 1000 745
left=$(xwininfo -id "$window" | awk '/Absolute upper-left X/ {print $4}')
top=$(xwininfo -id "$window" | awk '/Absolute upper-left Y/ {print $4}')
stage "the level is built"
sleep 2
snap board
count=$(echo "$clicks" | wc -l)
n=0
for cell in $clicks; do
  [ "$n" = $((count - 1)) ] && snap last_move
  place "${cell%,*}" "${cell#*,}" || break
  stage "obstacle on $cell"
  n=$((n + 1))
  [ "$n" -lt "$count" ] || break
  answered "$n" || break
done
# A game that went wrong is not waited for: what the field logged of the play, and out.
give_up() {
  sed 's/<[^>]*>//g' "$log" | grep -E "turn catch|rror" | tail -40
  kill "$pid" 2>/dev/null
  exit 1
}
[ "$failures" = 0 ] || give_up
wait_for "$log" "turn catch: the creature is caught" || give_up
snap caught
stage "the frog is caught"
won=""
for _ in $(seq 150); do
  read -r next completed <<<"$(saved_next_level)"
  [ "$next" = "content/level/level_000.xml" ] && [ "$completed" = "1" ] && won=1 && break
  sleep 0.2
done
[ -n "$won" ] || { fail "level_011 not won: the saved player's next level is ${next:-none}"; give_up; }
stage "the win is saved"
# The story screen of the ending fades in.
shoot ending

close_window
stage "the game is closed"
grep -E "FATAL|Detected unreleased memory" err.txt "$log" && fail "errors in the log"

[ "$failures" = 0 ] || { cat err.txt; sed 's/<[^>]*>//g' "$log" | tail -40 2>/dev/null; exit 1; }
echo "turn catch check passed ($count obstacles)"
