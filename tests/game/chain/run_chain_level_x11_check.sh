#!/usr/bin/env bash
# A saved player who goes on at chain level $PW_CHAIN_LEVEL (a number: 2 or 3) reaches it through the menus under a virtual
# X server, and the level is photographed a few times while it plays. Level 2 must show its bricks, clear
# water round the board and, in one of the pictures, a fish rising in it (the fish's dark back in the open
# water); level 3 must show its bricks and butterflies in flight over the banks (the banks change between two
# pictures, where only butterflies move). The pictures are kept in $PW_SCREENSHOT_DIR when that is set.
# Exit 77 (a skipped test) when xvfb-run, xdotool, python3 or ImageMagick is missing, or when the content has
# no gui or not the level yet.
command -v import >/dev/null 2>&1 && command -v compare >/dev/null 2>&1 || { echo "no ImageMagick: skipped"; exit 77; }
command -v python3 >/dev/null 2>&1 || { echo "no python3: skipped"; exit 77; }
level=$(printf "level_%03d" "${PW_CHAIN_LEVEL:-2}")
bin=$(cd "$(dirname "$1")" && pwd)
[ -f "$bin/content/gui.xml" ] && [ -f "$bin/content/level/$level.xml" ] ||
  { echo "no gui or $level in the content: skipped"; exit 77; }
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../../../tools/sample_app/x11_check_common.sh
source "$here/../../../tools/sample_app/x11_check_common.sh" "$@"
export ALSOFT_DRIVERS=null

# shellcheck source=../shell/game_x11_common.sh
source "$here/../shell/game_x11_common.sh"
cat >"$product/save/user.xml" <<XML
<?xml version="1.0" encoding="utf-8"?>
<root user_qty="1" last_user="0"><user_0 name="Tester" fullscreen="0" custom_cur="0" simple_cur="0" sfx_volume="1" mus_volume="1" sound_muted="0" next_level="content/level/$level.xml"/></root>
XML
# shellcheck source=../shell/game_x11_player.sh
source "$here/../shell/game_x11_player.sh"

# Reads the pictures given: prints "bricks N" for the first (cells of the level's board showing a brick colour,
# judged left of each centre, where no sign is drawn), then per picture "fish N" (dark fish-back pixels on the
# fish mask's start points and around them) and "banks N" (pixels of the banks, where the background is solid
# and butterflies may fly, that differ from the first picture: nothing else moves there).
inspect() {
  local ppm=()
  for picture in "$@"; do
    [ -f "$picture.ppm" ] || convert "$picture" -depth 8 "$picture.ppm"
    ppm+=("$picture.ppm")
  done
  PW_BOT_DIR=$here PYTHONDONTWRITEBYTECODE=1 python3 - "$bin/content/level/$level.xml" "$bin/content" "${ppm[@]}" <<'PYTHON'
import os, re, sys
sys.path.insert(0, os.environ["PW_BOT_DIR"])
from chain_x11_bot import read_png, read_ppm  # noqa: E402
level = open(sys.argv[1]).read()
def key(name, default=0):
    found = re.search(r'\b' + name + r'="([^"]*)"', level)
    return found.group(1) if found else default
def read_png_alpha(path):
    rows = read_png(path)
    return len(rows[0]) // 4 if rows else 0, len(rows), [[row[4 * x + 3] for x in range(len(row) // 4)] for row in rows]
width, height = int(key("width")), int(key("height"))
left, top = 512 + int(key("center_sx")), 384 + int(key("center_sy"))
w, _, first = read_ppm(sys.argv[3])
def pixel(pixels, x, y):
    return pixels[3 * (y * w + x):3 * (y * w + x) + 3]
def kind(r, g, b):
    if r > 150 and g > 150 and b < 120: return "yellow"
    if r > 150 and g < 110 and b < 110: return "red"
    if g > 130 and r < 130 and b < 130: return "green"
    if b > 150 and r < 120 and g < 150: return "blue"
    return None
bricks = 0
for y in range(height):
    for x in range(width):
        cx = left + 96 * x + 48 + (24 if y % 2 else -24) - 18
        cy = top + 28 * y + 28
        if kind(*pixel(first, cx, cy)):
            bricks += 1
print("bricks", bricks, "of", width * height)
fish_name = key("water_fish_gen_mask_img", "")
fish_points = []
if fish_name:
    fw, fh, alpha = read_png_alpha(sys.argv[2] + "/../" + fish_name)
    fish_points = [(x, y) for y in range(fh) for x in range(fw) if alpha[y][x] > 0]
bank_name = key("mask_img", "")
bank_points = []
if bank_name:
    bw, bh, alpha = read_png_alpha(sys.argv[2] + "/../" + bank_name)
    _, _, ground = read_png_alpha(sys.argv[2] + "/../" + key("bground_img"))
    # Away from the HUD's plate (top left), bar (top) and column (right edge).
    bank_points = [(x, y) for y in range(0, bh, 3) for x in range(0, bw, 3)
                   if alpha[y][x] > 0 and ground[y][x] == 255 and x < 920 and y > 60 and not (x < 260 and y < 150)]
for path in sys.argv[3:]:
    _, _, pixels = read_ppm(path)
    dark = 0
    for (x, y) in fish_points:
        for dx, dy in ((0, 0), (6, 0), (-6, 0), (0, 3), (0, -3)):
            if 0 <= x + dx < w and 0 <= y + dy < 768:
                r, g, b = pixel(pixels, x + dx, y + dy)
                dark += 1 if r < 80 and g < 95 and b < 95 else 0
    changed = sum(1 for (x, y) in bank_points
                  if max(abs(a - b) for a, b in zip(pixel(pixels, x, y), pixel(first, x, y))) > 40)
    print("picture", path, "fish", dark, "banks", changed)
PYTHON
}

