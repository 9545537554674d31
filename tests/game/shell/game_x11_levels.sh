# Sourced after game_x11_player.sh by the checks that play shipped levels under a virtual X server: the play
# steps of each kind of level, from the moment Play (or Continue) has been clicked to the saved win, shared by
# the checks of single levels and the run through the whole set. Each play_* function waits for its level's
# field, plays it with real pointer events, waits until the saved player holds the win and photographs the
# victory; it returns non-zero (after fail) when the level was not won. Uses bin, log, product, window, pid.
levels_here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
save="$product/save/user.xml"

# Counts the lines of the log that hold $1.
log_count() {
  local n
  n=$(grep -c -F "$1" "$log" 2>/dev/null)
  echo "${n:-0}"
}

# Waits until the log has told $2 times (default 1) that a field of class $1 was created (about 20 s, or $3
# tenths of a second).
wait_field() {
  local want=${2:-1}
  for _ in $(seq "${3:-200}"); do
    [ "$(log_count "creating game field of class: $1")" -ge "$want" ] && return 0
    sleep 0.1
  done
  fail "no field of class $1 (number $want) was created"
  return 1
}

# The level's m_next_level attribute and class type, "content/level/level_NNN.xml C".
level_facts() {
  python3 - "$bin/content/level/$1.xml" <<'PY'
import sys, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
print(root.get("m_next_level", ""), root.get("m_class_type", "0"))
PY
}

# The saved player's next level, whether level $1 (its number) is completed and how many levels are:
# "next flag count" (without the count when $2 is "short").
saved_progress() {
  python3 - "$save" "$1" "${2:-short}" <<'PY'
import sys, xml.etree.ElementTree as ET
try:
    root = ET.parse(sys.argv[1]).getroot()
    player = root.find("user_%s" % root.get("last_user", "0"))
    done = [k for k, v in player.attrib.items() if k.startswith("completed_level_") and v == "1"]
    words = [player.get("next_level", "-"), player.get("completed_level_%d" % int(sys.argv[2]), "0")]
    print(*(words if sys.argv[3] == "short" else words + [len(done)]))
except Exception:
    print("- 0 0" if sys.argv[3] != "short" else "- 0")
PY
}

