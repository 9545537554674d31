#!/usr/bin/env bash
# A player who chose full screen on a 1920 x 1080 desktop with a window manager (openbox), once drawing in
# software and once in 3-D (settings "Is3D" 1): the 1024 x 768 picture must fill the screen's height,
# centred between black bars, and the 3-D main menu must match the software path's within a small tolerance
# (the menu's own animation aside). Then, in 3-D, Play is clicked where the screen shows it and the saved
# player's level must start, its picture whole with the bars still black. The screenshots are kept in
# $PW_SCREENSHOT_DIR when that is set.
# Exit 77 (a skipped test) when Xvfb, xdotool, openbox, python3 or ImageMagick is missing, or when the content
# has no gui description yet.
command -v import >/dev/null 2>&1 && command -v compare >/dev/null 2>&1 || { echo "no ImageMagick: skipped"; exit 77; }
command -v python3 >/dev/null 2>&1 || { echo "no python3: skipped"; exit 77; }
command -v openbox >/dev/null 2>&1 || { echo "no openbox: skipped"; exit 77; }
bin=$(cd "$(dirname "$1")" && pwd)
[ -f "$bin/content/gui.xml" ] && [ -f "$bin/content/game.xml" ] || { echo "no gui in the content: skipped"; exit 77; }
here=$(cd "$(dirname "$0")" && pwd)
x11_server_args="-screen 0 1920x1080x24"
# shellcheck source=../../../tools/sample_app/x11_check_common.sh
source "$here/../../../tools/sample_app/x11_check_common.sh" "$@"
export ALSOFT_DRIVERS=null

# shellcheck source=game_x11_common.sh
source "$here/game_x11_common.sh"

mkdir -p "$work/wm"
# A configuration of its own, so nothing of a user's desktop comes in.
HOME="$work/wm" XDG_CONFIG_HOME="$work/wm" openbox >"$work/wm/log.txt" 2>&1 &
wm_pid=$!
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; kill "$wm_pid" 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 100); do
  xdotool get_num_desktops >/dev/null 2>&1 && break
  sleep 0.1
done
xdotool get_num_desktops >/dev/null 2>&1 || { cat "$work/wm/log.txt"; fail "openbox did not start"; exit 1; }

# The game's picture as full screen shows it: scaled to the screen's height, centred.
read -r game_w game_h < <(python3 - "$bin/content/game_app.xml" <<'PY'
import sys, xml.etree.ElementTree as ET
w, h = 1024, 768
for node in ET.parse(sys.argv[1]).getroot().iter():
    w, h = int(node.get("mWidth", w)), int(node.get("mHeight", h))
print(w, h)
PY
)
shown_w=$((game_w * 1080 / game_h))
left=$(((1920 - shown_w) / 2))
right=$((left + shown_w))

keep() {
  [ -n "${PW_SCREENSHOT_DIR:-}" ] && mkdir -p "$PW_SCREENSHOT_DIR" && cp "$1.png" "$PW_SCREENSHOT_DIR/$1.png"
  return 0
}

# The screen as a player sees it, into $1.png.
screen_shot() {
  timeout 30 import -window root "$1.png" 2>/dev/null
}

# Percentage of the pixels of $1.png within columns [$2, $3) that are lit (above 4 % grey).
lit_percent() {
  convert "$1.png" -crop "$(($3 - $2))x1080+$2+0" +repage -colorspace gray -threshold 4% \
    -format '%[fx:round(100*mean)]' info:
}

# Pixels of $1.png in the bars beside the picture that are not black.
lit_in_bars() {
  local a b
  a=$(convert "$1.png" -crop "${left}x1080+0+0" +repage -threshold 1% -format '%[fx:round(mean*w*h)]' info:)
  b=$(convert "$1.png" -crop "$((1920 - right))x1080+$right+0" +repage -threshold 1% \
    -format '%[fx:round(mean*w*h)]' info:)
  echo $((a + b))
}

