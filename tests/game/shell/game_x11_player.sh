# Sourced after game_x11_common.sh by the checks in which a scripted player clicks the real menus: widgets
# are found by id in content/gui.xml beside the program ($bin); every screen reached is photographed and must
# differ from the one before (kept in $PW_SCREENSHOT_DIR when that is set).
# "x y" of the top-left corner of the close button of the dialog or tutorial panel shown last: the game puts it
# on the panel's corner and names the place in its log ($log); its gui.xml place when the log names none.
close_button_at() {
  local at
  at=$(sed 's/<[^>]*>/\n/g' "$log" 2>/dev/null |
    sed -n 's/.*closed by its button at \(-\{0,1\}[0-9]*\),\(-\{0,1\}[0-9]*\).*/\1 \2/p' | tail -n 1)
  if [ -n "$at" ]; then echo "$at"; else point 25002 0 0; fi
}

# Clicks the close button of the dialog or tutorial panel shown last, $1 pixels (12 unless given) into it.
click_close_button() {
  local at cx cy
  at=$(close_button_at) || { fail "no close button in gui.xml"; return 1; }
  read -r cx cy <<<"$at"
  refresh_window
  point_at $((cx + ${1:-12})) $((cy + ${1:-12}))
  sleep 0.2
  xdotool click 1
  sleep 0.3
}

# The dialogs and tutorial panels with a close button that the game has shown since it last made a field of
# class $1 (the log names each as it shows it).
panels_since_field() {
  sed 's/<[^>]*>/\n/g' "$log" 2>/dev/null | tr -d '\r' | awk -v made="creating game field of class: $1" '
    length($0) >= length(made) && substr($0, length($0) - length(made) + 1) == made { n = 0; on = 1; next }
    on && /shown, closed by its button/ { n++ }
    END { print n + 0 }'
}

# "portrait sy" of the speaker of level $1's opening dialog (the one its first rule opens; the common file's
# shared dialogs are found first, as the game finds them): its portrait's picture and its place below the
# window's top.
opening_speaker() {
  python3 - "$bin/content/level/$1.xml" "$bin/content/level/common.xml" <<'PY'
import sys, xml.etree.ElementTree as ET
level, common = ET.parse(sys.argv[1]).getroot(), ET.parse(sys.argv[2]).getroot()
wanted = level.find("chain_match/dialogs/activates/acti_0").get("dial_id")
dialogs = list(common.find("dialog/dialogs")) + list(level.find("chain_match/dialogs"))
dialog = next(d for d in dialogs if d.get("id") == wanted)
speaker = common.find("dialog/npc/npc_%s" % dialog.get("npc_id"))
print(speaker.get("image_name"), speaker.get("sy"))
PY
}

# Level $2's opening dialog on its field of class $1: waits (about 30 s at most) until the game shows it, then
# until its speaker's portrait shows whole on the window (the window fades in), where the window's top (a
# quarter of the close button below the button's top) and the speaker's place put it; the window is then
# photographed as $3 and closed by its button. Fails when no dialog opens or its portrait never shows.
see_opening_dialog() {
  local class=$1 level=$2 shot=$3 portrait sy bx by button_h row difference="" _
  for _ in $(seq 300); do
    [ "$(panels_since_field "$class")" -ge 1 ] && break
    sleep 0.1
  done
  [ "$(panels_since_field "$class")" -ge 1 ] || { fail "$level opened no dialog"; return 1; }
  read -r portrait sy <<<"$(opening_speaker "$level")"
  read -r bx by <<<"$(close_button_at)"
  button_h=$(identify -format '%h' "$bin/$(python3 - "$bin/content/gui.xml" <<'PY'
import sys, xml.etree.ElementTree as ET
print(next(w.get("img_0") for g in ET.parse(sys.argv[1]).getroot() for w in g if w.get("id") == "25002"))
PY
)")
  # The middle of the portrait, matched along its row of the window: it shows 1:1 once the window has faded in.
  convert "$bin/$portrait" -crop 40x40+28+28 +repage -alpha off portrait_middle.png
  row=$((by + button_h / 4 + sy + 28))
  for _ in $(seq 20); do
    sleep 0.3
    snap "$shot" || continue
    convert "$shot.png" -crop "$((bx + 40))x40+0+$row" +repage portrait_row.png
    difference=$(compare -metric RMSE -subimage-search portrait_row.png portrait_middle.png null: 2>&1 |
      sed -n 's/.*(\([0-9.e-]*\)).*/\1/p')
    awk -v d="$difference" 'BEGIN {exit !(d != "" && d + 0 < 0.03)}' && break
  done
  awk -v d="$difference" 'BEGIN {exit !(d != "" && d + 0 < 0.03)}' ||
    { fail "$level's opening dialog does not show its speaker (${difference:-no match} RMSE on its row)"; return 1; }
  echo "$level's opening dialog shows, its speaker's portrait on its row (RMSE $difference), closed at $bx,$by"
  refresh_window
  point_at $((bx + 14)) $((by + 14))
  sleep 0.2
  xdotool click 1
  # The window fades out.
  sleep 1
}

