#!/usr/bin/env bash
# The pattern map page of the level editor under a virtual X server, on a copy of the built content whose
# game.xml has cheats 1. The saved player's next level is level_008 (the pattern board), so Play starts there;
# cell (6, 6), far from the level's four targets, is photographed in play. A scripted player then opens the
# editor with Backspace, selects level_008 on the header row, opens its map page (button -100), marks cell
# (6, 6) as a target with the middle button (the brick tool holds kind 2, the level's collect kind) and presses
# Save+Play (-33001). The preset map then wants kind 2 on that cell besides the four targets, and in play the
# target's glow lights the seams round the cell (red, or green when the cell holds a red brick). Screenshots
# are kept in $PW_SCREENSHOT_DIR when that is set.
# Exit 77 (a skipped test) when xvfb-run, xdotool, python3 or ImageMagick is missing, or when the content has
# no gui or no level_008 yet.
command -v import >/dev/null 2>&1 && command -v compare >/dev/null 2>&1 || { echo "no ImageMagick: skipped"; exit 77; }
command -v python3 >/dev/null 2>&1 || { echo "no python3: skipped"; exit 77; }
bin=$(cd "$(dirname "$1")" && pwd)
[ -f "$bin/content/gui.xml" ] && [ -f "$bin/content/level/level_008.xml" ] ||
  { echo "no gui or no level_008 in the content: skipped"; exit 77; }
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../../../tools/sample_app/x11_check_common.sh
source "$here/../../../tools/sample_app/x11_check_common.sh" "$@"
export ALSOFT_DRIVERS=null

# shellcheck source=developer_content.sh
source "$here/developer_content.sh"
level_file=$data/content/level/level_008.xml
preset_map=$data/content/level/level_008_preset_map.png

# shellcheck source=../shell/game_x11_common.sh
source "$here/../shell/game_x11_common.sh"
save_player_on_level level_008
# shellcheck source=../shell/game_x11_player.sh
source "$here/../shell/game_x11_player.sh"
# shellcheck source=editor_x11_pages.sh
source "$here/editor_x11_pages.sh"

target_x=6 target_y=6
read -r tx ty <<<"$(echo "$target_x $target_y" | map_cell_centres "$level_file")"

# The preset map's red bytes as "x,y=r" words for every cell that has one.
presets() {
  convert "$1" -depth 8 -compress none presets.ppm || return 1
  awk '{for (i = 1; i <= NF; ++i) v[++count] = $i}
    END {width = v[2]; for (i = 0; i < v[2] * v[3]; ++i) if (v[5 + 3 * i] != 0) printf "%s%d,%d=%d", (found++ ? " " : ""), i % width, int(i / width), v[5 + 3 * i]; print ""}' presets.ppm
}

# A target's glow pulses: its alpha follows sin(t x match_fx_speed + the cell's phase), t in clock units of
# 10 ms, from a ninth of its light to all of it. The period in seconds:
pulse_period=$(grep -o 'match_fx_speed="[^"]*"' "$data/content/level/common.xml" |
  awk -F'"' '$2 > 0 {printf "%.2f", 2 * 3.14159265 / $2 / 100}')

# The box round cell ($tx, $ty) that seam_glow reads, photographed $2 times in one burst as $1-0.png,
# $1-1.png, ...: one process grabs the window again and again as fast as it can (about 0.2 s apart, each grab
# as slow as the next), so that a dozen grabs fall on every part of the pulse rather than on one phase, as
# separate screenshots about a period apart (on a busy machine) would. The burst's length goes to the output.
glow_burst() {
  local start=$EPOCHREALTIME
  refresh_window
  point_at 1000 740
  timeout 60 import -window "$window" -crop "140x90+$((tx - 70))+$((ty - 45))" -snaps "$2" -pause 0 "$1.png" \
    2>/dev/null || fail "no burst of screenshots $1"
  echo "$2 grabs of the box round cell ($target_x, $target_y) in $(echo "$start $EPOCHREALTIME" |
    awk '{printf "%.1f", $2 - $1}') s (pulse period $pulse_period s)"
}

