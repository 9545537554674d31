#!/usr/bin/env bash
# A scripted player wins the tornado level (level_007) under a virtual X server with real clicks. The saved
# player's next level is level_007, so Play starts on it. The scene opens dimmed; every half second the player
# clicks at the far end of one of the two tracks, where swinging tornadoes slow down, in turn. Each catch
# brightens the scene: the picture taken after the first catches must be brighter than the opening one. With
# the last tornado gone the hero walks out, and the win must be saved (next level level_008) and the victory
# screen shown. Screenshots are kept in $PW_SCREENSHOT_DIR when that is set. Exit 77 (a skipped test) when
# xvfb-run, xdotool, python3 or ImageMagick is missing, or the content has no gui or no level_007.
command -v import >/dev/null 2>&1 && command -v compare >/dev/null 2>&1 || { echo "no ImageMagick: skipped"; exit 77; }
command -v python3 >/dev/null 2>&1 || { echo "no python3: skipped"; exit 77; }
bin=$(cd "$(dirname "$1")" && pwd)
[ -f "$bin/content/gui.xml" ] && grep -q 'm_class_type="6"' "$bin/content/level/level_007.xml" 2>/dev/null ||
  { echo "no gui or no tornado level_007 in the content: skipped"; exit 77; }
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../../../tools/sample_app/x11_check_common.sh
source "$here/../../../tools/sample_app/x11_check_common.sh" "$@"
export ALSOFT_DRIVERS=null

# shellcheck source=../shell/game_x11_common.sh
source "$here/../shell/game_x11_common.sh"
save_player_on_level level_007
# shellcheck source=../shell/game_x11_player.sh
source "$here/../shell/game_x11_player.sh"

# The far ends of the two tracks (the last points of their splines in the level's layout), window pixels.
ends=("840 300" "260 520")

# The mean brightness (0..255) of the scene below the HUD in picture $1.
scene_brightness() {
  convert "$1" -crop "1024x560+0+200" +repage -colorspace Gray -format "%[fx:int(255*mean)]" info:
}
won() { grep -q 'next_level="content/level/level_008.xml"' "$product/save/user.xml" 2>/dev/null; }
snap() {
  refresh_window
  timeout 10 import -window "$window" "$1.png" 2>/dev/null || { fail "no screenshot of $1"; return; }
  [ -n "${PW_SCREENSHOT_DIR:-}" ] && mkdir -p "$PW_SCREENSHOT_DIR" && cp "$1.png" "$PW_SCREENSHOT_DIR/$1.png"
}

start_game
shoot main_menu
click 6 && shoot intro
click 11409
wait_for "$log" "creating game field of class: 6"
# The scene slides in and dims.
sleep 3
point_at 512 740
snap dimmed
dim=$(scene_brightness dimmed.png)

clicks=0
brighter=""
while ! won && [ "$clicks" -lt 400 ]; do
  read -r x y <<<"${ends[$((clicks % 2))]}"
  refresh_window
  point_at "$x" "$y"
  xdotool click 1
  clicks=$((clicks + 1))
  sleep 0.5
  # Until a catch has brightened the scene, each click is followed by a picture of it.
  if [ -z "$brighter" ] && ! won; then
    point_at 512 740
    sleep 0.3
    snap brightening
    now=$(scene_brightness brightening.png)
    [ "$now" -gt $((dim + 2)) ] && brighter=$now && echo "brighter after $clicks clicks"
  fi
done
won || fail "level_007 not won after $clicks clicks"
echo "scene brightness: $dim dimmed, ${brighter:-none} once brighter; won after $clicks clicks"
[ -n "$brighter" ] && [ "$brighter" -gt "$dim" ] || fail "the scene did not brighten ($dim -> ${brighter:-none})"
# The victory screen fades in.
sleep 2
snap victory

close_window
grep -E "FATAL|Detected unreleased memory" err.txt "$log" && fail "errors in the log"

[ "$failures" = 0 ] || { cat err.txt; tail -40 "$log" 2>/dev/null; exit 1; }
echo "tornado check passed after $clicks clicks"
