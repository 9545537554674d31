#!/usr/bin/env bash
# The composition map page of the level editor under a virtual X server, on a copy of the built content whose
# game.xml has cheats 1. The saved player's next level is level_010 (the picture puzzle), so Play starts there.
# A scripted player opens the editor with Backspace, selects level_010 on the header row and opens its map
# page (button -100). It reads the page's sample deal from the pieces' hues, turns the solve mode on (X),
# exchanges the pieces of the playable cells pairwise (first with second, third with fourth, ...), so that every
# playable cell is touched and wants the piece it then shows, looks at the solved picture (C), and presses
# Save+Play (-33001). The saved preset map must hold exactly those pieces, and composition_x11_bot.py, told
# the saved targets, must then make the picture whole with real clicks and drags: the victory window shows and
# level_011 is saved as the player's next level. Screenshots are kept in $PW_SCREENSHOT_DIR when that is set.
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

# shellcheck source=developer_content.sh
source "$here/developer_content.sh"
level_file=$data/content/level/level_010.xml
preset_map=$data/content/level/level_010_preset_map.png
cp "$preset_map" shipped_preset_map.png

# shellcheck source=../shell/game_x11_common.sh
source "$here/../shell/game_x11_common.sh"
save="$product/save/user.xml"
save_player_on_level level_010
# shellcheck source=../shell/game_x11_player.sh
source "$here/../shell/game_x11_player.sh"
# shellcheck source=editor_x11_pages.sh
source "$here/editor_x11_pages.sh"
# shellcheck source=../minigames/composition_x11_play.sh
source "$here/../minigames/composition_x11_play.sh"

# The playable cells' "x y" board places, in index order (the layout's target cells).
playable_cells() {
  awk '/^cells$/ {on = 1; y = 0; next} /^end$/ {on = 0} on {for (x = 1; x <= NF; ++x) if ($x ~ /^T/) print x - 1, y; ++y}' \
    "$layout"
}
# The pieces the preset map $1 wants on the playable cells, in index order (red byte - 1).
wanted_pieces() {
  convert "$1" -depth 8 -compress none wanted.ppm || return 1
  playable_cells | awk 'NR == FNR {place[NR] = $0; n = NR; next}
    {for (i = 1; i <= NF; ++i) v[++count] = $i}
    END {width = v[2]; for (k = 1; k <= n; ++k) {split(place[k], p, " "); printf "%s%d", (k > 1 ? " " : ""), v[5 + 3 * (p[2] * width + p[1])] - 1}; print ""}' - wanted.ppm
}

start_game
click 6
click 11409
wait_for "$log" "creating game field of class: 10"
# Old Moss's dialog opens as the board is in place, and is closed.
see_opening_dialog 10 level_010 level_dialog
sleep 2

open_map_page 10
wait_for "$log" "Level editor: composition page of content/level/level_010.xml, 4 x 9 cells, 12 pieces"
point_at 1000 20
shoot composition_page

# The page's sample deal, read as the field's is.
composition_bot_args=("$level_file" "$layout")
dealt=$(composition_plan composition_page.png --read-all | awk '/^hues/ {for (i = 2; i <= NF; ++i) printf "%d ", int($i / 30 + 0.5) % 12}')
echo "page deal: $dealt"
read -ra deal <<<"$dealt"
[ "$(printf '%s\n' "${deal[@]}" | sort -n | tr '\n' ' ')" = "0 1 2 3 4 5 6 7 8 9 10 11 " ] ||
  fail "the page's sample deal does not read as the twelve pieces: $dealt"

# Solve mode; the shipped victory pieces (C) make the picture whole.
xdotool key --window "$window" x
xdotool key --window "$window" c
shoot shipped_solved_combo
xdotool key --window "$window" c
# Each pair of playable cells exchanges its pieces.
mapfile -t centres < <(playable_cells | map_cell_centres "$level_file")
expected=()
for ((k = 0; k + 1 < ${#centres[@]}; k += 2)); do
  # shellcheck disable=SC2086
  composition_click_at ${centres[k]}
  [ "$k" = 0 ] && { point_at 1000 20; shoot cell_selected; }
  # shellcheck disable=SC2086
  composition_click_at ${centres[k + 1]}
  expected+=("${deal[k + 1]:-}" "${deal[k]:-}")
done
point_at 1000 20
shoot pieces_exchanged
# Every cell now wants the piece it shows: the solved picture is the board as it stands.
xdotool key --window "$window" c
sleep 1
snap solved_combo
changed=$(compare -metric AE -fuzz 2% -extract "400x380+340+180" pieces_exchanged.png solved_combo.png null: 2>&1 |
  cut -d' ' -f1)
[ "${changed%.*}" -lt 200 ] 2>/dev/null || fail "the solved picture is not the board as exchanged ($changed pixels differ)"

click -33001
wait_for "$log" "Level editor: map page of content/level/level_010.xml saved, 0 problems"
wait_for_more "$log" "creating game field of class: 10" 1
wanted=$(wanted_pieces "$preset_map")
echo "saved targets: $wanted"
[ "$wanted" = "${expected[*]}" ] || fail "the saved targets are not the exchanged pieces ${expected[*]}"
[ "$(wanted_pieces shipped_preset_map.png)" != "$wanted" ] || fail "the saved targets are the shipped ones"

# The edited level: its dialog is closed, the hero walks in, then the bot makes the picture whole against the
# saved targets.
see_opening_dialog 10 level_010 edited_level_dialog
sleep 2
point_at 900 100
sleep 0.5
shoot edited_level
convert "$preset_map" -depth 8 preset.ppm
composition_bot_flags=(--targets "$work/preset.ppm")
plan=$(composition_plan edited_level.png) || fail "the scripted player could not read the board: $plan"
echo "$plan" | head -3
composition_exchanges

composition_wait_for_win ||
  fail "the saved player's next level is not level_011: $(grep -o 'user_0[^>]*' "$save")"
sleep 2
snap victory
read -r vx vy <<<"$(point 7002 0.5 0.5)" || fail "no Continue button 7002 in gui.xml"
changed=$(compare -metric AE -fuzz 5% -extract "120x60+$((vx - 60))+$((vy - 30))" edited_level.png victory.png \
  null: 2>&1 | cut -d' ' -f1)
[ "${changed%.*}" -gt 500 ] 2>/dev/null || fail "no victory window (group 7) at its Continue button ($changed pixels changed)"

close_window
grep -E "FATAL|Detected unreleased memory" err.txt "$log" && fail "errors in the log"

[ "$failures" = 0 ] || { cat err.txt; sed 's/<[^>]*>//g' "$log" | tail -40 2>/dev/null; exit 1; }
echo "composition page check passed ($moves exchanges)"
