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
# level of the list. The walk, the exit-reached message and the victory screen are photographed (kept in
# $PW_SCREENSHOT_DIR when that is set). Closing the window must end the program with code 0.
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

# The game's folders under the check's empty XDG data home: nothing is saved there before the run.
product="$XDG_DATA_HOME/Kelmo Interactive/Pebbly Wayfare"
log="$product/log/log_0.html"
save="$product/save/user.xml"
# shellcheck source=../shell/game_x11_player.sh
source "$here/../shell/game_x11_player.sh"

# Counts the lines of the log that hold $1.
log_count() {
  local n
  n=$(grep -c -F "$1" "$log" 2>/dev/null)
  echo "${n:-0}"
}

# Plays level $1 to its win: at most $2 drags. The scripted player runs as one process for the whole level
# (the pictures, the drags and the log are read from there), closes the dialogs and panels as they open and
# photographs the first walk and the exit-reached message.
play_level() {
  local level=$1 wins result
  wins=$(log_count "check_victory() set next level")
  refresh_window
  result=$(python3 "$here/chain_x11_bot.py" --play "$bin/content" "$level" "$log" "$window" "$2" "$panels_closed")
  panels_closed=$(echo "$result" | sed -n 's/^panels //p')
  echo "$result" | grep -q "^won " || { fail "$level not won: $(echo "$result" | tail -1)"; return; }
  for _ in $(seq 300); do
    [ "$(log_count "check_victory() set next level")" != "$wins" ] && break
    sleep 0.1
  done
  [ "$(log_count "check_victory() set next level")" != "$wins" ] || { fail "$level: no 'set next level' in the log"; return; }
  # The victory screen fades in.
  sleep 1
  snap "${level}_victory"
  echo "$level won in $(echo "$result" | sed -n 's/^won //p') drags"
}

# The saved player after the win of level $1, the $2-th level won: its next level is the level's m_next_level,
# its score has grown past $3 (printed as the new score), and $2 completed flags are set.
check_record() {
  python3 - "$save" "$bin/content/level/$1.xml" "$2" "$3" <<'PY'
import sys, xml.etree.ElementTree as ET
save, level, won, before = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
root = ET.parse(save).getroot()
player = root.find("user_%s" % root.get("last_user", "0"))
wanted = ET.parse(level).getroot().get("m_next_level")
flags = sorted(k for k, v in player.attrib.items() if k.startswith("completed_level_") and v == "1")
score = int(player.get("scores", "0"))
print(score)
print("saved:", player.get("name"), player.get("next_level"), "score", score, "completed", flags, file=sys.stderr)
sys.exit(0 if player.get("next_level") == wanted and score > before and len(flags) == won else 1)
PY
}

start_game
shoot name_entry
name_profile Wanda && shoot named
refresh_window
xdotool key --window "$window" alt+Return
shoot windowed
click 6 && shoot intro
fields=0
panels_closed=0
for level in $levels; do
  if [ "$fields" = 0 ]; then
    click 11409
  else
    # Continue on the victory screen (inside its button, whose size comes from its picture).
    at=$(point 7002) && read -r cx cy <<<"$at" && refresh_window &&
      xdotool mousemove --window "$window" $((cx + 30)) $((cy + 15)) click 1
  fi
  fields=$((fields + 1))
  for _ in $(seq 200); do
    [ "$(log_count "creating game field of class: 3")" -ge "$fields" ] && break
    sleep 0.1
  done
  [ "$(log_count "creating game field of class: 3")" -ge "$fields" ] || { fail "$level was not started"; break; }
  play_level "$level" "${PW_WIN_MOVES:-60}"
  score=$(check_record "$level" "$fields" "${score:-0}") || fail "the saved player does not hold the win of $level"
done

# After the last level of the game the victory screen is the closing message (gui group 21): its gold title
# shows in its frame, and its button leads back to the main menu.
if grep -q 'm_last_level="1"' "$bin/content/level/$level.xml" 2>/dev/null; then
  snap last_victory
  read -r tx ty <<<"$(point 21902 0.5 0.5)"
  gold=$(convert last_victory.png -crop "300x40+$((tx - 150))+$((ty - 20))" -depth 8 txt:- |
    awk -F'[(),]' 'NR > 1 && $2 > 200 && $3 > 160 && $3 < 240 && $4 < 160 {n++} END {print n + 0}')
  [ "$gold" -ge 50 ] || fail "no closing message (group 21) after $level: $gold gold title pixels"
  at=$(point 21001) && read -r cx cy <<<"$at" && refresh_window &&
    xdotool mousemove --window "$window" $((cx + 30)) $((cy + 15)) click 1
  sleep 2
  snap back_to_menu
fi

close_window
grep -E "FATAL|Detected unreleased memory" err.txt "$log" && fail "errors in the log"

[ "$failures" = 0 ] || { cat err.txt; sed 's/<[^>]*>//g' "$log" | tail -40 2>/dev/null; exit 1; }
echo "chain win check passed ($levels)"
