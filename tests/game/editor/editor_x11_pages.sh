# Sourced by the editor's map page checks under a virtual X server, after game_x11_player.sh: the editor
# opened from the game with Backspace, a level chosen on the table's header row and its map page opened.

# Waits until the log holds more than $3 lines matching the pattern $2 (at most about 20 s): a level started
# again logs the lines of its first start once more.
wait_for_more() {
  local file=$1 pattern=$2 count=$3
  for _ in $(seq 200); do
    [ "$(grep -cE "$pattern" "$file" 2>/dev/null)" -gt "$count" ] && return 0
    sleep 0.1
  done
  fail "no more than $count lines matching '$pattern' in $file"
  return 1
}

# Opens the editor, selects level $1 (its column on the header row; columns past the table's right edge are
# reached with End, which scrolls to the last) and opens its map page (button -100).
open_map_page() {
  local level=$1 g levels caption row_h col_w x
  xdotool key --window "$window" BackSpace
  wait_for "$log" "Level editor: opened, " || return 1
  g=$(grep -o "opened, [0-9]* levels x [0-9]* rows, caption width [0-9]*, row height [0-9]*, column width [0-9]*" \
    "$log" | tail -1)
  levels=$(echo "$g" | sed 's/opened, \([0-9]*\) levels.*/\1/')
  caption=$(echo "$g" | sed 's/.*caption width \([0-9]*\).*/\1/')
  row_h=$(echo "$g" | sed 's/.*row height \([0-9]*\).*/\1/')
  col_w=$(echo "$g" | sed 's/.*column width \([0-9]*\)/\1/')
  x=$((10 + caption + level * col_w + col_w / 2))
  if [ "$x" -gt $((10 + 1004 - col_w / 2)) ]; then
    xdotool key --window "$window" End
    sleep 0.3
    x=$((x + (1004 - caption) - levels * col_w))
  fi
  refresh_window
  point_at "$x" $((55 - row_h / 2))
  sleep 0.3
  xdotool click 1
  sleep 0.3
  click -100
}

# Screen pixels "x y", one line each, of the centres of the map cells whose board places "x y" come on stdin, in
# level file $1, as the map pages and the fields lay their boards out: kern_w and kern_h from the level's
# composition section, else from common.xml. (One python for all: it takes seconds to start on a busy machine.)
map_cell_centres() {
  python3 -c '
import os, sys, xml.etree.ElementTree as ET
level = ET.parse(sys.argv[1]).getroot()
common = ET.parse(os.path.join(os.path.dirname(sys.argv[1]), "common.xml")).getroot()
kern = level.find("composition")
if kern is None or kern.get("kern_w") is None:
    kern = common.find("chain_match")
step_x, step_y = int(1.5 * float(kern.get("kern_w"))), int(0.5 * float(kern.get("kern_h")))
board = level.find("chain_match")
cx, cy = int(float(board.get("center_sx"))), int(float(board.get("center_sy")))
for line in sys.stdin:
    x, y = map(int, line.split())
    shift = step_x // 4 if y % 2 else -(step_x // 4)
    print(x * step_x + 512 + step_x // 2 + cx + shift, y * step_y + 384 + step_y // 2 + cy)
' "$1"
}
