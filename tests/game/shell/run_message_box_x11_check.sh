#!/usr/bin/env bash
# The game's own message box closed over the still main menu leaves no trace: a saved windowed player (drawn
# cursor on) whose next level is broken presses Play, the game says in its box that the level can't be played,
# the player moves onto the box's OK and clicks it, and then, without the pointer moving, the screen shows the
# menu as it was before the box beside the buttons, where the box lay (the middle column, with the buttons and the
# two places of the drawn cursor, and the title's sparkles are left out). No window manager and no compositor: the
# part the box leaves is the game's to paint again, while the cursor it draws moves onto its picture. Pictures
# are taken of the screen (the root window), as a player sees it, and kept in $PW_SCREENSHOT_DIR when that is set.
# Then SIGTERM sent to a game whose box is open (after Play, and a failed start's before any window) ends it
# within 2 s with every process it started, the player file as it was, and the next start reaches the menu.
# Exit 77 (a skipped test) when xvfb-run, xdotool, python3 or ImageMagick is missing, when the content has no gui
# description yet, or when SDL can't draw its box over a window (it needs X core fonts, fonts-urw-base35 for one;
# the game then answers the box on stderr without showing it).
command -v import >/dev/null 2>&1 && command -v convert >/dev/null 2>&1 || { echo "no ImageMagick: skipped"; exit 77; }
command -v python3 >/dev/null 2>&1 || { echo "no python3: skipped"; exit 77; }
bin=$(cd "$(dirname "$1")" && pwd)
[ -f "$bin/content/gui.xml" ] && [ -f "$bin/content/game.xml" ] || { echo "no gui in the content: skipped"; exit 77; }
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../../../tools/sample_app/x11_check_common.sh
source "$here/../../../tools/sample_app/x11_check_common.sh" "$@"
export ALSOFT_DRIVERS=null
unset PEBBLY_MSGBOX_ANSWER

# shellcheck source=game_x11_common.sh
source "$here/game_x11_common.sh"
# shellcheck source=game_x11_player.sh
source "$here/game_x11_player.sh"

