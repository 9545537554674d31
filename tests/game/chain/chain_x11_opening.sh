# Sourced after game_x11_player.sh by the checks that play on level_000 without reading its opening: the
# first board greets a newcomer (Old Moss's greeting and the hero's reply, once the board is dealt) and then
# shows its first-chain panel; a check that wants the board closes them first. The
# checks of the first boards' openings take from here how many of the board's bricks a picture shows.

# Closes the first $1 windows of group 25 (3 on level_000 with tutorials on: the greeting, the reply and the
# first-chain panel), each once the log has named it: a window with a close button (the log names its place)
# with a click on it, the first-chain panel, which lets the board play on under it and has none, with a
# click on the water left of the board, which the board ignores. Then waits for the last one's fade. Fails
# when a window does not open within 20 s.
close_opening_windows() {
  local n
  for n in $(seq "$1"); do
    for _ in $(seq 200); do
      [ "$(grep -c "Tutorial panel [0-9]* shown" "$log" 2>/dev/null)" -ge "$n" ] && break
      sleep 0.1
    done
    [ "$(grep -c "Tutorial panel [0-9]* shown" "$log" 2>/dev/null)" -ge "$n" ] ||
      { fail "opening window $n of level_000 did not open"; return 1; }
    sleep 0.5
    if grep "Tutorial panel [0-9]* shown" "$log" | sed -n "${n}p" | grep -q "closed by its button"; then
      click_close_button || return 1
    else
      refresh_window
      point_at 40 400
      xdotool click 1
    fi
  done
  sleep 1
}

# Screen pixels of the centre of cell (x, y) of the first boards: 8 columns of 96 pixels from x 152 (odd half
# rows 48 further right), 16 half rows of 28 pixels from y 174.
cell_x() { echo $((152 + 96 * $1 + ($2 % 2) * 48)); }
cell_y() { echo $((174 + 28 * $1)); }

# Cells of the first boards (level_000 and level_001: 8 columns of 96 pixels from x 104, 16 half rows of 28
# from y 146) that show a brick's colour in picture $1, above the windows (rows 0 to 11, 96 cells, of which
# the exit and a hole take one or two: the dialogs' window starts at y 500, the panels' at y 606).
bricks_above_windows() {
  convert "$1" -depth 8 "$1.ppm"
  python3 - "$1.ppm" <<'PYTHON'
import sys
data = open(sys.argv[1], "rb").read()
parts = data.split(maxsplit=4)
w, pixels = int(parts[1]), parts[4]
def brick(x, y):
    cx, cy = 152 + 96 * x + (y % 2) * 48 - 18, 174 + 28 * y
    r, g, b = pixels[3 * (cy * w + cx):3 * (cy * w + cx) + 3]
    return ((r > 150 and g > 150 and b < 120) or (r > 150 and g < 110 and b < 110) or
            (g > 130 and r < 130 and b < 130) or (b > 150 and r < 120 and g < 150))
print(sum(1 for x in range(8) for y in range(12) if brick(x, y)))
PYTHON
}
