#!/usr/bin/env bash
# Full screen on a 1920 x 1080 desktop that does not grant it (no window manager: the window asked to be full screen
# keeps its size), and the drawn cursor, for a player with the game's own cursor on:
# - windowed, the drawn cursor shows under the pointer in the window and is gone once the pointer is out of it;
# - Alt+Return takes the game full screen in the 1024 x 768 window it has: the screen there shows the whole menu, as
#   the windowed one; the next start, full screen as the player left it, shows it whole again, and a click on Play
#   (and on the intro's Skip) where the screen shows it starts the player's level;
# - under openbox, where full screen is granted and the picture scaled: Alt+Return from the window (SDL keeps the
#   pointer where it was in the window) shows the drawn cursor under the pointer at once, nothing where the pointer
#   was in the window taken as a place in the picture, and nothing once the pointer rests in the black bar beside
#   the picture.
# Pictures are of the screen (the root window), as a player sees them, kept in $PW_SCREENSHOT_DIR when that is set.
# Exit 77 (a skipped test) when Xvfb, xdotool, xwininfo, python3 or ImageMagick is missing, or when the content has
# no gui description yet; the openbox part is left out (said so) where openbox is missing.
command -v import >/dev/null 2>&1 && command -v compare >/dev/null 2>&1 || { echo "no ImageMagick: skipped"; exit 77; }
command -v python3 >/dev/null 2>&1 || { echo "no python3: skipped"; exit 77; }
command -v xwininfo >/dev/null 2>&1 || { echo "no xwininfo: skipped"; exit 77; }
bin=$(cd "$(dirname "$1")" && pwd)
[ -f "$bin/content/gui.xml" ] && [ -f "$bin/content/game.xml" ] || { echo "no gui in the content: skipped"; exit 77; }
here=$(cd "$(dirname "$0")" && pwd)
x11_server_args="-screen 0 1920x1080x24"
# shellcheck source=../../../tools/sample_app/x11_check_common.sh
source "$here/../../../tools/sample_app/x11_check_common.sh" "$@"
export ALSOFT_DRIVERS=null
# shellcheck source=game_x11_common.sh
source "$here/game_x11_common.sh"
# shellcheck source=game_x11_player.sh
source "$here/game_x11_player.sh"

pid=
wm_pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null; rm -rf "$work"' EXIT

settings="$XDG_CONFIG_HOME/Kelmo Interactive/Pebbly Wayfare/settings.reg"
mkdir -p "$(dirname "$settings")"
# A windowed player with the game's own cursor, who goes on at the first level.
new_player() {
  printf '[""]\n"ScreenMode"=dword:00000000\n' >"$settings"
  cat >"$product/save/user.xml" <<'XML'
<?xml version="1.0" encoding="utf-8"?>
<root user_qty="1" last_user="0"><user_0 name="Tester" fullscreen="0" custom_cur="1" simple_cur="0" sfx_volume="1" mus_volume="1" sound_muted="0" difficulty="1" next_level="content/level/level_000.xml"/></root>
XML
}

# The screen as a player sees it, into $1.png, after the next frames.
screen_shot() {
  sleep 1.5
  timeout 30 import -window root "$1.png" 2>/dev/null || { fail "no screenshot $1"; return 1; }
  [ -n "${PW_SCREENSHOT_DIR:-}" ] && mkdir -p "$PW_SCREENSHOT_DIR" && cp "$1.png" "$PW_SCREENSHOT_DIR/$1.png"
  return 0
}

# "x y" of the window's client area on the screen.
window_place() {
  xwininfo -id "$window" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF} END {print x, y}'
}

# Pixels that differ (beyond 8 %) between $1.png and $2.png in the box x $3, y $4, width $5, height $6.
differ_in() {
  convert "$1.png" -crop "$5x$6+$3+$4" +repage box_a.png
  convert "$2.png" -crop "$5x$6+$3+$4" +repage box_b.png
  compare -metric AE -fuzz 8% box_a.png box_b.png null: 2>&1 | cut -d' ' -f1
}

# The drawn cursor's box around the pointer at $1, $2 (its image lies below and right of the point), $3 its scale.
cursor_box() {
  local s=${3:-1}
  echo "$(($1 - 8)) $(($2 - 8)) $((60 * s)) $((60 * s))"
}

# The pointer as xdotool reads it: "x y".
pointer() {
  xdotool getmouselocation | sed -n 's/^x:\([0-9-]*\) y:\([0-9-]*\).*/\1 \2/p'
}

# Waits until the display has started (its trace, on stderr) $1 times.
display_starts() {
  for _ in $(seq 100); do
    [ "$(grep -cE "Display is|Window is" err.txt)" -ge "$1" ] && return 0
    sleep 0.1
  done
  fail "the display did not start again (${1}th time)"
  return 1
}

stop_game() {
  kill -TERM "$pid" 2>/dev/null
  timeout 20 tail --pid="$pid" -f /dev/null
  wait "$pid" 2>/dev/null
  pid=
}

# --- No window manager -------------------------------------------------------------------------------------------

new_player
# The pointer rests outside where the window opens (centred).
xdotool mousemove 1900 1060
start_game
read -r wx wy <<<"$(window_place)"
echo "windowed at +$wx+$wy"
screen_shot windowed || exit 1
convert windowed.png -crop "1024x768+$wx+$wy" +repage windowed_menu.png