# "x y" of a point of widget $1 in content/gui.xml: $2 and $3 are the fractions of its width and height.
point() {
  python3 - "$bin/content/gui.xml" "$1" "${2:-0.5}" "${3:-0.5}" <<'PY'
import sys, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
for group in root:
    for widget in group:
        if widget.get("id") == sys.argv[2]:
            x, y = int(widget.get("x", "0")), int(widget.get("y", "0"))
            w, h = int(widget.get("w", "20")), int(widget.get("h", "20"))
            print(int(x + w * float(sys.argv[3])), int(y + h * float(sys.argv[4])))
            sys.exit(0)
sys.exit(1)
PY
}

# The game's window: the loading screen's window may be replaced once the game screen starts, so it is
# looked up again before every step.
refresh_window() {
  local id
  id=$(xdotool search --onlyvisible --name "^Pebbly Wayfare$" 2>/dev/null | tail -1)
  [ -n "$id" ] && window=$id
}

shots=0
# Photographs the window as step $1; the picture must differ from the previous step's.
shoot() {
  sleep 1.5 # every group fades in within a fraction of a second
  refresh_window
  timeout 30 import -window "$window" "$1.png" 2>/dev/null || { fail "no screenshot of $1"; return; }
  [ -n "${PW_SCREENSHOT_DIR:-}" ] && mkdir -p "$PW_SCREENSHOT_DIR" && cp "$1.png" "$PW_SCREENSHOT_DIR/$1.png"
  if [ -n "${previous:-}" ]; then
    local changed
    changed=$(compare -metric AE -fuzz 2% "$previous.png" "$1.png" null: 2>&1 | cut -d' ' -f1)
    [ "${changed%.*}" -gt 500 ] 2>/dev/null || fail "$1 looks like $previous ($changed pixels changed)"
  fi
  previous=$1
  shots=$((shots + 1))
}

# Leaves full screen with Alt+Return: the display must start again windowed (its trace on stderr names the
# window after the full-screen display). The step is photographed as $1 without the comparison with the step
# before: an X server without a window manager leaves the full-screen window at its size, and whether its
# picture then differs from the windowed one depends on how the window is presented (scaled into the desktop's
# size by SDL's renderer, which believes the window has it, or shown at 1:1 from GL, which sees its true size).
leave_full_screen() {
  refresh_window
  xdotool key --window "$window" alt+Return
  local restarted=0
  for _ in $(seq 100); do
    awk '/Display is/ {full = NR} /Window is/ && full {found = 1} END {exit !found}' err.txt && { restarted=1; break; }
    sleep 0.1
  done
  [ "$restarted" = 1 ] || fail "Alt+Return did not start the display windowed"
  sleep 1.5 # the first windowed frames
  snap "$1" || fail "no screenshot of $1"
  previous=$1
  shots=$((shots + 1))
}

# After start_game, the way to the main menu: a saved player ($1 not empty) is on it already; a newcomer is on
# the name entry, where "Wanda" is named, and then leaves full screen (Alt+Return).
reach_main_menu() {
  if [ -n "$1" ]; then
    shoot main_menu
  else
    shoot name_entry
    name_profile Wanda && shoot named
    leave_full_screen windowed
  fi
}

# Clicks widget $1 (at the fractions $2, $3 of its size).
click() {
  local at
  at=$(point "$@") || { fail "no widget $1 in gui.xml"; return; }
  refresh_window
  # shellcheck disable=SC2086
  xdotool mousemove --window "$window" $at click 1
  sleep 0.3
}

# Names the profile just made: the edit box holds the default name, selected, so typing replaces it.
name_profile() {
  xdotool type --delay 60 "$1"
  xdotool key Return
}

