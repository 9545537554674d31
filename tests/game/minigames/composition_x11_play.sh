# Sourced after game_x11_player.sh by the checks that make level_010's picture whole under a virtual X server
# with composition_x11_bot.py. The caller sets composition_bot_args to the level file and the layout the bot
# reads, composition_bot_flags to its further options ("--targets PRESET.ppm" for targets an edited level
# saved) and $save to the player file whose next level turns to level_011 on the win.
composition_here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
composition_bot_flags=()

# A press and a release apart, so that a slow frame still sees the button go down and up.
composition_click_at() {
  refresh_window
  point_at "$1" "$2"
  sleep 0.2
  xdotool mousedown 1
  sleep 0.1
  xdotool mouseup 1
  sleep 0.2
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
      drag) drag "$ax" "$ay" "$bx" "$by" ;;
      *) continue ;;
      esac
      moves=$((moves + 1))
      sleep 0.8
      [ "$moves" = 3 ] && snap swapping
    done <<<"$(echo "$plan" | grep -E '^(click|drag) ')"
    point_at 900 100
    sleep 1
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
