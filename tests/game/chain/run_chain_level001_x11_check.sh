#!/usr/bin/env bash
# A scripted player under a virtual X server plays the second chain level (level_001) on the content built
# beside the program: the level opens with its greeting dialog, the player closes the dialogs with a click on
# their close button; the path panel that follows has none and lets the board play on: the first preset chain,
# dragged while it shows, scores and closes it, and the hero steps onto the cell of the gift dialog; once its windows are closed the hero's seed sprouts in its hand (filmed: its light must
# show there) and the hero says so in one more dialog; the level is won with the cheat keys while the board's
# bricks fly out (filmed), and the victory screen must come. The greeting must open over the whole board, both
# when the level is started from the menu and when it is reached by Continue from level_000's win (a second
# run, in which level_000 is won with the cheat keys). Then a refill on a developer's copy of the
# content (see below). Every screen reached is photographed (kept in $PW_SCREENSHOT_DIR when that is set).
# Exit 77 (a skipped test) when xvfb-run, xdotool, python3 or ImageMagick is missing, or when the content has
# no gui or no level_001 yet.
command -v import >/dev/null 2>&1 && command -v compare >/dev/null 2>&1 || { echo "no ImageMagick: skipped"; exit 77; }
command -v python3 >/dev/null 2>&1 || { echo "no python3: skipped"; exit 77; }
bin=$(cd "$(dirname "$1")" && pwd)
[ -f "$bin/content/gui.xml" ] && grep -q 'm_class_type="3"' "$bin/content/level/level_001.xml" 2>/dev/null ||
  { echo "no gui or chain level_001 in the content: skipped"; exit 77; }
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../../../tools/sample_app/x11_check_common.sh
source "$here/../../../tools/sample_app/x11_check_common.sh" "$@"
export ALSOFT_DRIVERS=null

# shellcheck source=../shell/game_x11_common.sh
source "$here/../shell/game_x11_common.sh"
# The saved player goes on at the second level, tutorials on.
cat >"$product/save/user.xml" <<'XML'
<?xml version="1.0" encoding="utf-8"?>
<root user_qty="1" last_user="0"><user_0 name="Tester" fullscreen="0" custom_cur="0" simple_cur="0" sfx_volume="1" mus_volume="1" sound_muted="0" next_level="content/level/level_001.xml"/></root>
XML
# shellcheck source=../shell/game_x11_player.sh
source "$here/../shell/game_x11_player.sh"
# shellcheck source=chain_x11_opening.sh
source "$here/chain_x11_opening.sh"

# Pixels that differ between the window's region $2 (WxH+X+Y) in pictures $1 and $3.
region_change() {
  convert "$1" -crop "$2" +repage a.png
  convert "$3" -crop "$2" +repage b.png
  compare -metric AE -fuzz 3% a.png b.png null: 2>&1 | cut -d' ' -f1
}

# The lines of the log that hold $1.
log_lines() {
  local n
  n=$(grep -c -F "$1" "$log" 2>/dev/null)
  echo "${n:-0}"
}

# Where the hero's left hand holds the seed on its cell after the first step (2,12), facing up the bank: the
# number of pixels of the seed's light there in picture $1 (bright green, well above red and blue).
leaf_light() {
  convert "$1" -crop "16x16+$(($(cell_x 2 12) - 21))+$(($(cell_y 12) - 23))" +repage -depth 8 txt:- |
    awk -F'[(),]' 'NR > 1 && $4 > 150 && $4 > $3 + 30 && $4 > $5 + 40 {n++} END {print n + 0}'
}

# The board of level_001 (8 columns of 96 from x 104, 16 half rows of 28 from y 146), without the hero's
# column, in picture $1: how many of its pixels differ from refill_before.png.
board_change() {
  compare -metric AE -fuzz 8% -extract "768x448+104+146" refill_before.png "$1" null: 2>&1 | cut -d' ' -f1
}