# Starts the program (its id in pid) and waits until the game screen's first frame has replaced the loading
# screen, with the window focused.
start_game() {
  "$program" >out.txt 2>err.txt &
  pid=$!
  window=$(find_window "^Pebbly Wayfare$")
  [ -n "$window" ] || { fail "no window"; kill "$pid"; cat err.txt; exit 1; }
  wait_for "$log" "creating game class"
  # The loading screen stays until the game screen's first frame replaces it.
  refresh_window
  timeout 10 import -window "$window" loading.png 2>/dev/null
  for _ in $(seq 60); do
    sleep 0.5
    refresh_window
    timeout 10 import -window "$window" now.png 2>/dev/null || continue
    changed=$(compare -metric AE -fuzz 2% loading.png now.png null: 2>&1 | cut -d' ' -f1)
    [ "${changed%.*}" -gt 5000 ] 2>/dev/null && break
  done
  xdotool windowfocus --sync "$window" 2>/dev/null
}

# Leaves through the in-game menu: Escape, Quit, and the confirmation in the two-button box; the program must
# then end by itself with code 0.
quit_through_menu() {
  xdotool key --window "$window" Escape && shoot in_game_menu
  click 14 && shoot quit_box
  click 34011
  timeout 30 tail --pid="$pid" -f /dev/null
  wait "$pid"
  local rc=$?
  [ "$rc" = 0 ] || fail "exit code $rc after Quit was confirmed"
}

# Moves the pointer to window pixel ($1, $2): the drawn picture starts at the window's absolute upper-left
# corner, which is not where xdotool's window-relative moves count from.
point_at() {
  local left top
  left=$(xwininfo -id "$window" | awk '/Absolute upper-left X/ {print $4}')
  top=$(xwininfo -id "$window" | awk '/Absolute upper-left Y/ {print $4}')
  xdotool mousemove $((left + $1)) $((top + $2))
}

# Closes the window as a player would (Alt+F4); the program must then end by itself with code 0.
close_window() {
  refresh_window
  xdotool key --window "$window" alt+F4 2>/dev/null
  timeout 30 tail --pid="$pid" -f /dev/null
  wait "$pid"
  local rc=$?
  [ "$rc" = 0 ] || fail "exit code $rc after the window was closed"
}

# Fails on every line the log wrote at the ERROR or WARNING level, and shows them: a normal session, played
# through to its wins, writes none (each such line names a fault of the program or its content).
expect_quiet_log() {
  local lines
  lines=$(sed 's/<[^>]*>/\n/g' "$log" | grep -E "(ERROR|WARNING): ")
  [ -z "$lines" ] || { fail "the log has ERROR or WARNING lines"; printf '%s\n' "$lines" | head -20; }
}

# Photographs the window as $1.png without comparing it with the step before: for a board that moves by itself.
snap() {
  refresh_window
  timeout 30 import -window "$window" "$1.png" 2>/dev/null || return 1
  [ -n "${PW_SCREENSHOT_DIR:-}" ] && mkdir -p "$PW_SCREENSHOT_DIR" && cp "$1.png" "$PW_SCREENSHOT_DIR/$1.png"
  return 0
}

# Drags through the window pixels $1 $2, $3 $4, ...: the press starts the drag, a small move inside the
# first cell makes that cell the chain's first (the field takes the first cell from the first move of a
# drag), then the pointer steps from centre to centre and is released on the last.
drag() {
  refresh_window
  point_at "$1" "$2"
  sleep 0.15
  xdotool mousedown 1
  sleep 0.15
  point_at $(($1 + 3)) "$2"
  shift 2
  while [ $# -ge 2 ]; do
    sleep 0.15
    point_at "$1" "$2"
    shift 2
  done
  sleep 0.15
  xdotool mouseup 1
}

# Films the window in the background (film_pid): $2 frames, one every $3 seconds, kept as $1_NN.png like the
# screenshots once film_end has waited for them. For what lasts less than a screenshot takes on a busy machine.
# Returns once the first frame is being read (python's start can take a second then).
film() {
  refresh_window
  rm -f "$1.ready"
  python3 "$(dirname "${BASH_SOURCE[0]}")/x11_frames.py" "$window" "$1" "$2" "$3" >"$1.times" &
  film_pid=$!
  film_name=$1
  for _ in $(seq 100); do
    [ -f "$1.ready" ] && return 0
    sleep 0.1
  done
  fail "the filming of $1 did not start"
}

film_end() {
  local ppm
  wait "$film_pid" || { fail "the filming of $film_name failed"; return 1; }
  for ppm in "$film_name"_*.ppm; do
    convert "$ppm" "${ppm%.ppm}.png" && rm "$ppm"
    [ -n "${PW_SCREENSHOT_DIR:-}" ] && mkdir -p "$PW_SCREENSHOT_DIR" && cp "${ppm%.ppm}.png" "$PW_SCREENSHOT_DIR/"
  done
  sed 's/\.ppm / taken at /; s/$/ s/' "$film_name.times"
}