# The drawn cursor: under the pointer in the sky left of the buttons, and gone with the pointer out of the window.
xdotool mousemove $((wx + 130)) $((wy + 250))
sleep 0.2
xdotool mousemove_relative 2 2
screen_shot cursor_in || exit 1
read -r bx by bw bh <<<"$(cursor_box $((wx + 132)) $((wy + 252)))"
shown=$(differ_in windowed cursor_in "$bx" "$by" "$bw" "$bh")
[ "${shown%.*}" -ge 40 ] 2>/dev/null || fail "no drawn cursor under the pointer in the window ($shown pixels)"
xdotool mousemove 1900 1060
screen_shot cursor_out || exit 1
left=$(differ_in windowed cursor_out "$bx" "$by" "$bw" "$bh")
[ "${left%.*}" -le 10 ] 2>/dev/null || fail "the drawn cursor stays where the pointer left the window ($left pixels)"
echo "drawn cursor: $shown pixels under the pointer, $left left once it is out"

# Full screen that is not granted: the window keeps its size (put in the screen's corner) and shows the whole menu.
same_menu() {
  local psnr far
  convert "$1.png" -crop "1024x768+0+0" +repage "$1_menu.png"
  psnr=$(compare -metric PSNR windowed_menu.png "$1_menu.png" null: 2>&1 | cut -d' ' -f1)
  far=$(compare -metric AE -fuzz 12% windowed_menu.png "$1_menu.png" null: 2>&1 | cut -d' ' -f1)
  echo "$1: the window's picture against the windowed menu: PSNR $psnr dB, $far pixels differ by more than 12%"
  python3 -c "import sys; sys.exit(0 if float(sys.argv[1]) >= 25 else 1)" "$psnr" 2>/dev/null &&
    python3 -c "import sys; sys.exit(0 if float(sys.argv[1]) <= 8000 else 1)" "$far" 2>/dev/null ||
    fail "$1: the full-screen window does not show the windowed menu (PSNR $psnr dB, $far pixels)"
}
xdotool key --window "$window" alt+Return
display_starts 2
screen_shot toggled_full || exit 1
read -r fx fy <<<"$(window_place)"
[ "$fx $fy" = "0 0" ] || fail "the full-screen window is at +$fx+$fy, not in the screen's corner"
same_menu toggled_full
stop_game
grep -q '"ScreenMode"=dword:00000001' "$settings" || fail "full screen is not kept as the player's choice"

# The next start, full screen as the player left it, and a click on Play where the screen shows it.
start_game
screen_shot started_full || exit 1
grep -q "Display is" err.txt || fail "the second start is not full screen"
same_menu started_full
read -r px py <<<"$(point 6 0 0)"
xdotool mousemove $((px + 60)) $((py + 25)) click 1
sleep 1.5
read -r sx sy <<<"$(point 11409 0 0)"
xdotool mousemove $((sx + 40)) $((sy + 20)) click 1
wait_for "$log" "creating game field of class" || fail "a click on Play and Skip did not start the level"
stop_game

# --- openbox: full screen granted, the picture scaled --------------------------------------------------------------

if ! command -v openbox >/dev/null 2>&1; then
  echo "no openbox: the cursor after a switch to the scaled full screen is not checked"
else
  mkdir -p "$work/wm"
  HOME="$work/wm" XDG_CONFIG_HOME="$work/wm" openbox >"$work/wm/log.txt" 2>&1 &
  wm_pid=$!
  for _ in $(seq 100); do
    xdotool get_num_desktops >/dev/null 2>&1 && break
    sleep 0.1
  done
  new_player
  xdotool mousemove 1900 1060
  start_game
  read -r wx wy <<<"$(window_place)"
  # The pointer in the window's sky left of the buttons, where the window's place taken as a place in the full-screen
  # picture falls far from the place the pointer has in it.
  xdotool mousemove $((wx + 300)) $((wy + 250))
  sleep 0.2
  xdotool mousemove_relative 2 2
  sleep 1
  xdotool key --window "$window" alt+Return
  display_starts 2
  screen_shot switched || exit 1
  read -r cx cy <<<"$(pointer)"
  xdotool mousemove 100 540 # the black bar beside the picture
  screen_shot in_bar || exit 1
  read -r bx by bw bh <<<"$(cursor_box "$cx" "$cy" 2)"
  under=$(differ_in switched in_bar "$bx" "$by" "$bw" "$bh")
  # Where a cursor left at the window's place in the picture would be drawn.
  read -r bx by bw bh <<<"$(cursor_box $((240 + 302 * 1440 / 1024)) $((252 * 1440 / 1024)) 2)"
  stale=$(differ_in switched in_bar "$bx" "$by" "$bw" "$bh")
  echo "after the switch, pointer at $cx,$cy: $under pixels of drawn cursor under it, $stale at its window place"
  [ "${under%.*}" -ge 40 ] 2>/dev/null || fail "after the switch the drawn cursor is not under the pointer"
  [ "${stale%.*}" -le 10 ] 2>/dev/null || fail "after the switch a drawn cursor shows at the pointer's window place"
  stop_game
fi

grep -E "FATAL|Detected unreleased memory" err.txt && fail "errors in the log"
[ "$failures" = 0 ] || { tail -20 err.txt; exit 1; }
echo "full screen refused check passed"
