#!/usr/bin/env bash
# Starts pebbly-wayfare with the content built beside it, under a virtual X server with a saved windowed
# player who has cleared levels 0 to 5, and waits for the game screen: its gui must show the main menu (a
# picture of more than one colour) with nothing reported missing. Then the player goes through the menus:
# the settings from the main menu (More... on), the level map, where Play is off until a stone is picked and
# starts nothing; a click on the stone drawn for level_005 (found in the screenshot: the marker's light grey
# pebble, told from the map picture under it) picks that level and turns Play on, and Play starts it (the
# jam's field class, not the player's next level); there its opening dialog is closed by its button (a key
# would only close it), and the settings opened from the in-game menu show More... off. Closing the window must end the program cleanly with the players saved. The screenshots are
# kept in $PW_SCREENSHOT_DIR when that is set.
# Exit 77 (a skipped test) when xvfb-run, xdotool, python3 or ImageMagick is missing, or when the content has
# no gui description yet.
command -v import >/dev/null 2>&1 && command -v convert >/dev/null 2>&1 || { echo "no ImageMagick: skipped"; exit 77; }
command -v python3 >/dev/null 2>&1 || { echo "no python3: skipped"; exit 77; }
bin=$(cd "$(dirname "$1")" && pwd)
[ -f "$bin/content/gui.xml" ] && [ -f "$bin/content/game.xml" ] || { echo "no gui in the content: skipped"; exit 77; }
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../../../tools/sample_app/x11_check_common.sh
source "$here/../../../tools/sample_app/x11_check_common.sh" "$@"
export ALSOFT_DRIVERS=null

# shellcheck source=game_x11_common.sh
source "$here/game_x11_common.sh"
# shellcheck source=game_x11_player.sh
source "$here/game_x11_player.sh"

# The level picked on the map: a cleared one whose field class differs from the player's next level's, so
# that the class the log names tells which of the two Play started.
picked=5
cleared=""
for level in $(seq 0 $picked); do cleared="$cleared completed_level_$level=\"1\""; done
cat >"$product/save/user.xml" <<XML
<?xml version="1.0" encoding="utf-8"?>
<root user_qty="1" last_user="0"><user_0 name="Tester" fullscreen="0" custom_cur="0" simple_cur="0" sfx_volume="1" mus_volume="1" sound_muted="0" difficulty="1" next_level="content/level/level_006.xml"$cleared/></root>
XML
class_of() { sed -n 's/.*m_class_type="\([0-9]*\)".*/\1/p' "$bin/content/level/level_00$1.xml" | head -1; }
picked_class=$(class_of $picked)
[ -n "$picked_class" ] && [ "$picked_class" != "$(class_of 6)" ] || { echo "level_00$picked is no jam level: skipped"; exit 77; }

keep() {
  [ -n "${PW_SCREENSHOT_DIR:-}" ] && mkdir -p "$PW_SCREENSHOT_DIR" && cp shot.png "$PW_SCREENSHOT_DIR/$1.png"
  return 0
}

# Whether button $1 shows its normal warm face (on) or its pale disabled one (off) in screenshot $2: the mean
# saturation of a patch of its face at mid-height, left of the label and clear of the rounded end.
face_of() {
  local at x y saturation
  at=$(point "$1" 0 0) || { echo "none"; return; }
  read -r x y <<<"$at"
  saturation=$(convert "$2" -crop "20x12+$((x + 14))+$((y + 18))" +repage -colorspace HSB -channel G -separate \
    -format '%[fx:round(100*mean)]' info: 2>/dev/null)
  if [ "${saturation:-0}" -ge 45 ]; then echo on; elif [ "${saturation:-100}" -le 25 ]; then echo off; else echo "unclear ($saturation%)"; fi
}

"$program" >out.txt 2>err.txt &
pid=$!
window=$(find_window "^Pebbly Wayfare$")
[ -n "$window" ] || { fail "no window"; kill "$pid"; cat err.txt; exit 1; }
wait_for "$log" "creating game class"
# The start group fades in within a fraction of a second; a busy machine gets a few. The game screen alone
# is black with at most a corner line: the menu must light up a good part of the window.
lit=0
for _ in $(seq 20); do
  sleep 0.5
  window=$(xdotool search --onlyvisible --name "^Pebbly Wayfare$" 2>/dev/null | tail -1)
  [ -n "$window" ] && timeout 10 import -window "$window" shot.png 2>/dev/null || continue
  lit=$(convert shot.png -colorspace gray -threshold 4% -format '%[fx:round(100*mean)]' info: 2>/dev/null)
  [ "${lit:-0}" -ge 20 ] && break