# Reads the refill's frames: the board differs most from the one before the key once the old bricks have
# flown out and before the new ones have landed. A frame before that one must show the old bricks still in
# place, shrinking: the wave's first changed frame, with clearly less change than the most. Without the
# fly-out the board empties at once, and the first changed frame is the one that differs most.
refill_report() {
  local n change first="" first_at="" most=0 most_at=""
  for n in $(seq -w 0 15); do
    change=$(board_change "refill_$n.png")
    change=${change%.*}
    echo "refill_$n: $change board pixels changed"
    [ -z "$first" ] && [ "$change" -gt 2000 ] 2>/dev/null && first=$change first_at=$n
    [ "$change" -gt "$most" ] 2>/dev/null && most=$change most_at=$n
  done
  echo "refill: first changed frame ${first_at:-none} ($first), the most change in frame $most_at ($most)"
  [ -n "$first" ] || { fail "the board was not dealt anew after the key 6"; return; }
  [ "$first_at" != "$most_at" ] && [ "$first" -lt $((most * 8 / 10)) ] ||
    fail "the old bricks did not fly out: the board emptied at once ($first of at most $most pixels changed)"
}

# Fails unless greeting picture $1 shows the whole board ($2 names how the level was reached).
expect_whole_board() {
  local bricks
  bricks=$(bricks_above_windows "$1")
  echo "$1: $bricks cells above the window show a brick"
  [ "${bricks:-0}" -ge 85 ] || fail "the greeting came over a board not yet dealt ($2): ${bricks:-0} of 94 bricks"
}

# The tutorial group's window sits at its panel's place (the dialogs' windows at 540..1000 x 500..670, the
# panels' at 292..732 x 606..726); the close button sits on the panel's top right corner, where the log says.
window_box="440x160+550+505"
close_window() { click_close_button 24; }

# Starts the game anew with the saved player on level $1 and presses Play (the intro skipped) until the
# level's board is being built.
play_saved_level() {
  save_player_on_level "$1"
  previous=""
  start_game
  click 6
  sleep 1
  click 11409
  wait_for "$log" "creating game field of class: 3"
}

start_game
shoot main_menu
click 6
sleep 1
click 11409
wait_for "$log" "creating game field of class: 3"
# The board slides in and deals itself; once every brick has landed and the hero stands at its start, the
# greeting opens.
for _ in $(seq 100); do
  [ "$(log_lines "Tutorial panel 0 shown")" -gt 0 ] && break
  sleep 0.1
done
shoot greeting
[ "$(region_change main_menu.png "$window_box" greeting.png)" -gt 3000 ] 2>/dev/null ||
  fail "no dialog window over the board"
expect_whole_board greeting.png "started from the menu"
close_window
sleep 1
shoot reply
close_window
# The path panel follows the dialogs once the path has faded in. It asks for the stones on the path to be
# cleared and lets the board play on under it: it has no close button, and the chain below is dragged while
# it shows.
for _ in $(seq 100); do
  [ "$(log_lines "Tutorial panel 9 shown")" -gt 0 ] && break
  sleep 0.1
done
grep "Tutorial panel 9 shown" "$log" | grep -q "closed by its button" &&
  fail "the path panel holds play: the chain it asks for waits for its close button"
sleep 1
shoot path_panel
[ "$(region_change reply.png "400x100+312+616" path_panel.png)" -gt 3000 ] 2>/dev/null ||
  fail "no path panel at the board's foot"

# The first preset chain, a straight line of three like bricks through the hero's next cell, dragged under
# the path panel: the board takes it (the score in the top bar's note, widget 1001, changes) and the release
# closes the panel (its place at the board's foot shows the board again).
refresh_window
point_at "$(cell_x 1 13)" "$(cell_y 13)"
sleep 0.2
xdotool mousedown 1
# The field takes a drag's first cell from the first move after the press: a small move inside it.
sleep 0.2
point_at $(($(cell_x 1 13) + 3)) "$(cell_y 13)"
for cell in "2 12" "2 11"; do
  read -r x y <<<"$cell"
  sleep 0.2
  point_at "$(cell_x "$x" "$y")" "$(cell_y "$y")"
done
xdotool mouseup 1
sleep 1
shoot play
score=$(region_change path_panel.png "200x36+412+12" play.png)
echo "the score's note: $score pixels changed"
[ "${score:-0}" -gt 50 ] 2>/dev/null || fail "the chain dragged under the path panel scored nothing"
[ "$(region_change path_panel.png "400x100+312+616" play.png)" -gt 3000 ] 2>/dev/null ||
  fail "the path panel stayed after the chain it asked for"
