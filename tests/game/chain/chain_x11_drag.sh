# Sourced after game_x11_player.sh by the chain checks whose scripted player drags chains with real pointer
# events.

# Drags through the window pixels $1 $2, $3 $4, ...: the press starts the drag, a small move inside the
# first cell makes that cell the chain's first (the field takes the first cell from the first move of a
# drag), then the pointer steps from centre to centre and is released on the last.
drag() {
  refresh_window
  point_at "$1" "$2"
  sleep 0.15
  xdotool mousedown 1
  sleep 0.15
  point_at $(($1 + 3)) "$2"
  shift 2
  while [ $# -ge 2 ]; do
    sleep 0.15
    point_at "$1" "$2"
    shift 2
  done
  sleep 0.15
  xdotool mouseup 1
}