done
keep main_menu
[ "${lit:-0}" -ge 20 ] || fail "the main menu does not show (${lit}% of the window lit)"
xdotool windowfocus --sync "$window" 2>/dev/null

click 2 && shoot settings
[ "$(face_of 526 settings.png)" = on ] || fail "More... of the settings opened from the main menu looks $(face_of 526 settings.png)"
xdotool key --window "$window" Escape && shoot settings_left

click 4 && shoot level_map
[ "$(face_of 49002 level_map.png)" = off ] || fail "Play on the map before a pick looks $(face_of 49002 level_map.png)"
click 49002
sleep 1
grep -q "creating game field of class" "$log" && fail "Play started a level with nothing picked"

# The stone drawn for the picked level: where the map shows something other than its picture, near the
# level's point on the hero's path (a polyline centred on the screen, y up), the light grey pebble of the
# marker. Its middle is clicked.
convert level_map.png -alpha off level_map.ppm && convert "$bin/content/gui/bg_map.png" -alpha off bg_map.ppm
stone=$(python3 - "$bin" $picked level_map.ppm bg_map.ppm <<'PY'
import math, re, sys
folder, level = sys.argv[1], int(sys.argv[2])

def ppm(path):
    data = open(path, "rb").read()
    fields = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", data)
    w, h = int(fields.group(1)), int(fields.group(2))
    return w, h, data[fields.end():]

w, h, shot = ppm(sys.argv[3])
bw, bh, back = ppm(sys.argv[4])
path = open(folder + "/content/spline/hero_path.xml").read()
points = [(512 + float(x), 384 - float(y)) for x, y in re.findall(r'<p x="([-0-9.]+)" y="([-0-9.]+)"', path)]
level_text = open("%s/content/level/level_%03d.xml" % (folder, level)).read()
fraction = float(re.search(r'm_perc_start="([-0-9.]+)"', level_text).group(1))
steps = [math.dist(a, b) for a, b in zip(points, points[1:])]
left = sum(steps) * fraction
px, py = points[-1]
for (a, b), step in zip(zip(points, points[1:]), steps):
    if left <= step and step > 0:
        px, py = a[0] + (b[0] - a[0]) * left / step, a[1] + (b[1] - a[1]) * left / step
        break
    left -= step
found = []
for y in range(max(0, int(py) - 40), min(h, bh, int(py) + 40)):
    for x in range(max(0, int(px) - 30), min(w, bw, int(px) + 30)):
        r, g, b = shot[3 * (y * w + x):3 * (y * w + x) + 3]
        r0, g0, b0 = back[3 * (y * bw + x):3 * (y * bw + x) + 3]
        changed = abs(r - r0) + abs(g - g0) + abs(b - b0) > 60
        if changed and max(r, g, b) - min(r, g, b) < 40 and r > 140:
            found.append((x, y))
if len(found) < 40:
    sys.exit("no stone drawn near level %d's point %d,%d (%d pixels)" % (level, px, py, len(found)))
print(round(sum(x for x, _ in found) / len(found)), round(sum(y for _, y in found) / len(found)))
PY
) || fail "$stone"
if [ -n "$stone" ]; then
  read -r sx sy <<<"$stone"
  echo "level_00$picked's stone drawn at $sx,$sy"
  refresh_window
  point_at "$sx" "$sy"
  sleep 0.2
  xdotool click 1
  sleep 0.3
  shoot stone_picked
  [ "$(face_of 49002 stone_picked.png)" = on ] || fail "Play after the pick looks $(face_of 49002 stone_picked.png)"
  click 49002
  wait_for "$log" "creating game field of class: $picked_class\b" && shoot level_started
  see_opening_dialog "$picked_class" "level_00$picked" level_dialog
  xdotool key --window "$window" Escape && shoot in_game_menu
  click 12 && shoot settings_in_level
  [ "$(face_of 526 settings_in_level.png)" = off ] ||
    fail "More... of the settings opened from a level looks $(face_of 526 settings_in_level.png)"
fi

refresh_window
xdotool key --window "$window" alt+F4 2>/dev/null
timeout 20 tail --pid="$pid" -f /dev/null
wait "$pid"
rc=$?
[ "$rc" = 0 ] || fail "exit code $rc after the window was closed"
for line in "creating game class" "game::~game() start" "game::~game() end" "Saving user profiles" \
  "app::~app() end" "Pebbly Wayfare stopping"; do
  grep -qF "$line" "$log" || fail "log lacks: $line"
done
grep -E "Can't (load|find)|FATAL|invalid|Detected unreleased memory" err.txt "$log" && fail "errors in the log"

[ "$failures" = 0 ] || { cat err.txt; tail -40 "$log" 2>/dev/null; exit 1; }
echo "main menu and map check passed"