# Clicks the middle of widget $1 of gui.xml where the screen shows it.
click_scaled() {
  local x y
  read -r x y < <(python3 - "$bin/content/gui.xml" "$1" "$left" "$shown_w" "$game_w" <<'PY'
import sys, xml.etree.ElementTree as ET
left, shown, game = int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
for group in ET.parse(sys.argv[1]).getroot():
    for widget in group:
        if widget.get("id") == sys.argv[2]:
            x, y = int(widget.get("x", "0")), int(widget.get("y", "0"))
            w, h = int(widget.get("w", "0")) or 20, int(widget.get("h", "0")) or 20
            print(round(left + (x + w // 2) * shown / game), round((y + h // 2) * shown / game))
            sys.exit(0)
sys.exit(1)
PY
) || { fail "no widget $1 in gui.xml"; return 1; }
  xdotool mousemove "$x" "$y" click 1
}

# Starts the game full screen with the saved player, drawing in 3-D when $1 is 1, and waits until its main
# menu lights the picture; the screen is then photographed as $2.
start_full_screen() {
  local settings="$XDG_CONFIG_HOME/Kelmo Interactive/Pebbly Wayfare" lit=0
  mkdir -p "$settings"
  printf '[""]\n"ScreenMode"=dword:00000001\n"Is3D"=dword:0000000%s\n' "$1" >"$settings/settings.reg"
  # A player who goes on at the first level; the system's pointer, which screenshots leave out.
  cat >"$product/save/user.xml" <<'XML'
<?xml version="1.0" encoding="utf-8"?>
<root user_qty="1" last_user="0"><user_0 name="Tester" fullscreen="1" custom_cur="0" simple_cur="0" sfx_volume="1" mus_volume="1" sound_muted="0" difficulty="1" next_level="content/level/level_000.xml"/></root>
XML
  rm -rf "$product/log"
  "$program" >"out_$2.txt" 2>"err_$2.txt" &
  pid=$!
  find_window "^Pebbly Wayfare$" >/dev/null || { fail "$2: no window"; return 1; }
  wait_for "$log" "creating game class" || return 1
  for _ in $(seq 40); do
    sleep 0.5
    screen_shot "$2" || continue
    lit=$(lit_percent "$2" "$left" "$right")
    [ "${lit:-0}" -ge 20 ] && break
  done
  # The menu's fade in ends; the pointer rests in the bar, away from the buttons.
  xdotool mousemove 5 5
  sleep 3
  screen_shot "$2" || { fail "$2: no screenshot"; return 1; }
  keep "$2"
}

stop_game() {
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  pid=
}

start_full_screen 0 menu_software || exit 1
stop_game
start_full_screen 1 menu_3d || exit 1
# The 3-D display asked for the desktop's size (the software one keeps the game's).
grep -q "Display is  *1920 x 1080" err_menu_3d.txt || fail "the 3-D display did not start full screen at 1920 x 1080"

for shot in menu_software menu_3d; do
  size=$(identify -format '%wx%h' "$shot.png")
  [ "$size" = 1920x1080 ] || fail "$shot: the screen is $size"
  lit=$(lit_percent "$shot" "$left" "$right")
  [ "${lit:-0}" -ge 60 ] || fail "$shot: only ${lit}% of the picture's place is lit"
  bars=$(lit_in_bars "$shot")
  [ "$bars" -le 0 ] || fail "$shot: $bars pixels lit in the black bars"
done
# Scaled alike: the two pictures differ only by the filters' rounding and the menu's animation.
psnr=$(compare -metric PSNR menu_software.png menu_3d.png null: 2>&1 | cut -d' ' -f1)
far=$(compare -metric AE -fuzz 12% menu_software.png menu_3d.png null: 2>&1 | cut -d' ' -f1)
echo "3-D menu against the software one: PSNR $psnr dB, $far pixels differ by more than 12%"
# ImageMagick may print counts as 1.4e+06, and an identical pair as "inf" dB.
python3 -c "import sys; sys.exit(0 if float(sys.argv[1]) >= 35 else 1)" "$psnr" 2>/dev/null ||
  fail "the 3-D menu differs from the software one: PSNR $psnr dB"
python3 -c "import sys; sys.exit(0 if float(sys.argv[1]) <= 5000 else 1)" "$far" 2>/dev/null ||
  fail "the 3-D menu differs from the software one in $far pixels"

# Play, where the screen shows it, then the intro skipped: the saved player's level starts.
click_scaled 6
sleep 1.5
click_scaled 11409
wait_for "$log" "creating game field of class" || fail "Play did not start the level"
sleep 6 # the board slides in and settles
screen_shot level_3d && keep level_3d
lit=$(lit_percent level_3d "$left" "$right")
[ "${lit:-0}" -ge 60 ] || fail "level_3d: only ${lit}% of the picture's place is lit"
bars=$(lit_in_bars level_3d)
[ "$bars" -le 0 ] || fail "level_3d: $bars pixels lit in the black bars"
stop_game

grep -E "FATAL|Detected unreleased memory" err_menu_*.txt && fail "errors in the log"
[ "$failures" = 0 ] || { tail -20 err_menu_3d.txt; exit 1; }
echo "3-D full-screen check passed"