# The shipped content beside a broken level file, which the player's next level names: the profile keeps a level
# that is there, and Play finds it can't be read.
mkdir -p data/content/level
for entry in "$bin"/content/*; do
  [ "$(basename "$entry")" = level ] || ln -s "$entry" data/content/
done
ln -s "$bin"/content/level/* data/content/level/
[ -d "$bin/save" ] && ln -s "$bin/save" data/save
echo "level 3, lost in a copy" >data/content/level/level_999.xml
export PEBBLY_WAYFARE_DATA=$work/data
cat >"$product/save/user.xml" <<'XML'
<?xml version="1.0" encoding="utf-8"?>
<root user_qty="1" last_user="0"><user_0 name="Tester" fullscreen="0" custom_cur="1" simple_cur="0" sfx_volume="1" mus_volume="1" sound_muted="0" difficulty="1" next_level="content/level/level_999.xml"/></root>
XML

# The game's window as the screen shows it, into $1.png.
screen_shot() {
  local x y w h
  eval "$(xdotool getwindowgeometry --shell "$window" 2>/dev/null | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
  x=${X:-0} y=${Y:-0} w=${WIDTH:-0} h=${HEIGHT:-0}
  timeout 30 import -window root -crop "${w}x${h}+${x}+${y}" +repage "$1.png" 2>/dev/null || return 1
  [ -n "${PW_SCREENSHOT_DIR:-}" ] && mkdir -p "$PW_SCREENSHOT_DIR" && cp "$1.png" "$PW_SCREENSHOT_DIR/$1.png"
  return 0
}

# Pixels that differ (beyond 2 %) between $1.png and $2.png below the title, out of the masks.
differing() {
  local picture
  for picture in "$1" "$2"; do
    convert "$picture.png" -fill black -draw "$masks" -crop 1024x620+0+148 +repage "${picture}_beside.png" ||
      return 1
  done
  compare -metric AE -fuzz 2% "$1_beside.png" "$2_beside.png" null: 2>&1 | cut -d' ' -f1
}

start_game
refresh_window
screen_shot main_menu || fail "no screenshot of the main menu"

# Left out of the comparisons: the buttons' column (the pointer lights a button) and the drawn cursor's area (128
# x 132 around the pointer) wherever the pointer rested, in window pixels.
read -r px py <<<"$(point 6 0 0)"
masks="rectangle $((px - 10)),0 $((px + 290)),767"
hide_cursor_at() { masks="$masks rectangle $(($1 - 64)),$(($2 - 66)) $(($1 + 64)),$(($2 + 66))"; }
left=$(xwininfo -id "$window" | awk '/Absolute upper-left X/ {print $4}')
top=$(xwininfo -id "$window" | awk '/Absolute upper-left Y/ {print $4}')

# The pointer on Play, the still menu photographed.
point_at $((px + 140)) $((py + 31))
hide_cursor_at $((px + 140)) $((py + 31))
sleep 2
screen_shot before_box || fail "no screenshot before the box"

# The box: another window of the game's title on the screen (SDL names it in UTF-8 only, which xdotool's search
# does not read), as a decimal id.
box_window() {
  local id
  for id in $(xwininfo -root -children 2>/dev/null | awk '/^ +0x[0-9a-f]+ "Pebbly Wayfare"/ {print $1}'); do
    [ "$((id))" != "$window" ] && xwininfo -id "$id" 2>/dev/null | grep -q IsViewable && { echo "$((id))"; return; }
  done
}

xdotool click 1
box=""
for _ in $(seq 100); do
  box=$(box_window)
  [ -n "$box" ] && break
  grep -q "\[message box\]" err.txt && break
  sleep 0.1
done
if [ -z "$box" ]; then
  if grep -q "\[message box\].*can't be played" err.txt; then
    echo "SDL could not draw its box here (no X core fonts?): skipped"
    close_window
    exit 77
  fi
  fail "no box came up after Play"
else
  sleep 1
  screen_shot with_box || fail "no screenshot with the box"
  covered=$(differing before_box with_box)
  [ "${covered%.*}" -gt 20000 ] 2>/dev/null || fail "the box does not cover the game's window ($covered pixels)"
  # The player moves onto OK at the bottom of the box (the middle of its last 40 pixels) and clicks; a click that
  # misses is followed by Return, the box's own key for OK.
  eval "$(xdotool getwindowgeometry --shell "$box" 2>/dev/null | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
  xdotool mousemove --sync $((X + WIDTH / 2)) $((Y + HEIGHT - 40)) 2>/dev/null
  hide_cursor_at $((X + WIDTH / 2 - left)) $((Y + HEIGHT - 40 - top))
  sleep 0.3
  xdotool click 1
  sleep 0.5
  [ -n "$(box_window)" ] && xdotool key --window "$box" Return
  # The box is gone once its window is; the game then repaints what it covered.
  for _ in $(seq 100); do
    [ -z "$(box_window)" ] && break
    sleep 0.1
  done
  [ -z "$(box_window)" ] || fail "the box stays after Return"
  sleep 1.5
  screen_shot after_box || fail "no screenshot after the box"
  left_over=$(differing before_box after_box)
  [ "${left_over%.*}" -le 100 ] 2>/dev/null ||
    fail "the screen after the box differs from the one before it in $left_over pixels (the box's trace)"
  echo "box over the menu: $covered pixels covered, $left_over differ after it closed"
fi
grep -q "level_999.xml' invalid" "$log" || fail "the log does not name the broken level"

# A box still up would hold the program: it is answered first.
leftover_box=$(box_window)
[ -n "$leftover_box" ] && xdotool key --window "$leftover_box" Return
refresh_window
xdotool key --window "$window" alt+F4 2>/dev/null
timeout 20 tail --pid="$pid" -f /dev/null
if kill -0 "$pid" 2>/dev/null; then
  fail "the program did not end after its window was closed"
  kill "$pid"
fi
wait "$pid"
rc=$?
[ "$rc" = 0 ] || fail "exit code $rc after the window was closed"

# The start time of process $1 (field 22 of its stat, after the name, which may hold blanks); empty once it is gone.
process_start() {
  sed 's/^.*) //' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f20
}

# Every process of the game: its own id and each descendant's, one "pid:start" a line (an id used again later by
# another process is not taken for the game's).
game_processes() {
  local todo=("$1") p child start
  while [ ${#todo[@]} -gt 0 ]; do
    p=${todo[0]}
    todo=("${todo[@]:1}")
    start=$(process_start "$p")
    [ -n "$start" ] || continue
    echo "$p:$start"
    for child in $(cat /proc/"$p"/task/*/children 2>/dev/null); do todo+=("$child"); done
  done
}

