#!/usr/bin/env bash
# A scripted player under a virtual X server fires a bonus from its HUD button on the first chain level. The
# saved player holds the first bonus (the rainbow, slot 0) fully charged, so its slot shows gold; the player
# clicks the slot's button to arm it and clicks a brick to deliver it, which spends the charge: the slot is
# dark again. Every step is photographed (kept in
# $PW_SCREENSHOT_DIR when that is set). Quitting through the in-game menu must end the program cleanly.
# Exit 77 (a skipped test) when xvfb-run, xdotool, python3 or ImageMagick is missing, or when the content has
# no gui, no chain level or no bonus table yet.
command -v import >/dev/null 2>&1 && command -v compare >/dev/null 2>&1 || { echo "no ImageMagick: skipped"; exit 77; }
command -v python3 >/dev/null 2>&1 || { echo "no python3: skipped"; exit 77; }
bin=$(cd "$(dirname "$1")" && pwd)
[ -f "$bin/content/gui.xml" ] && [ -f "$bin/content/level/level_000.xml" ] && [ -f "$bin/content/level/bonuses.xml" ] ||
  { echo "no gui, chain level or bonus table in the content: skipped"; exit 77; }
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../../../tools/sample_app/x11_check_common.sh
source "$here/../../../tools/sample_app/x11_check_common.sh" "$@"
export ALSOFT_DRIVERS=null

# shellcheck source=../shell/game_x11_common.sh
source "$here/../shell/game_x11_common.sh"
cat >"$product/save/user.xml" <<'XML'
<?xml version="1.0" encoding="utf-8"?>
<root user_qty="1" last_user="0"><user_0 name="Tester" fullscreen="0" custom_cur="0" simple_cur="0" sfx_volume="1" mus_volume="1" sound_muted="0" difficulty="1" bonus_charge_0="1" next_level="content/level/level_000.xml"/></root>
XML
# shellcheck source=../shell/game_x11_player.sh
source "$here/../shell/game_x11_player.sh"

# Screen pixels of cell (x, y) of level_000 (as in the drag check), and of the HUD's slot s: 64-pixel squares
# from (948, 80), one every 72 pixels down.
cell_x() { echo $((152 + 96 * $1 + ($2 % 2) * 48)); }
cell_y() { echo $((174 + 28 * $1)); }
slot_x() { echo 980; }
slot_y() { echo $((112 + 72 * $1)); }

point_at() {
  local left top
  left=$(xwininfo -id "$window" | awk '/Absolute upper-left X/ {print $4}')
  top=$(xwininfo -id "$window" | awk '/Absolute upper-left Y/ {print $4}')
  xdotool mousemove $((left + $1)) $((top + $2))
}
click_at() {
  refresh_window
  point_at "$1" "$2"
  sleep 0.2
  xdotool click 1
  sleep 0.3
}

# The mean brightness (0..255) of slot $2's square in picture $1.
slot_brightness() {
  convert "$1" -crop "56x56+$(($(slot_x) - 28))+$(($(slot_y "$2") - 28))" +repage -colorspace Gray \
    -format "%[fx:int(255*mean)]" info:
}

start_game
shoot main_menu
click 6 && shoot intro
click 11409
wait_for "$log" "creating game field of class: 3"
sleep 4
shoot level
# Judged with the pointer over the board: a slot button under the pointer glazes its slot.
point_at 512 700
sleep 1
shoot charged
full=$(slot_brightness charged.png 0)
# The full slot's button arms the rainbow; a click on a brick delivers it and spends the charge.
click_at "$(slot_x)" "$(slot_y 0)"
timeout 10 import -window "$window" armed.png 2>/dev/null
[ -n "${PW_SCREENSHOT_DIR:-}" ] && cp armed.png "$PW_SCREENSHOT_DIR/armed.png"
click_at "$(cell_x 1 5)" "$(cell_y 5)"
point_at 512 700
sleep 1
shoot fired
spent=$(slot_brightness fired.png 0)
echo "rainbow slot brightness: $full charged, $spent after firing"
[ "${spent:-255}" -lt $((full - 20)) ] || fail "the rainbow's slot stayed lit after firing ($full -> $spent)"

quit_through_menu
grep -E "FATAL|Detected unreleased memory" err.txt "$log" && fail "errors in the log"

[ "$failures" = 0 ] || { cat err.txt; tail -40 "$log" 2>/dev/null; exit 1; }
echo "chain bonus check passed ($shots screens)"
