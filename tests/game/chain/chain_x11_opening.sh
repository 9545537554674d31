# Sourced after game_x11_player.sh by the checks that play on level_000 without reading its opening: the
# first board greets a newcomer (Old Moss's greeting and the hero's reply, once the board is dealt) and then
# shows its first-chain panel; a check that wants the board closes them first with the window's button.

# Closes the first $1 windows of group 25 (3 on level_000 with tutorials on: the greeting, the reply and the
# first-chain panel), each once the log has named it, with a click on its close button; then waits for the
# last one's fade. Fails when a window does not open within 20 s.
close_opening_windows() {
  local n at cx cy
  for n in $(seq "$1"); do
    for _ in $(seq 200); do
      [ "$(grep -c "Tutorial panel [0-9]* shown" "$log" 2>/dev/null)" -ge "$n" ] && break
      sleep 0.1
    done
    [ "$(grep -c "Tutorial panel [0-9]* shown" "$log" 2>/dev/null)" -ge "$n" ] ||
      { fail "opening window $n of level_000 did not open"; return 1; }
    sleep 0.5
    at=$(close_button_at) || { fail "no close button in gui.xml"; return 1; }
    read -r cx cy <<<"$at"
    refresh_window
    point_at $((cx + 12)) $((cy + 12))
    sleep 0.2
    xdotool click 1
    sleep 0.3
  done
  sleep 1
}