# The light of the target glow in the seams of the box round cell ($tx, $ty), as "before after brightest": the
# seams are where the floor shows between the bricks (dark grey in box picture $1, whatever the bricks' kinds);
# the light is their mean excess of red or green (the glow's colours) over blue, the strongest over the box
# pictures $2 ... (before) and over those after "--" (the brightest of which is named third).
seam_glow() {
  local shot
  for shot in "$@"; do
    [ "$shot" = -- ] || convert "$shot" +repage -depth 8 -compress none "${shot%.png}.ppm"
  done
  python3 - "$@" <<'PY'
import sys
def pixels(name):
    values = open(name[:-4] + ".ppm").read().split()
    flat = list(map(int, values[4:]))
    return [flat[i:i + 3] for i in range(0, len(flat), 3)]
seams = [i for i, p in enumerate(pixels(sys.argv[1])) if max(p) < 130 and max(p) - min(p) < 25]
def light(name):
    shot = pixels(name)
    return sum(max(shot[i][0], shot[i][1]) - shot[i][2] for i in seams) // max(1, len(seams))
split = sys.argv.index("--")
after = max((light(name), name) for name in sys.argv[split + 1:])
print(max(map(light, sys.argv[2:split])), after[0], after[1])
PY
}

start_game
click 6
click 11409
wait_for "$log" "creating game field of class: 8"
# The board slides in and grows (within a second); the hero walks in along its path.
sleep 3
glow_burst before 3
point_at 1000 740
snap level

open_map_page 8
wait_for "$log" "Level editor: pattern page of content/level/level_008.xml, 8 x 14 cells"
point_at 1000 20
shoot pattern_page
refresh_window
point_at "$tx" "$ty"
sleep 0.3
xdotool click 2
sleep 0.3
point_at 1000 20
# The page draws a target's mark under its brick, which may already have been of the collect kind: the saved
# map below shows the mark.
snap target_marked

click -33001
wait_for "$log" "Level editor: map page of content/level/level_008.xml saved, 0 problems"
wait_for_more "$log" "creating game field of class: 8" 1
saved=$(presets "$preset_map")
echo "saved presets: $saved"
[ "$saved" = "3,5=3 3,6=3 $target_x,$target_y=3 3,7=3 3,8=3" ] ||
  fail "the preset map does not hold the four targets and the new one, all of kind 2: $saved"
grep -q 'brick_collect_image_num="2"' "$level_file" || fail "the collect kind changed: $(grep -o 'brick_collect_image_num="[^"]*"' "$level_file")"
sleep 3
point_at 1000 740
snap edited_level
# Should a burst still fall on the pulse's dim part only (a machine too busy to grab often), the next one is
# another draw.
for burst in 1 2 3; do
  glow_burst "glow_$burst" 12
  read -r before after brightest <<<"$(seam_glow before-0.png before-*.png -- glow_"$burst"-*.png)"
  echo "glow in the seams round cell ($target_x, $target_y): $before before, $after with the new target"
  [ "${after:-0}" -gt $((${before:-0} + 20)) ] && break
done
[ "${after:-0}" -gt $((${before:-0} + 20)) ] || fail "no target glow round cell ($target_x, $target_y) ($before -> $after)"
[ -n "${PW_SCREENSHOT_DIR:-}" ] && [ -f "${brightest:-}" ] && cp "$brightest" "$PW_SCREENSHOT_DIR/target_glow_box.png"

close_window
grep -E "FATAL|Detected unreleased memory" err.txt "$log" && fail "errors in the log"

[ "$failures" = 0 ] || { cat err.txt; tail -40 "$log" 2>/dev/null; exit 1; }
echo "pattern page check passed ($shots screens)"
