#!/usr/bin/env bash
# A scripted player finds every object of the hidden-object level (level_009) under a virtual X server: the
# saved player goes on at that level; once the scene has slid in, the player clicks each object's centre as the
# level file gives it, with real pointer events. The HUD's slots must fill (each slot brighter once its kind is
# complete), the hero walks to the exit and the victory window (gui group 7) shows; the saved player then goes
# on at the next level. Every step is photographed (kept in $PW_SCREENSHOT_DIR when that is set).
# Exit 77 (a skipped test) when xvfb-run, xdotool, python3 or ImageMagick is missing, or when the content has
# no gui or no level_009 yet.
command -v import >/dev/null 2>&1 && command -v compare >/dev/null 2>&1 || { echo "no ImageMagick: skipped"; exit 77; }
command -v python3 >/dev/null 2>&1 || { echo "no python3: skipped"; exit 77; }
bin=$(cd "$(dirname "$1")" && pwd)
level=level_009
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

# "x y" of every object of the level, in the file's order.
objects() {
  python3 - "$bin/content/level/$level.xml" <<'PY'
import sys, xml.etree.ElementTree as ET
objects = ET.parse(sys.argv[1]).getroot().find("hidden_object/objects")
for i in range(int(objects.get("qty", "0"))):
    o = objects.find("hobj_%d" % i)
    print(int(float(o.get("x"))), int(float(o.get("y"))))
PY
}
# The HUD's slot s: 64-pixel squares from (948, 80), one every 72 pixels down (content/level/common.xml).
slot_x() { echo 980; }
slot_y() { echo $((112 + 72 * $1)); }
# The mean brightness (0..255) of slot $2's square in picture $1.
slot_brightness() {
  convert "$1" -crop "48x48+$(($(slot_x) - 24))+$(($(slot_y "$2") - 24))" +repage -colorspace Gray \
    -format "%[fx:int(255*mean)]" info:
}
click_at() {
  refresh_window
  point_at "$1" "$2"
  sleep 0.15
  xdotool click 1
  sleep 0.25
}
next_level_saved() {
  python3 - "$save" <<'PY'
import sys, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
print(root.find("user_%s" % root.get("last_user", "0")).get("next_level", ""))
PY
}

start_game
shoot main_menu
click 6 && shoot intro
click 11409
wait_for "$log" "creating game field of class: 9"
# The scene slides in and the HUD drops into place.
sleep 4
point_at 512 380
shoot scene
before=()
for s in 0 1 2; do before+=("$(slot_brightness scene.png "$s")"); done

found=0
while read -r x y; do
  click_at "$x" "$y"
  found=$((found + 1))
  [ "$found" = 6 ] && { point_at 512 380; shoot half_found; }
done < <(objects)
[ "$found" -ge 1 ] || fail "no objects in $level.xml"
# The last sparks land within a second; the hero is still on its way to the exit.
point_at 512 380
shoot all_found
for s in 0 1 2; do
  after=$(slot_brightness all_found.png "$s")
  echo "slot $s brightness: ${before[$s]} at the start, $after once its objects are found"
  [ "$after" -gt $((before[s] + 10)) ] || fail "slot $s did not fill (${before[$s]} -> $after)"
done

# The last sprites land, the hero walks to the exit and the victory window fades in.
for _ in $(seq 300); do
  [ "$(next_level_saved 2>/dev/null)" = "content/level/level_010.xml" ] && break
  sleep 0.1
done
next=$(next_level_saved)
[ "$next" = "content/level/level_010.xml" ] || fail "the saved player goes on at '$next', not level_010"
sleep 2
shoot victory

close_window
grep -E "FATAL|Detected unreleased memory" err.txt "$log" && fail "errors in the log"

[ "$failures" = 0 ] || { cat err.txt; tail -40 "$log" 2>/dev/null; exit 1; }
echo "hidden object check passed: $found objects found ($shots screens)"
