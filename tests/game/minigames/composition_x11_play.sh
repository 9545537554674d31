# Sourced after game_x11_player.sh by the checks that make level_010's picture whole under a virtual X server
# with composition_x11_bot.py. The caller sets composition_bot_args to the level file and the layout the bot
# reads, composition_bot_flags to its further options ("--targets PRESET.ppm" for targets an edited level
# saved) and $save to the player file whose next level turns to level_011 on the win.
composition_here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
composition_bot_flags=()

# The window's upper-left corner on the screen in composition_left and composition_top, looked up again only
# for another window: a process started costs a good part of a second on a busy machine.
composition_origin() {
  refresh_window
  [ "$window" = "${composition_window:-}" ] && return 0
  read -r composition_left composition_top <<<"$(xwininfo -id "$window" |
    awk '/Absolute upper-left X/ {x = $4} /Absolute upper-left Y/ {y = $4} END {print x, y}')"
  composition_window=$window
}

# Every press below comes right after a pointer motion onto its point, from two pixels beside it. The field
# hovers a piece only when the pointer moves, and a press acts on the piece hovered last; an exchange takes
# that mark along with the piece that leaves the cell under the pointer. X reports no motion to the place where
# the pointer already rests (the end of the last click or drag), so a bare press there would act on the cell
# that piece went to, and the next exchange of a chain through that cell would undo the last one.

# A click at window pixel ($1, $2), the press and the release apart, so that a slow frame still sees the
# button go down and up.
composition_click_at() {
  composition_origin
  local x=$((composition_left + $1)) y=$((composition_top + $2))
  xdotool mousemove $((x + 2)) "$y" mousemove "$x" "$y" sleep 0.1 mousedown 1 sleep 0.1 mouseup 1 sleep 0.1
}

# A drag from window pixel ($1, $2) to ($3, $4): a small move inside the first cell, then onto the second.
composition_drag() {
  composition_origin
  local ax=$((composition_left + $1)) ay=$((composition_top + $2))
  local bx=$((composition_left + $3)) by=$((composition_top + $4))
  xdotool mousemove $((ax + 2)) "$ay" mousemove "$ax" "$ay" sleep 0.1 mousedown 1 sleep 0.1 \
    mousemove $((ax + 3)) "$ay" sleep 0.1 mousemove "$bx" "$by" sleep 0.1 mouseup 1
}

# The bot's plan for screenshot $1; further arguments (--read-all) go to the bot.
composition_plan() {
  local shot=$1
  shift
  convert "$shot" -depth 8 board.ppm || return 1
  python3 "$composition_here/composition_x11_bot.py" "${composition_bot_args[@]}" board.ppm \
    ${composition_bot_flags[@]+"${composition_bot_flags[@]}"} "$@"
}

composition_won() {
  grep -q 'next_level="content/level/level_011.xml"' "$save" 2>/dev/null
}

# Carries out the exchanges of $plan, alternating two clicks and a drag (a drag starts with a small move inside
# the first cell). Each exchange waits until both pieces have slid home; a round ends with a fresh look at the
# board, and what a slow frame dropped is planned again from every cell's hue. Counts the exchanges in $moves;
# the third is photographed as "swapping".
composition_exchanges() {
  local round kind ax ay bx by
  moves=0
  for round in 1 2 3 4; do
    while read -r kind ax ay bx by; do
      case "$kind" in
      click)
        composition_click_at "$ax" "$ay"
        composition_click_at "$bx" "$by"
        ;;
      drag) composition_drag "$ax" "$ay" "$bx" "$by" ;;
      *) continue ;;
      esac
      moves=$((moves + 1))
      # Both pieces slide home in about 0.2 s; a piece still sliding is not hovered.
      sleep 0.5
      [ "$moves" = 3 ] && snap swapping
    done <<<"$(echo "$plan" | grep -E '^(click|drag) ')"
    point_at 900 100
    sleep 0.5
    composition_won && break
    snap "round_$round"
    plan=$(composition_plan "round_$round.png" --read-all)
    echo "round $round: $(echo "$plan" | sed -n 2p)"
    echo "$plan" | grep -qE '^(click|drag) ' || break
  done
  echo "$moves exchanges"
  point_at 900 100
}

# Waits (up to 20 s) for the win to be saved: the hero walks out first.
composition_wait_for_win() {
  for _ in $(seq 100); do
    composition_won && return 0
    sleep 0.2
  done
  composition_won
}
