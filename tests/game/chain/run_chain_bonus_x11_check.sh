#!/usr/bin/env bash
# A scripted player under a virtual X server charges and fires bonuses from their HUD buttons on the first
# chain level. The saved player holds the first bonus (the rainbow, slot 0) at nine tenths of its charge and
# the whirlpool (Greed, slot 5) full. The player drags chains off the hero's path (chain_x11_bot.py reads the
# board; the hero stays, so the level goes on) whose points fill the rainbow's slot; clicks the slot's button
# to arm it and a brick to deliver it, which only a full bonus allows and which spends the charge: the slot
# is dark again. Then the whirlpool's button and a brick: the Greed vortex drifts off with every brick of that
# kind (photographed in flight) and its slot goes dark. Every step is photographed (kept in $PW_SCREENSHOT_DIR
# when that is set). Quitting through the in-game menu must end the program cleanly.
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
<root user_qty="1" last_user="0"><user_0 name="Tester" fullscreen="0" custom_cur="0" simple_cur="0" sfx_volume="1" mus_volume="1" sound_muted="0" difficulty="1" bonus_charge_0="0.9" bonus_charge_5="1" next_level="content/level/level_000.xml"/></root>
XML
# shellcheck source=../shell/game_x11_player.sh
source "$here/../shell/game_x11_player.sh"
# shellcheck source=chain_x11_opening.sh
source "$here/chain_x11_opening.sh"

# Screen pixels of the HUD's slot s (cell_x and cell_y give a cell's): 64-pixel squares from (948, 80), one
# every 72 pixels down.
slot_x() { echo 980; }
slot_y() { echo $((112 + 72 * $1)); }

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
close_opening_windows 3
shoot level
# Judged with the pointer over the board: a slot button under the pointer glazes its slot.
point_at 512 700
sleep 1
shoot start
start=$(slot_brightness start.png 0)
# Two chains of three score more than the tenth the rainbow lacks (a full rainbow takes 250 points).
for move in 1 2; do
  timeout 10 import -window "$window" board.png 2>/dev/null || break
  convert board.png -depth 8 board.ppm
  read -r action coordinates <<<"$(python3 "$here/chain_x11_bot.py" "$bin/content" level_000 board.ppm --off-path)"
  echo "move $move: $action $coordinates"
  # shellcheck disable=SC2086
  [ "$action" = drag ] && drag $coordinates
  point_at 512 700
  # The bricks' charge flies to the slot.
  sleep 2.5
done
shoot charged
full=$(slot_brightness charged.png 0)
echo "rainbow slot brightness: $start at nine tenths, $full after two chains"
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

# The whirlpool: its button arms it, a brick gives the kind the vortex takes.
greed=$(slot_brightness fired.png 5)
click_at "$(slot_x)" "$(slot_y 5)"
click_at "$(cell_x 2 8)" "$(cell_y 8)"
sleep 0.4
shoot greed_vortex
point_at 512 700
sleep 4
shoot greed_done
after=$(slot_brightness greed_done.png 5)
echo "whirlpool slot brightness: $greed charged, $after after the vortex"
[ "${after:-255}" -lt $((greed - 20)) ] || fail "the whirlpool's slot stayed lit after firing ($greed -> $after)"

quit_through_menu
grep -E "FATAL|Detected unreleased memory" err.txt "$log" && fail "errors in the log"

[ "$failures" = 0 ] || { cat err.txt; tail -40 "$log" 2>/dev/null; exit 1; }
echo "chain bonus check passed ($shots screens)"
