#!/usr/bin/env bash
# The level editor in developer mode under a virtual X server, on a copy of the built content whose
# game.xml has cheats 1. A scripted player starts the first level, presses Backspace (the table page),
# selects level_005 on the header row, clicks its "Time of day" cell until it reads 1 and presses Save+Play:
# the file holds the new value, every other level file keeps its values, and level_005 starts in dusk light.
# The editor is opened again, the value set back to 0 and the level played once more in daylight, which must
# be brighter. Before all that, with the editor open over level_000, it types "wasd" and presses End: keys
# that retune the board and make the hero jump ahead in play must leave the level behind the editor alone,
# so the board and the hero read from screenshots before and after are the same. Screenshots are kept in
# $PW_SCREENSHOT_DIR when that is set. Last, with the level folder made read-only, Save+Play must fail with a
# box that says the folder can't be written, and play nothing.
# Exit 77 (a skipped test) when xvfb-run, xdotool, python3 or ImageMagick is missing, or when the content has
# no gui or no level_005 yet.
command -v import >/dev/null 2>&1 && command -v compare >/dev/null 2>&1 || { echo "no ImageMagick: skipped"; exit 77; }
command -v python3 >/dev/null 2>&1 || { echo "no python3: skipped"; exit 77; }
bin=$(cd "$(dirname "$1")" && pwd)
[ -f "$bin/content/gui.xml" ] && [ -f "$bin/content/level/level_005.xml" ] ||
  { echo "no gui or no level_005 in the content: skipped"; exit 77; }
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../../../tools/sample_app/x11_check_common.sh
source "$here/../../../tools/sample_app/x11_check_common.sh" "$@"
export ALSOFT_DRIVERS=null

# shellcheck source=developer_content.sh
source "$here/developer_content.sh"
levels=$data/content/level
cp -r "$levels" "$work/levels_before"

# shellcheck source=../shell/game_x11_common.sh
source "$here/../shell/game_x11_common.sh"
save_player_on_level level_000
# shellcheck source=../shell/game_x11_player.sh
source "$here/../shell/game_x11_player.sh"
# shellcheck source=../chain/chain_x11_opening.sh
source "$here/../chain/chain_x11_opening.sh"

click_at() {
  refresh_window
  point_at "$1" "$2"
  sleep 0.2
  xdotool click 1
  sleep 0.4
}

# An attribute of a level file ("root" or an element path below it).
attribute() {
  python3 - "$1" "$2" "$3" <<'PY'
import sys, xml.etree.ElementTree as ET
node = ET.parse(sys.argv[1]).getroot()
for part in sys.argv[2].split("/")[1:]:
    node = node.find(part)
print(node.get(sys.argv[3], "") if node is not None else "")
PY
}

# The table's geometry as the editor logs it when it opens.
geometry() {
  grep -o "Level editor: opened, [0-9]* levels x [0-9]* rows, caption width [0-9]*, row height [0-9]*, column width [0-9]*" "$log" | tail -1
}
# The row of "Time of day": 7 fixed rows, a weight row per named brick from 2 on, the 7 bonus rows.
tod_row=$(python3 - "$levels/common.xml" <<'PY'
import sys, xml.etree.ElementTree as ET
bricks = ET.parse(sys.argv[1]).getroot().find("chain_match/bricks")
names = []
for i in range(2, int(bricks.get("qty", "0"))):
    b = bricks.find("brick_%d" % i)
    name = b.get("weight_pname", "").strip() if b is not None else ""
    if name and name not in names:
        names.append(name)
print(7 + len(names) + 7)
PY
)