# The hero walks one cell up and rests there: the gift dialog, then the first-move panel, each closed.
sleep 2
shoot after_drag
dialogs=$(log_lines "Tutorial panel 0 shown")
close_window
sleep 1
# With the last window closed, the hero lifts the seed, which sprouts in a green light in its hand (about
# 2 s, after the window has faded): filmed for 8 s from just before that click, since a screenshot can take
# seconds on a busy machine.
film seed 40 0.2
close_window
film_end
# Then the hero says so: one more dialog window (the dialogs' panel is 0), closed.
for _ in $(seq 100); do
  [ "$(log_lines "Tutorial panel 0 shown")" -gt "$dialogs" ] && break
  sleep 0.1
done
[ "$(log_lines "Tutorial panel 0 shown")" -gt "$dialogs" ] || fail "no dialog after the seed"
shoot sprout_dialog
# The seed's light shows in the hero's hand while it plays, and not once it has played.
seed_light=0
for frame in seed_*.png; do
  light=$(leaf_light "$frame")
  echo "$frame: $light pixels of the seed's light"
  [ "$light" -gt "$seed_light" ] && seed_light=$light
done
rest_light=$(leaf_light sprout_dialog.png)
echo "after it: $rest_light pixels of the seed's light"
[ "$seed_light" -gt $((rest_light + 40)) ] || fail "no seed sprouting in the hero's hand ($rest_light -> $seed_light)"
close_window
sleep 1

# The cheat word, then t: the level is won. The word's own last letter already asks for the win, which comes
# once the "cheats enabled" box has closed with Return: the victory's sweep, the board's bricks flying out
# before the victory screen comes, is filmed from before that key.
xdotool type --delay 60 "quarrylight"
sleep 1
film sweep 16 0.15
xdotool key Return
film_end
sleep 1
xdotool type --delay 60 "t"
wait_for "$log" "check_victory\(\) set next level"
sleep 3
shoot victory

# The victory screen offers no in-game menu; the program started here is ended by its id.
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
grep -E "FATAL|Detected unreleased memory" err.txt "$log" && fail "errors in the log"

# A refill of the whole board, on a developer's copy of the content (developer mode's key 6 deals the board
# anew, as a board without a chain does): the player goes on at level_001 again, closes the opening windows
# and presses 6. The window is photographed as fast as it can be from just before the key until the new
# bricks have landed; the old bricks must be seen flying out (shrinking and fading where they stood), not
# gone at once.
mv "$log" first_run_log.html

# Reached by Continue from level_000's win (won with the cheat keys once its opening windows are closed): the
# hero walks in from where level_000 left it, and the greeting waits until the board is dealt and the hero
# stands at its start.
play_saved_level level_000
for n in 1 2 3; do
  for _ in $(seq 100); do
    [ "$(grep -c "Tutorial panel [0-9]* shown" "$log" 2>/dev/null)" -ge "$n" ] && break
    sleep 0.1
  done
  close_window
  sleep 1
done
xdotool type --delay 60 "quarrylight"
sleep 1
xdotool key Return
sleep 1
xdotool type --delay 60 "t"
wait_for "$log" "check_victory\(\) set next level"
sleep 3
shoot level_000_victory
at=$(point 7002) && read -r cx cy <<<"$at" && refresh_window &&
  xdotool mousemove --window "$window" $((cx + 30)) $((cy + 15)) click 1
for _ in $(seq 150); do
  [ "$(grep -c "creating game field of class: 3" "$log")" -ge 2 ] && break
  sleep 0.1
done
before=$(grep -c "Tutorial panel 0 shown" "$log")
for _ in $(seq 150); do
  [ "$(grep -c "Tutorial panel 0 shown" "$log")" -gt "$before" ] && break
  sleep 0.1
done
[ "$(grep -c "Tutorial panel 0 shown" "$log")" -gt "$before" ] || fail "no greeting after Continue"
shoot greeting_after_continue
expect_whole_board greeting_after_continue.png "by Continue from level_000's win"
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
grep -E "FATAL|Detected unreleased memory" err.txt "$log" && fail "errors in the log"
mv "$log" continue_run_log.html
# shellcheck source=../editor/developer_content.sh
source "$here/../editor/developer_content.sh"
play_saved_level level_001
sleep 5
for _ in 1 2 3; do
  close_window
  sleep 1
done
point_at 1000 740
sleep 1
snap refill_before
# Filmed from just before the key until the new bricks have landed.
film refill 16 0.1
sleep 0.2
xdotool type "6"
film_end
refill_report

[ "$failures" = 0 ] || { cat err.txt; tail -40 "$log" 2>/dev/null; exit 1; }
echo "level_001 check passed ($shots screens)"