start_game
click 6 && shoot intro
click 11409
wait_for "$log" "creating game field of class: 3"
# The board has slid in and its opening wave has landed.
sleep 4
shoot "${level}_start"
pictures=("${level}_start.png")
# A fish rises at a random time (at most fish_max_interval apart) and part of the water may lie under the
# level's opening dialog; butterflies cross the banks now and then. Pictures are taken in rounds, about 5 s
# each, until one shows what the level must show, or for a minute: a loaded machine catches fewer frames.
# seen REPORT: whether the pictures show the level's fish or butterflies.
seen() {
  case "$level" in
  level_002)
    # The fish's back: dark pixels on the start points that one picture has and the calmest does not.
    echo "$1" | awk '/^picture/ {if (least == "" || $4 < least) least = $4; if ($4 > most) most = $4}
      END {exit (most - least >= 6) ? 0 : 1}'
    ;;
  level_003) echo "$1" | awk '/^picture/ && $6 > most {most = $6} END {exit (most >= 20) ? 0 : 1}' ;;
  *) true ;;
  esac
}
n=0
while :; do
  for _ in $(seq 12); do
    n=$((n + 1))
    refresh_window
    timeout 10 import -window "$window" "${level}_$n.png" 2>/dev/null && pictures+=("${level}_$n.png")
    sleep 0.35
  done
  report=$(inspect "${pictures[@]}")
  seen "$report" || [ "$n" -ge 96 ] && break
done
echo "$report"
read -r _ bricks _ cells <<<"$(echo "$report" | grep '^bricks')"
# Holes, stones, the exit and the hero leave a few cells without a brick's colour.
[ "${bricks:-0}" -ge $((${cells:-1} * 4 / 5)) ] || fail "only ${bricks:-0} of the ${cells:-0} cells of $level show a brick"
case "$level" in
level_002)
  seen "$report" || fail "no fish in any of the ${#pictures[@]} pictures of $level"
  name=$(echo "$report" | awk '/^picture/ && $4 > most {most = $4; name = $2} END {print name}')
  [ -n "${name:-}" ] && cp "${name%.ppm}" "${level}_fish.png"
  ;;
level_003)
  seen "$report" || fail "nothing moves over the banks of $level in ${#pictures[@]} pictures: no butterflies in flight"
  ;;
esac
if [ -n "${PW_SCREENSHOT_DIR:-}" ]; then
  mkdir -p "$PW_SCREENSHOT_DIR"
  cp "${level}"_*.png "$PW_SCREENSHOT_DIR/"
fi

quit_through_menu
grep -E "FATAL|Detected unreleased memory" err.txt "$log" && fail "errors in the log"

[ "$failures" = 0 ] || { cat err.txt; tail -40 "$log" 2>/dev/null; exit 1; }
echo "$level check passed"