# Opens the editor, selects level $1 and clicks its Time of day cell until the cell holds $2 (the value is
# read from the file: the table shows what was last saved).
set_time_of_day() {
  local level=$1 wanted=$2 g caption row_h col_w x y now
  xdotool key --window "$window" BackSpace
  sleep 1
  g=$(geometry)
  [ -n "$g" ] || { fail "the editor did not open"; return 1; }
  caption=$(echo "$g" | sed 's/.*caption width \([0-9]*\).*/\1/')
  row_h=$(echo "$g" | sed 's/.*row height \([0-9]*\).*/\1/')
  col_w=$(echo "$g" | sed 's/.*column width \([0-9]*\).*/\1/')
  x=$((10 + caption + level * col_w + col_w / 2))
  click_at "$x" $((55 - row_h / 2))
  shoot "table_level_$level"
  y=$((55 + tod_row * row_h + row_h / 2))
  now=$(attribute "$levels/level_00$level.xml" root current_time_of_day)
  if [ "$now" != "$wanted" ]; then
    click_at "$x" "$y"
  fi
  point_at "$x" $((y + 2))
  # One cell's digit changes: photographed without the comparison with the step before.
  sleep 1
  timeout 10 import -window "$window" "table_time_of_day_$wanted.png" 2>/dev/null
  [ -n "${PW_SCREENSHOT_DIR:-}" ] && cp "table_time_of_day_$wanted.png" "$PW_SCREENSHOT_DIR/"
}

# The mean brightness (0..255) of the board's middle in picture $1.
brightness() {
  convert "$1" -crop "700x400+162+200" +repage -colorspace Gray -format "%[fx:int(255*mean)]" info:
}

# The board's bricks and the hero's cell as the chain levels' scripted player reads them from a screenshot.
board_and_hero() {
  timeout 10 import -window "$window" "$1.png" 2>/dev/null || return 1
  convert "$1.png" -depth 8 "$1.ppm"
  PYTHONDONTWRITEBYTECODE=1 python3 "$here/../chain/chain_x11_bot.py" "$data/content" level_000 "$1.ppm" |
    grep -E "^(character|board) "
}

# The same, once two reads a moment apart agree: a passing sparkle or a brick still settling reads as no brick,
# and only the board at rest says whether the keys moved anything.
board_at_rest() {
  local previous current i
  previous=$(board_and_hero "$1_0")
  for i in 1 2 3 4 5; do
    sleep 0.5
    current=$(board_and_hero "$1_$i")
    [ "$current" = "$previous" ] && break
    previous=$current
  done
  echo "$current"
}

start_game
shoot main_menu
click 6 && shoot intro
click 11409
wait_for "$log" "creating game field of class: 3"
close_opening_windows 3
shoot level_000

# Keys typed for the editor stay with it: "wasd" would retune the board and End make the hero jump ahead.
point_at 512 700
sleep 1
before=$(board_at_rest board_before)
xdotool key --window "$window" BackSpace
wait_for "$log" "Level editor: opened, "
xdotool type --window "$window" --delay 150 wasd
xdotool key --window "$window" End
sleep 0.3
# Home scrolls the table back, where the steps below expect it.
xdotool key --window "$window" Home
sleep 0.3
xdotool key --window "$window" BackSpace
sleep 2
after=$(board_at_rest board_after)
echo "before the editor: $before"
echo "after the editor:  $after"
[ -n "$before" ] && [ "$before" = "$after" ] || fail "the keys typed in the editor moved the board or the hero"

set_time_of_day 5 1
click -12347
wait_for "$log" "creating game field of class: 5"
# Old Moss's dialog opens once the hero stands on its landing; it is closed before the light is judged.
see_opening_dialog 5 level_005 dusk_dialog
sleep 3
shoot dusk
[ "$(attribute "$levels/level_005.xml" root current_time_of_day)" = 1 ] || fail "level_005 was not saved with time of day 1"
# Every other level keeps every value it had.
python3 - "$work/levels_before" "$levels" <<'PY' || fail "the save changed another level"
import sys, os, xml.etree.ElementTree as ET
def values(path):
    out = {}
    def walk(node, where):
        # The editor writes an emptied value as one blank; the game reads a blank name as none.
        for k, v in node.attrib.items():
            out[where + "/" + k] = v if v.strip() else ""
        for child in node:
            walk(child, where + "/" + child.tag)
    walk(ET.parse(path).getroot(), "root")
    return out