# Those of the listed processes that still live, as "pid (name)".
still_living() {
  local entry
  for entry in "$@"; do
    [ "$(process_start "${entry%%:*}")" = "${entry#*:}" ] &&
      echo "${entry%%:*} ($(cat "/proc/${entry%%:*}/comm" 2>/dev/null))"
  done
}

# A desktop ending its session sends SIGTERM: a game whose box is open ends within 2 s, by the signal, with every
# process it started (SDL shows its box on X from a copy of the game, which would keep the game's window and box on
# the screen and the save folder's lock), and the player file it kept is whole, with no copy of a save left beside
# it. The next start then reaches the menu.
players_before=$(cat "$product/save/user.xml")
start_game
point_at $((px + 140)) $((py + 31))
xdotool click 1
box=""
for _ in $(seq 100); do
  box=$(box_window)
  [ -n "$box" ] && break
  sleep 0.1
done
if [ -n "$box" ]; then
  mapfile -t processes < <(game_processes "$pid")
  echo "with the box open the game runs as ${#processes[@]} processes: ${processes[*]}"
  kill -TERM "$pid"
  for _ in $(seq 20); do
    [ -z "$(still_living "${processes[@]}")" ] && break
    sleep 0.1
  done
  left=$(still_living "${processes[@]}")
  if [ -n "$left" ]; then
    fail "processes of the game live on 2 s after SIGTERM with its box open:" $left
    for entry in "${processes[@]}"; do kill -KILL "${entry%%:*}" 2>/dev/null; done
  fi
  wait "$pid"
  rc=$?
  [ "$rc" = 143 ] || fail "exit status $rc after SIGTERM with the box open, wanted 143 (ended by the signal)"
  [ -z "$(box_window)" ] || fail "the box stays on the screen after the game ended"
  [ "$(cat "$product/save/user.xml")" = "$players_before" ] || fail "the player file changed"
  ls "$product/save" | grep -q '\.tmp$' && fail "a save's copy was left in the save folder"
  start_game
  wait_for "$log" "resources loading done" && echo "the next start reached the menu"
  close_window
else
  fail "no box came up after Play in the second start"
  kill -KILL "$pid"
  wait "$pid"
fi

# The same before the game has a window: a start that fails shows its box at once.
mkdir -p failed/content
for entry in "$bin"/content/*; do
  [ "$(basename "$entry")" = sound.xml ] || ln -s "$entry" failed/content/
done
head -c 200 "$bin/content/sound.xml" >failed/content/sound.xml
PEBBLY_WAYFARE_DATA=$work/failed "$program" >out_failed.txt 2>err_failed.txt &
pid=$!
box=""
for _ in $(seq 100); do
  box=$(xwininfo -root -children 2>/dev/null | awk '/^ +0x[0-9a-f]+ "FATAL ERROR"/ {print $1}' | head -1)
  [ -n "$box" ] && break
  sleep 0.1
done
[ -n "$box" ] || fail "no box came up for the failed start"
kill -TERM "$pid"
timeout 2 tail --pid="$pid" -f /dev/null
if kill -0 "$pid" 2>/dev/null; then
  fail "the failed start with its box open did not end within 2 s of SIGTERM"
  kill -KILL "$pid"
fi
wait "$pid"
rc=$?
[ "$rc" = 143 ] || fail "exit status $rc after SIGTERM with the failed start's box open, wanted 143"

[ "$failures" = 0 ] || { cat err.txt; tail -40 "$log" 2>/dev/null; exit 1; }
echo "message box check passed"
