#!/usr/bin/env bash
# The composition level (level_010) played under a virtual X server with real pointer events. The saved
# player's next level is level_010, so Play starts on it. Once the hero has walked in, the script reads the
# deal from the screen: the first playable cell's flower hue is its piece s0, and the k-th playable cell holds
# piece (s0 + k) mod 12. It presses the hint button once (the screen dims and shows one missing piece;
# photographed), then makes the picture whole with the exchanges composition_x11_bot.py computes, alternating
# two clicks and a drag (a drag starts with a small move inside the first cell). The win must show the victory
# window (gui group 7, its Continue button) and save level_011 as the player's next level. Screenshots are
# kept in $PW_SCREENSHOT_DIR when that is set. Closing the window must end the program with code 0.
# Exit 77 (a skipped test) when xvfb-run, xdotool, python3 or ImageMagick is missing, or when the content has
# no gui or no level_010 yet.
command -v import >/dev/null 2>&1 && command -v compare >/dev/null 2>&1 || { echo "no ImageMagick: skipped"; exit 77; }
command -v python3 >/dev/null 2>&1 || { echo "no python3: skipped"; exit 77; }
bin=$(cd "$(dirname "$1")" && pwd)
[ -f "$bin/content/gui.xml" ] && [ -f "$bin/content/level/level_010.xml" ] ||
  { echo "no gui or no level_010 in the content: skipped"; exit 77; }
here=$(cd "$(dirname "$0")" && pwd)
layout="$here/../../../tools/minigame_levels/levels/level_010.txt"
# shellcheck source=../../../tools/sample_app/x11_check_common.sh
source "$here/../../../tools/sample_app/x11_check_common.sh" "$@"
export ALSOFT_DRIVERS=null

# shellcheck source=../shell/game_x11_common.sh
source "$here/../shell/game_x11_common.sh"
save="$product/save/user.xml"
save_player_on_level level_010
# shellcheck source=../shell/game_x11_player.sh
source "$here/../shell/game_x11_player.sh"
# shellcheck source=composition_x11_play.sh
source "$here/composition_x11_play.sh"
composition_bot_args=("$bin/content/level/level_010.xml" "$layout")

# The mean brightness (0..255) of a 40 x 40 box at ($2, $3) in picture $1.
brightness() {
  convert "$1" -crop "40x40+$(($2 - 20))+$(($3 - 20))" +repage -colorspace Gray -format "%[fx:int(255*mean)]" info:
}
# The hint button's centre: its place in gui.xml and the size of its picture.
hint_button() {
  python3 - "$bin/content/gui.xml" "$bin" <<'PY'
import subprocess, sys, xml.etree.ElementTree as ET
for group in ET.parse(sys.argv[1]).getroot():
    for widget in group:
        if widget.get("id") == "1012":
            size = subprocess.run(["identify", "-format", "%w %h", sys.argv[2] + "/" + widget.get("img_2")],
                                  capture_output=True, text=True).stdout.split()
            print(int(widget.get("x")) + int(size[0]) // 2, int(widget.get("y")) + int(size[1]) // 2)
            sys.exit(0)
sys.exit(1)
PY
}

start_game
shoot main_menu
click 6 && shoot intro
click 11409
wait_for "$log" "creating game field of class: 10"
# The board slides in and the hero walks in along its path before any piece can be touched.
sleep 5
point_at 900 100
sleep 0.5
shoot level
plan=$(composition_plan level.png) ||
  fail "the scripted player could not read the board"
echo "$plan" | head -2
s0=$(echo "$plan" | awk '/^s0/ {print $2}')
[ -n "$s0" ] && [ "$s0" -ge 1 ] && [ "$s0" -le 11 ] || fail "s0 read as '$s0': the deal puts no piece in place"

# The hint: the screen dims (a background spot far from the board) and the hinted piece shows.
before=$(brightness level.png 900 100)
read -r hx hy <<<"$(hint_button)" || fail "no hint button 1012 in gui.xml"
click_at "$hx" "$hy"
point_at 900 100
# The dimming rises over half a second (longer in wall time on a slow machine).
dimmed=$before
for _ in $(seq 10); do
  sleep 0.3
  snap hint
  dimmed=$(brightness hint.png 900 100)
  [ "${dimmed:-255}" -lt $((before * 2 / 3)) ] && break
done
echo "background brightness $before, $dimmed under the hint"
[ "${dimmed:-255}" -lt $((before * 2 / 3)) ] || fail "the hint did not dim the screen ($before -> $dimmed)"
# It holds for 1.5 s and fades in 0.5 s.
for _ in $(seq 20); do
  sleep 0.5
  snap faded
  [ "$(brightness faded.png 900 100)" -ge $((before - 5)) ] && break
done

composition_exchanges

# The victory window (group 7) shows once the hero has walked out; the win is saved.
composition_wait_for_win ||
  fail "the saved player's next level is not level_011: $(grep -o 'user_0[^>]*' "$save")"
sleep 2
snap victory
read -r vx vy <<<"$(point 7002 0.5 0.5)" || fail "no Continue button 7002 in gui.xml"
changed=$(compare -metric AE -fuzz 5% -extract "120x60+$((vx - 60))+$((vy - 30))" level.png victory.png null: 2>&1 |
  cut -d' ' -f1)
[ "${changed%.*}" -gt 500 ] 2>/dev/null || fail "no victory window (group 7) at its Continue button ($changed pixels changed)"

close_window
grep -E "FATAL|Detected unreleased memory" err.txt "$log" && fail "errors in the log"

[ "$failures" = 0 ] || { cat err.txt; sed 's/<[^>]*>//g' "$log" | tail -40 2>/dev/null; exit 1; }
echo "composition check passed (s0 $s0, $moves exchanges)"
