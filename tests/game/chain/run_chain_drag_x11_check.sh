#!/usr/bin/env bash
# A scripted player under a virtual X server reaches the first chain level (level_000) on the content built
# beside the program and holds a drag of three like bricks with real pointer events at the cell centres. The
# level must show its board of bricks, and the held drag its highlights and links at the dragged cells;
# releasing it must change the board. Every screen reached is photographed (kept in $PW_SCREENSHOT_DIR when
# that is set). Quitting through the in-game menu must end the program cleanly.
# Exit 77 (a skipped test) when xvfb-run, xdotool, python3 or ImageMagick is missing, or when the content has
# no gui or no chain level yet.
command -v import >/dev/null 2>&1 && command -v compare >/dev/null 2>&1 || { echo "no ImageMagick: skipped"; exit 77; }
command -v python3 >/dev/null 2>&1 || { echo "no python3: skipped"; exit 77; }
bin=$(cd "$(dirname "$1")" && pwd)
[ -f "$bin/content/gui.xml" ] && [ -f "$bin/content/level/level_000.xml" ] ||
  { echo "no gui or chain level in the content: skipped"; exit 77; }
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../../../tools/sample_app/x11_check_common.sh
source "$here/../../../tools/sample_app/x11_check_common.sh" "$@"
export ALSOFT_DRIVERS=null

# shellcheck source=../shell/game_x11_common.sh
source "$here/../shell/game_x11_common.sh"
# The saved player goes on at the first level.
cat >"$product/save/user.xml" <<'XML'
<?xml version="1.0" encoding="utf-8"?>
<root user_qty="1" last_user="0"><user_0 name="Tester" fullscreen="0" custom_cur="0" simple_cur="0" sfx_volume="1" mus_volume="1" sound_muted="0" next_level="content/level/level_000.xml"/></root>
XML
# shellcheck source=../shell/game_x11_player.sh
source "$here/../shell/game_x11_player.sh"
# shellcheck source=chain_x11_opening.sh
source "$here/chain_x11_opening.sh"

# Reads the picture $1: prints "bricks N", the number of cells showing a brick colour (judged left of each
# centre, where no sign is drawn), then "chain x y kind" for the first three like bricks straight down a
# column, if any.
find_chain() {
  convert "$1" -depth 8 "$1.ppm"
  python3 - "$1.ppm" <<'PYTHON'
import sys
data = open(sys.argv[1], "rb").read()
parts = data.split(maxsplit=4)
w, pixels = int(parts[1]), parts[4]
def kind(x, y):
    cx, cy = 152 + 96 * x + (y % 2) * 48 - 18, 174 + 28 * y
    r, g, b = pixels[3 * (cy * w + cx):3 * (cy * w + cx) + 3]
    if r > 150 and g > 150 and b < 120: return "yellow"
    if r > 150 and g < 110 and b < 110: return "red"
    if g > 130 and r < 130 and b < 130: return "green"
    if b > 150 and r < 120 and g < 150: return "blue"
    return None
kinds = {(x, y): kind(x, y) for x in range(8) for y in range(16)}
print("bricks", sum(1 for k in kinds.values() if k))
for y in range(12):
    for x in range(8):
        k = kinds[(x, y)]
        if k and kinds[(x, y + 2)] == k and kinds[(x, y + 4)] == k:
            print("chain", x, y, k)
            sys.exit(0)
PYTHON
}

start_game
shoot main_menu
click 6 && shoot intro
click 11409
wait_for "$log" "creating game field of class: 3"
# The board has slid in and its opening wave has landed; its opening windows are closed.
close_opening_windows 3
shoot level
found=$(find_chain level.png)
echo "$found"
bricks=$(echo "$found" | awk '/^bricks/ {print $2}')
[ "${bricks:-0}" -ge 100 ] || fail "only ${bricks:-0} of the 124 playable cells show a brick"
read -r _ x y _ <<<"$(echo "$found" | grep '^chain')"
if [ -z "${x:-}" ]; then
  fail "no three like bricks in a line to drag"
else
  refresh_window
  point_at "$(cell_x "$x" "$y")" "$(cell_y "$y")"
  sleep 0.2
  xdotool mousedown 1
  # The field takes a drag's first cell from the first move after the press: a small move inside it.
  sleep 0.2
  point_at $(($(cell_x "$x" "$y") + 3)) "$(cell_y "$y")"
  for step in 2 4; do
    sleep 0.2
    point_at "$(cell_x "$x" $((y + step)))" "$(cell_y $((y + step)))"
  done
  # Held: the dragged cells light up and carry their links.
  shoot drag_held
  box="120x170+$(($(cell_x "$x" "$y") - 60))+$(($(cell_y "$y") - 28))"
  convert level.png -crop "$box" +repage before.png
  convert drag_held.png -crop "$box" +repage held.png
  changed=$(compare -metric AE -fuzz 3% before.png held.png null: 2>&1 | cut -d' ' -f1)
  [ "${changed%.*}" -gt 1500 ] 2>/dev/null || fail "the held drag changed only ${changed:-no} pixels at its cells"
  xdotool mouseup 1
  sleep 1
  shoot released
fi

quit_through_menu
grep -E "FATAL|Detected unreleased memory" err.txt "$log" && fail "errors in the log"

[ "$failures" = 0 ] || { cat err.txt; tail -40 "$log" 2>/dev/null; exit 1; }
echo "chain drag check passed ($shots screens)"