# Waits (at most $2 tenths of a second, default 300) until the saved player holds the win of level $1: its
# next level is the level's m_next_level and the level's completed flag is set; one more level is completed
# than before (levels_won counts them, from the saved player the check started with).
levels_won=0
wait_win_saved() {
  local level=$1 wanted next completed count
  read -r wanted _ <<<"$(level_facts "$level")"
  for _ in $(seq "${2:-300}"); do
    read -r next completed count <<<"$(saved_progress "$((10#${level#level_}))" long)"
    [ "$next" = "$wanted" ] && [ "$completed" = 1 ] && break
    sleep 0.1
  done
  [ "$next" = "$wanted" ] && [ "$completed" = 1 ] ||
    { fail "$level not won: the saved player goes on at '$next' (completed flag $completed), not $wanted"; return 1; }
  levels_won=$((levels_won + 1))
  [ "$count" = "$levels_won" ] || { fail "after $level, $count levels are saved as completed, not $levels_won"; return 1; }
  echo "$SECONDS s: the win of $level is saved (next $next)"
}

# The victory screen (or the last level's ending) fades in: photographed as $1.
shoot_victory() {
  sleep 2
  shoot "$1"
}

# --- chain (class 3) ---------------------------------------------------------------------------------------
chain_panels_closed=0
chain_fields=0
# Plays chain level $1 to its win with at most $2 drags: the scripted player (chain_x11_bot.py, one process
# for the level) reads the window's pictures, drags the longest chain through the first brick ahead of the
# character, closes the dialogs and panels as the log names them and photographs the first walk and the
# exit-reached message. The win must write "check_victory() set next level" to the log and be saved, with
# the score grown past $chain_score.
play_chain_level() {
  local level=$1 wins result
  chain_fields=$((chain_fields + 1))
  wait_field 3 "$chain_fields" || return 1
  wins=$(log_count "check_victory() set next level")
  refresh_window
  result=$(python3 "$levels_here/chain/chain_x11_bot.py" --play "$bin/content" "$level" "$log" "$window" "$2" \
    "$chain_panels_closed")
  chain_panels_closed=$(echo "$result" | sed -n 's/^panels //p')
  echo "$result" | grep -q "^won " || { fail "$level not won: $(echo "$result" | tail -1)"; return 1; }
  for _ in $(seq 300); do
    [ "$(log_count "check_victory() set next level")" != "$wins" ] && break
    sleep 0.1
  done
  [ "$(log_count "check_victory() set next level")" != "$wins" ] ||
    { fail "$level: no 'set next level' in the log"; return 1; }
  wait_win_saved "$level" || return 1
  # The victory screen fades in.
  sleep 1
  snap "${level}_victory"
  echo "$level won in $(echo "$result" | sed -n 's/^won //p') drags"
  chain_score=$(python3 - "$save" "${chain_score:-0}" <<'PY'
import sys, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
player = root.find("user_%s" % root.get("last_user", "0"))
score = int(player.get("scores", "0"))
print(score)
sys.exit(0 if score > int(sys.argv[2]) else 1)
PY
) || { fail "$level: the saved score did not grow"; return 1; }
}

# --- log jam (class 5, level_005) --------------------------------------------------------------------------
# shellcheck source=../minigames/jam_level_005_cells.sh
source "$levels_here/minigames/jam_level_005_cells.sh"

# Drags from window pixel ($1, $2) by ($3, $4): the hover, the press, a first move of a tenth inside the log,
# the move in two steps and the release.
jam_drag_by() {
  refresh_window
  point_at "$1" "$2"
  sleep 0.3
  xdotool mousedown 1
  sleep 0.15
  point_at $(($1 + $3 / 10)) $(($2 + $4 / 10))
  sleep 0.15
  point_at $(($1 + $3 / 2)) $(($2 + $4 / 2))
  sleep 0.15
  point_at $(($1 + $3)) $(($2 + $4))
  sleep 0.2
  xdotool mouseup 1
  sleep 1
}

# The middle of a log from its first and last cell, and the move of its first cell to another cell.
jam_drag_log() {
  local fx fy lx ly tx ty
  fx=$(cell_x "$1" "$2") fy=$(cell_y "$2") lx=$(cell_x "$3" "$4") ly=$(cell_y "$4")
  tx=$(cell_x "$5" "$6") ty=$(cell_y "$6")
  jam_drag_by $(((fx + lx) / 2)) $(((fy + ly) / 2)) $((tx - fx)) $((ty - fy))
}

# level_005: the board is photographed while it slides in; Old Moss's dialog under the river, which opens once
# the hero stands on its landing, is seen and closed; the board is photographed again and after each of the
# three drags that clear the way (the log below the long one moves up the river, the long log goes downstream
# past the way, the slanted log backs off by one cell); the hero then walks across.
play_jam_level() {
  wait_field 5 || return 1
  sleep 0.2
  snap slide_in
  see_opening_dialog 5 level_005 jam_dialog || return 1
  shoot board
  jam_drag_log 3 12 3 11 3 11 && shoot first_drag
  jam_drag_log 3 4 3 8 3 10 && shoot second_drag
  jam_drag_log 5 7 6 8 5 6
  snap third_drag
  wait_win_saved level_005 || return 1
  shoot_victory victory
}

# --- rolling bricks (class 7, level_006) -------------------------------------------------------------------
# level_006: once the board has slid in, a click at the path's end point every half second (the path's last
# stretch points at the station, so every shot travels along it and lands in front of the chain).
play_kibu_level() {
  local end_x end_y n won=0
  read -r end_x end_y <<<"$(python3 - "$bin/content/level/level_006.xml" "$bin" <<'PY'
import sys, xml.etree.ElementTree as ET
level = ET.parse(sys.argv[1]).getroot()
spline = ET.parse(sys.argv[2] + "/" + level.find("kibu").get("spline")).getroot()
points = [p for p in spline.iter() if p.get("x") is not None]
last = points[-1]
print(int(512 + float(last.get("x"))), int(384 - float(last.get("y"))))
PY
)"
  [ -n "$end_x" ] || { fail "no path end in level_006"; return 1; }
  echo "path end at $end_x,$end_y"
  wait_field 7 || return 1
  # The board slides in; Old Moss's dialog opens once the hero has walked in, and is closed. The pointer then
  # rests on the path's end, so the aim line reaches for it.
  see_opening_dialog 7 level_006 kibu_dialog || return 1
  refresh_window
  point_at "$end_x" "$end_y"
  sleep 2
  shoot kibu_aim_line
  for n in $(seq 600); do
    refresh_window
    point_at "$end_x" "$end_y"
    xdotool click 1
    sleep 0.5
    [ "$n" = 8 ] && shoot kibu_play
    if [ "$((n % 4))" = 0 ] && [ "$(saved_progress 6)" = "content/level/level_007.xml 1" ]; then
      won=$n
      break
    fi
  done
  [ "$won" != 0 ] || { fail "level_006 not won after 600 clicks"; return 1; }
  echo "level_006 won after $won clicks"
  wait_win_saved level_006 || return 1
  shoot_victory kibu_victory
}

# --- tornado (class 6, level_007) --------------------------------------------------------------------------
# The mean brightness (0..255) of the scene below the HUD in picture $1.
tornado_scene_brightness() {
  convert "$1" -crop "1024x560+0+200" +repage -colorspace Gray -format "%[fx:int(255*mean)]" info:
}

# level_007: the scene opens dimmed; every half second a click at the far end of one of the two tracks (the
# last points of their splines in the level's layout), where swinging tornadoes slow down, in turn. The
# picture taken after the first catches must be brighter than the opening one.
play_tornado_level() {
  local ends=("840 300" "260 520") clicks=0 brighter="" dim now x y
  won() { [ "$(saved_progress 7)" = "content/level/level_008.xml 1" ]; }
  wait_field 6 || return 1
  # The scene slides in and dims; Old Moss's dialog opens once the hero has walked in, and is closed.
  see_opening_dialog 6 level_007 tornado_dialog || return 1
  sleep 1
  point_at 512 740
  snap dimmed || fail "no screenshot of dimmed"
  dim=$(tornado_scene_brightness dimmed.png)
  while ! won && [ "$clicks" -lt 400 ]; do
    read -r x y <<<"${ends[$((clicks % 2))]}"
    refresh_window
    point_at "$x" "$y"
    xdotool click 1
    clicks=$((clicks + 1))
    sleep 0.5
    # Until a catch has brightened the scene, each click is followed by a picture of it.
    if [ -z "$brighter" ] && ! won; then
      point_at 512 740
      sleep 0.3
      snap brightening || fail "no screenshot of brightening"
      now=$(tornado_scene_brightness brightening.png)
      [ "$now" -gt $((dim + 2)) ] && brighter=$now && echo "brighter after $clicks clicks"
    fi
  done
  won || { fail "level_007 not won after $clicks clicks"; return 1; }
  echo "scene brightness: $dim dimmed, ${brighter:-none} once brighter; won after $clicks clicks"
  [ -n "$brighter" ] && [ "$brighter" -gt "$dim" ] || fail "the scene did not brighten ($dim -> ${brighter:-none})"
  wait_win_saved level_007 || return 1
  # The victory screen fades in.
  sleep 2
  snap victory || fail "no screenshot of victory"
}

# --- pattern board (class 8, level_008) --------------------------------------------------------------------
# Drags from the first point over the others; each step waits for the two bricks to slide home.
pattern_drag() {
  refresh_window
  point_at "$1" "$2"
  sleep 0.2
  xdotool mousedown 1
  sleep 0.15
  point_at $(($1 + 3)) $(($2 + 1))
  shift 2
  while [ $# -ge 2 ]; do
    sleep 0.2
    point_at "$1" "$2"
    shift 2
  done
  sleep 0.3
  xdotool mouseup 1
}

# The dialog and tutorial panels shown since the pattern board's field was made (its dialog opens as soon as
# the board is in place, which may be before the play steps start).
pattern_panels_shown() {
  sed 's/<[^>]*>/\n/g' "$log" 2>/dev/null | awk '/creating game field of class: 8/ { on = 1 }
    on && /shown, closed by its button/ { n++ } END { print n + 0 }'
}

# Waits (at most $1 tenths of a second) for a dialog or tutorial panel the player has not closed yet; true
# when one shows.
pattern_panel_shows() {
  local _
  for _ in $(seq "$1"); do
    [ "$(pattern_panels_shown)" -gt "$pattern_panels" ] && return 0
    sleep 0.1
  done
  return 1
}

# Photographs the panel that shows as $1 and closes it by its button.
pattern_close_panel() {
  sleep 1
  point_at 1000 740
  snap "$1" || fail "no screenshot of $1"
  local bx by
  read -r bx by <<<"$(close_button_at)"
  refresh_window
  point_at $((bx + 14)) $((by + 14))
  sleep 0.2
  xdotool click 1
  pattern_panels=$((pattern_panels + 1))
  sleep 1
}

# How often the log has shown the pattern board's tutorial (panel 15).
pattern_tutorial_lines() {
  sed 's/<[^>]*>/\n/g' "$log" 2>/dev/null | grep -c "Tutorial panel 15 shown"
}

# Pixels that differ between the window's region $2 (WxH+X+Y) in pictures $1 and $3.
pattern_region_change() {
  convert "$1" -crop "$2" +repage region_a.png
  convert "$3" -crop "$2" +repage region_b.png
  compare -metric AE -fuzz 3% region_a.png region_b.png null: 2>&1 | cut -d' ' -f1
}

# The first drag (cell centres $1 $2, $3 $4, ...), made while the tutorial showed (pattern_board.png): the
# board took it, the first two cells changed places (their squares differ in first_swap.png), and its
# release closed the panel (its place, 292..732 x 560..680, shows the board again).
pattern_first_swap_taken() {
  local changed
  [ "$(pattern_tutorial_lines)" -gt 0 ] || return 0
  changed=$(($(pattern_region_change pattern_board.png "32x32+$(($1 - 16))+$(($2 - 16))" first_swap.png) +
    $(pattern_region_change pattern_board.png "32x32+$(($3 - 16))+$(($4 - 16))" first_swap.png)))
  echo "the first swap, made under the tutorial: $changed pixels of its two cells changed"
  [ "$changed" -gt 300 ] || fail "the swap dragged under the pattern tutorial left its cells as they were"
  [ "$(pattern_region_change pattern_board.png "300x60+362+590" first_swap.png)" -gt 2000 ] 2>/dev/null ||
    fail "the pattern tutorial stayed after the swap it asked for"
}

# level_008: Old Moss's dialog opens as soon as the board is in place (photographed and closed by its
# button), and the board's tutorial (its arrows on a red brick and on a target) once the hero has walked in:
# it lets the board play on, and the first drag is made while it shows (photographed before and after).
# Then pattern_x11_bot.py reads the bricks' kinds from a screenshot by their colours and names a path of
# neighbours from a red brick to a target that wants one, which is dragged there; when every target holds its
# brick the hero walks to the exit.
play_pattern_level() {
  local level=level_008 map moves=0 stuck_reads=0 decision="" action=none coordinates
  done_yet() { [ "$(saved_progress 8 2>/dev/null)" = "content/level/level_009.xml 1" ]; }
  pattern_panels=0
  # The level's cell maps as pictures the bot reads.
  for map in brick_map stone_map preset_map; do
    convert "$bin/content/level/${level}_$map.png" -depth 8 "$map.ppm" || fail "no $map of $level"
  done
  wait_field 8 || return 1
  # The board slides in and grows; the dialog opens; the hero walks in along its path once it is closed.
  pattern_panel_shows 100 && pattern_close_panel pattern_dialog
  # The board's tutorial asks for a swap and lets the board take it: it has no close button, and the first
  # drag is made while it shows.
  for _ in $(seq 150); do
    [ "$(pattern_tutorial_lines)" -gt 0 ] && break
    sleep 0.1
  done
  if [ "$(pattern_tutorial_lines)" -gt 0 ]; then
    pattern_panels=$((pattern_panels + 1))
    sed 's/<[^>]*>/\n/g' "$log" | grep "Tutorial panel 15 shown" | grep -q "closed by its button" &&
      fail "the pattern tutorial holds play: the swap it asks for waits for its close button"
  fi
  sleep 1
  point_at 1000 740
  shoot pattern_board
  while [ "$moves" -lt 40 ]; do
    # The last drag may already have won: the board is then gone behind the victory window.
    done_yet && { action=done; break; }
    # A panel that opened late is closed first.
    pattern_panel_shows 1 && { pattern_close_panel "pattern_panel_$moves"; continue; }
    point_at 1000 740
    sleep 0.3
    snap "move_$moves" || { fail "no screenshot"; break; }
    convert "move_$moves.png" -depth 8 board.ppm
    decision=$(python3 "$levels_here/minigames/pattern_x11_bot.py" "$bin/content" "$level" board.ppm \
      brick_map.ppm stone_map.ppm preset_map.ppm)
    echo "move $moves: $decision"
    read -r action coordinates <<<"$decision"
    # A board still settling (or one whose last drag has just won: the hero walks to the exit before the win
    # is saved) reads as stuck for a moment: read it again a few times.
    if [ "$action" = stuck ] && [ "$stuck_reads" -lt 10 ]; then
      stuck_reads=$((stuck_reads + 1))
      sleep 1
      continue
    fi
    [ "$action" = drag ] || break
    # shellcheck disable=SC2086
    pattern_drag $coordinates
    moves=$((moves + 1))
    [ "$moves" = 1 ] && { sleep 0.2; point_at 1000 740; shoot first_swap; pattern_first_swap_taken $coordinates; }
    sleep 0.5
  done
  # The hero walks to the exit, the exit swells away and the victory window fades in.
  done_yet || [ "$action" = done ] || fail "the board was left '$decision' after $moves drags"
  wait_win_saved "$level" || return 1
  echo "$level won in $moves drags"
  shoot_victory victory
}

# --- hidden object (class 9, level_009) --------------------------------------------------------------------
# The HUD's slot s: 64-pixel squares from (948, 80), one every 72 pixels down (content/level/common.xml).
# The mean brightness (0..255) of slot $2's square in picture $1.
hidden_slot_brightness() {
  convert "$1" -crop "48x48+$((980 - 24))+$((112 + 72 * $2 - 24))" +repage -colorspace Gray \
    -format "%[fx:int(255*mean)]" info:
}

# level_009: once the scene has slid in, a click on each object's centre as the level file gives it. The
# HUD's slots must fill (each slot brighter once its kind is complete); the hero then walks to the exit.
play_hidden_object_level() {
  local level=level_009 found=0 before=() after s x y
  wait_field 9 || return 1
  # The scene slides in and the HUD drops into place; Old Moss's dialog opens and is closed.
  see_opening_dialog 9 level_009 hidden_object_dialog || return 1
  sleep 1
  point_at 512 380
  shoot scene
  for s in 0 1 2; do before+=("$(hidden_slot_brightness scene.png "$s")"); done
  while read -r x y; do
    refresh_window
    point_at "$x" "$y"
    sleep 0.15
    xdotool click 1
    sleep 0.25
    found=$((found + 1))
    [ "$found" = 6 ] && { point_at 512 380; shoot half_found; }
  done < <(python3 - "$bin/content/level/$level.xml" <<'PY'
import sys, xml.etree.ElementTree as ET
objects = ET.parse(sys.argv[1]).getroot().find("hidden_object/objects")
for i in range(int(objects.get("qty", "0"))):
    o = objects.find("hobj_%d" % i)
    print(int(float(o.get("x"))), int(float(o.get("y"))))
PY
)
  [ "$found" -ge 1 ] || fail "no objects in $level.xml"
  # The last sparks land within a second; the hero is still on its way to the exit.
  point_at 512 380
  shoot all_found
  for s in 0 1 2; do
    after=$(hidden_slot_brightness all_found.png "$s")
    echo "slot $s brightness: ${before[$s]} at the start, $after once its objects are found"
    [ "$after" -gt $((before[s] + 10)) ] || fail "slot $s did not fill (${before[$s]} -> $after)"
  done
  # The last sprites land, the hero walks to the exit and the victory window fades in.
  wait_win_saved "$level" || return 1
  echo "$level: $found objects found"
  shoot_victory victory
}

# --- composition (class 10, level_010) ---------------------------------------------------------------------
# shellcheck source=../minigames/composition_x11_play.sh
source "$levels_here/minigames/composition_x11_play.sh"
# The mean brightness (0..255) of a 40 x 40 box at ($2, $3) in picture $1.
box_brightness() {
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

# level_010: once the hero has walked in, the deal is read from the screen (the first playable cell's flower
# hue is its piece s0, the k-th playable cell holds piece (s0 + k) mod 12); the hint button is pressed once
# (the screen dims and shows one missing piece), then the picture is made whole with the exchanges
# composition_x11_bot.py computes (composition_exchanges). The win must show the victory window (group 7,
# its Continue button).
play_composition_level() {
  local level=level_010 s0 before dimmed hx hy vx vy changed
  composition_bot_args=("$bin/content/level/$level.xml" "$levels_here/../../tools/minigame_levels/levels/level_010.txt")
  wait_field 10 || return 1
  # The board slides in; Old Moss's dialog opens and is closed; the hero walks in along its path before any
  # piece can be touched.
  see_opening_dialog 10 level_010 composition_dialog || return 1
  sleep 4
  point_at 900 100
  sleep 0.5
  shoot level
  plan=$(composition_plan level.png) || fail "the scripted player could not read the board"
  echo "$plan" | head -2
  s0=$(echo "$plan" | awk '/^s0/ {print $2}')
  [ -n "$s0" ] && [ "$s0" -ge 1 ] && [ "$s0" -le 11 ] || fail "s0 read as '$s0': the deal puts no piece in place"

  # The hint: the screen dims (a background spot far from the board) and the hinted piece shows.
  before=$(box_brightness level.png 900 100)
  read -r hx hy <<<"$(hint_button)" || fail "no hint button 1012 in gui.xml"
  composition_click_at "$hx" "$hy"
  point_at 900 100
  # The dimming rises over half a second (longer in wall time on a slow machine).
  dimmed=$before
  for _ in $(seq 10); do
    sleep 0.3
    snap hint
    dimmed=$(box_brightness hint.png 900 100)
    [ "${dimmed:-255}" -lt $((before * 2 / 3)) ] && break
  done
  echo "background brightness $before, $dimmed under the hint"
  [ "${dimmed:-255}" -lt $((before * 2 / 3)) ] || fail "the hint did not dim the screen ($before -> $dimmed)"
  # It holds for 1.5 s and fades in 0.5 s.
  for _ in $(seq 20); do
    sleep 0.5
    snap faded
    [ "$(box_brightness faded.png 900 100)" -ge $((before - 5)) ] && break
  done

  composition_exchanges
  echo "$level: s0 $s0, $moves exchanges"

  # The victory window (group 7) shows once the hero has walked out; the win is saved.
  wait_win_saved "$level" 200 || return 1
  sleep 2
  snap victory
  read -r vx vy <<<"$(point 7002 0.5 0.5)" || fail "no Continue button 7002 in gui.xml"
  changed=$(compare -metric AE -fuzz 5% -extract "120x60+$((vx - 60))+$((vy - 30))" level.png victory.png null: 2>&1 |
    cut -d' ' -f1)
  [ "${changed%.*}" -gt 500 ] 2>/dev/null ||
    fail "no victory window (group 7) at its Continue button ($changed pixels changed)"
}

# --- turn catch (class 11, level_011) ----------------------------------------------------------------------
# Window pixels of the centre of cell (x, y) of level_011 (centre_sx -528, centre_sy -288, 64 x 56 cells):
# columns of 96 from 8 (odd half rows 48 further right), half rows of 28 from 110.
catch_cell_x() { echo $((8 + 96 * $1 + ($2 % 2) * 48)); }
catch_cell_y() { echo $((110 + 28 * $1)); }

# Puts an obstacle on cell ($1, $2): hover (a move off the centre and back, so that the field sees a move),
# click, and again until the log has the obstacle, for at most about 20 s. The window's corner on the screen
# is in catch_left and catch_top.
catch_place() {
  local x y before
  x=$(catch_cell_x "$1" "$2") y=$(catch_cell_y "$2")
  before=$(log_count "turn catch: obstacle on")
  for _ in $(seq 100); do
    xdotool mousemove $((catch_left + x + 5)) $((catch_top + y)) mousemove $((catch_left + x)) $((catch_top + y)) \
      click 1
    for _ in $(seq 4); do
      sleep 0.05
      [ "$(log_count "turn catch: obstacle on")" -gt "$before" ] || continue
      [ "$(sed 's/<[^>]*>//g' "$log" | grep -o "turn catch: obstacle on [0-9,]*" | tail -1)" = \
        "turn catch: obstacle on $1,$2" ] && return 0
      fail "a click meant for $1,$2 put the obstacle elsewhere"
      return 1
    done
  done
  fail "no obstacle on $1,$2"
  return 1
}

# Waits until the frog has answered the last obstacle: it stopped on a cell (count $1 reached) or is caught.
catch_answered() {
  for _ in $(seq 200); do
    [ "$(log_count "turn catch: the creature stands on")" -ge "$1" ] && return 0
    [ "$(log_count "turn catch: the creature is caught")" -ge 1 ] && return 0
    grep -q "turn catch: the creature escaped" "$log" && { fail "the frog escaped"; return 1; }
    sleep 0.1
  done
  fail "the frog did not answer obstacle $1"
  return 1
}

# level_011, the last level: the headless bot's winning obstacles (turn_catch_level_011_clicks.txt, which a
# headless test holds to a win) replayed with real clicks, each once the log tells where the frog stopped
# after the one before. The board is photographed at the start, before the last move and caught; the ending
# (the story screen, gui group 47) must show, photographed as "ending".
play_turn_catch_level() {
  local clicks count n=0 cell
  clicks=$(grep -E '^[0-9]+,[0-9]+$' "$levels_here/minigames/turn_catch_level_011_clicks.txt")
  wait_field 11 || return 1
  # Old Moss's dialog opens and is closed: a press on its button places nothing.
  see_opening_dialog 11 level_011 turn_catch_dialog || return 1
  refresh_window
  point_at 1000 745
  catch_left=$(xwininfo -id "$window" | awk '/Absolute upper-left X/ {print $4}')
  catch_top=$(xwininfo -id "$window" | awk '/Absolute upper-left Y/ {print $4}')
  echo "$SECONDS s: level_011 is built"
  sleep 2
  snap board
  count=$(echo "$clicks" | wc -l)
  for cell in $clicks; do
    [ "$n" = $((count - 1)) ] && snap last_move
    catch_place "${cell%,*}" "${cell#*,}" || return 1
    echo "$SECONDS s: obstacle on $cell"
    n=$((n + 1))
    [ "$n" -lt "$count" ] || break
    catch_answered "$n" || return 1
  done
  for _ in $(seq 300); do
    [ "$(log_count "turn catch: the creature is caught")" -ge 1 ] && break
    sleep 0.1
  done
  [ "$(log_count "turn catch: the creature is caught")" -ge 1 ] || { fail "the frog was not caught"; return 1; }
  snap caught
  echo "$SECONDS s: the frog is caught ($count obstacles)"
  wait_ending || return 1
  wait_win_saved level_011 || return 1
}

# Waits (about a minute) for the story screen of the game's ending (gui group 47) and keeps it as ending.png:
# its day picture fills the frame where the victory window would show its panel. It stays only a few seconds
# before it goes on into the player's next level by itself, so it is looked for as soon as the level is won.
wait_ending() {
  local fx fy difference deadline=$((SECONDS + 60))
  read -r fx fy <<<"$(point 47902 0 0)"
  convert "$bin/content/gui/story_day.png" -resize '440x260!' story.png
  while [ "$SECONDS" -lt "$deadline" ]; do
    if snap ending_try; then
      convert ending_try.png -crop "440x260+$fx+$fy" +repage ending_picture.png
      difference=$(compare -metric RMSE ending_picture.png story.png null: 2>&1 | sed 's/.*(\(.*\)).*/\1/')
      if awk -v d="$difference" 'BEGIN {exit !(d + 0 < 0.12)}'; then
        # The page has faded in once the picture shows: the photograph of record.
        sleep 1
        snap ending || cp ending_try.png ending.png
        echo "$SECONDS s: the ending (group 47) shows: its picture differs from story_day.png by $difference (RMSE)"
        return 0
      fi
    fi
    sleep 0.3
  done
  fail "no ending (group 47) after the last level: the frame's picture differs from story_day.png by $difference"
  return 1
}

# What the field logged of a turn-catch game that went wrong.
catch_log_tail() {
  sed 's/<[^>]*>//g' "$log" | grep -E "turn catch|rror" | tail -40
}