before, after = sys.argv[1], sys.argv[2]
bad = 0
for name in sorted(os.listdir(before)):
    if not name.startswith("level_") or not name.endswith(".xml"):
        continue
    a, b = values(os.path.join(before, name)), values(os.path.join(after, name))
    if name == "level_005.xml":
        a["root/current_time_of_day"] = "1"
    if a != b:
        print("changed:", name, sorted(set(a.items()) ^ set(b.items()))[:6])
        bad = 1
sys.exit(bad)
PY

set_time_of_day 5 0
fields=$(grep -c "creating game field of class: 5" "$log")
click -12347
for _ in $(seq 200); do
  [ "$(grep -c "creating game field of class: 5" "$log")" -gt "$fields" ] && break
  sleep 0.1
done
see_opening_dialog 5 level_005 day_dialog
sleep 3
shoot day
[ "$(attribute "$levels/level_005.xml" root current_time_of_day)" = 0 ] || fail "level_005 was not saved back to 0"
dusk=$(brightness dusk.png)
day=$(brightness day.png)
echo "level_005 brightness: $dusk at dusk, $day by day"
# Without the log jam's own mode the level plays on the base field, a plain blue screen with no light.
if [ "$(convert dusk.png -format '%[fx:int(255*p{512,600}.b)],%[fx:int(255*p{512,600}.r)]' info:)" = "255,0" ]; then
  echo "level_005 plays on the base field (no log jam mode in this build): its light is not judged"
else
  [ "${dusk:-255}" -lt "${day:-0}" ] || fail "the dusk light is not darker than the day ($dusk vs $day)"
fi

# A save into a read-only folder: the level folder and its level files lose their write bits and, for a user
# who writes through those (root), get the immutable flag where the file system has one. Save+Play must keep
# every file, play nothing and say in its box that the folder can't be written, not that a file can't be
# read; the editor stays open with the edit, and Close leaves it.
locked=()
unlock_levels() {
  local path
  for path in "${locked[@]}"; do chattr -i "$path" 2>/dev/null; done
  chmod -R u+w "$levels"
}
trap 'unlock_levels; rm -rf "$work"' EXIT
lock_levels() {
  local path
  chmod a-w "$levels" "$levels"/level_*.xml
  if touch "$levels/.probe" 2>/dev/null; then
    rm -f "$levels/.probe"
    for path in "$levels"/level_*.xml "$levels"; do
      chattr +i "$path" 2>/dev/null && locked+=("$path")
    done
  fi
  ! touch "$levels/.probe" 2>/dev/null
}
if lock_levels; then
  set_time_of_day 5 1
  fields=$(grep -c "creating game field of class" "$log")
  errors_before=$(stat -c %s err.txt)
  click -12347
  sleep 3
  tail -c +$((errors_before + 1)) err.txt >read_only_box.txt
  echo "the box of the save into the read-only folder:"
  head -4 read_only_box.txt
  grep -q "^\[message box\]" read_only_box.txt || fail "the save into a read-only folder showed no box"
  grep -q "Файлы уровней не записаны" read_only_box.txt || fail "the box does not say that nothing was written"
  grep -q "content/level/level_005.xml: папка content/level закрыта для записи" read_only_box.txt ||
    fail "the box does not say that the level folder can't be written"
  grep -q "не читается" read_only_box.txt && fail "the box says that a file can't be read"
  [ "$(grep -c "creating game field of class" "$log")" = "$fields" ] || fail "a failed save still played"
  [ "$(attribute "$levels/level_005.xml" root current_time_of_day)" = 0 ] || fail "the read-only level_005 changed"
  shoot read_only_save
  click -32009
  sleep 1
  unlock_levels
else
  unlock_levels
  echo "this user writes into read-only folders (no immutable flag here): the read-only save is not tried"
fi

quit_through_menu
# The read-only save's box carries the error caption; it was judged above.
sed '/^\[message box\].*Файлы уровней не записаны/,/(answered /d' err.txt >err_without_box.txt
grep -E "FATAL|Detected unreleased memory" err_without_box.txt "$log" && fail "errors in the log"

[ "$failures" = 0 ] || { cat err.txt; tail -40 "$log" 2>/dev/null; exit 1; }
echo "editor check passed ($shots screens)"
