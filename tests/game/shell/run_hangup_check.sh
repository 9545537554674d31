#!/usr/bin/env bash
# The terminal that started the game closes (SIGHUP) while the game runs: the game ends within 2 s as a quit ends
# it, with status 0, having saved what a quit saves, and leaves its lock as a quit does (the socket removed, the
# lock file released). A newcomer's first start, at its name entry: the player it made is in a whole user.xml and
# the settings are written. The same when the game's output went into a program that the closing terminal ended
# first (its writes then find no reader). SIGHUP while the game starts ends it within 2 s too. Runs headless on
# SDL's offscreen driver; only the 2 s after a signal are timed, every wait for the game itself is as long as a
# slow build needs.
set -u
source "$(dirname "${BASH_SOURCE[0]}")/check_setup.sh"
reader=
trap '[ -n "$game" ] && kill -KILL "$game" 2>/dev/null; [ -n "$reader" ] && kill -KILL "$reader" 2>/dev/null; rm -rf "$work"' EXIT

# Waits until the file holds the text, or the game ended, or two minutes went by; true when the text came.
wait_for() {
  local file=$1 text=$2 until=$(($(date +%s) + 120))
  while ! grep -qF -- "$text" "$file" 2>/dev/null; do
    if ! kill -0 "$game" 2>/dev/null || [ "$(date +%s)" -ge "$until" ]; then break; fi
    sleep 0.1
  done
  grep -qF -- "$text" "$file" 2>/dev/null
}

# Sends SIGHUP to the game and sees it end within 2 s; sets rc (the game's status).
hang_up() {
  local name=$1 began elapsed=0
  began=$(date +%s%N)
  kill -HUP "$game"
  while kill -0 "$game" 2>/dev/null && [ "$elapsed" -lt 2000 ]; do
    sleep 0.05
    elapsed=$((($(date +%s%N) - began) / 1000000))
  done
  if kill -0 "$game" 2>/dev/null; then
    fail "$name: still running $elapsed ms after SIGHUP"
    kill -KILL "$game"
  fi
  # (The shell's own word on a game its signal ended is left out.)
  { wait "$game"; } 2>/dev/null
  rc=$?
  game=
  echo "$name: status $rc, $elapsed ms after SIGHUP"
}

# A first start on fresh folders, at its name entry (the game screen makes the newcomer's player at its first
# update); the game's output goes to $2.
first_start_at_name_entry() {
  rm -rf "$XDG_DATA_HOME" "$XDG_CONFIG_HOME"
  "$program" >"$2" 2>&1 &
  game=$!
  wait_for "$log" "creating game class" || fail "$1: the game did not reach its menu"
  # Well past that update, also in a sanitizer build on a busy machine.
  sleep 3
}

# What a quit leaves: status 0, the newcomer's player in a whole player file, the settings written, the lock's
# socket removed and its file released, nothing written beside the saved files.
expect_quit() {
  local name=$1
  [ "$rc" = 0 ] || { fail "$name: exit status $rc, wanted 0 (a quit)"; [ -f "$name.out" ] && tail -n 5 "$name.out"; }
  tail -c 8 "$user" | grep -qF "</root>" || fail "$name: the player file is not whole"
  grep -qF 'user_qty="1"' "$user" && grep -qF '<user_0 name="' "$user" ||
    { fail "$name: the newcomer's player is not in the player file"; cat "$user"; }
  grep -qF '"ScreenMode"' "$settings" 2>/dev/null || fail "$name: the settings were not written"
  [ -e "$save/Pebbly WayfareMutex.sock" ] && fail "$name: the lock's socket is left behind"
  flock -n "$save/Pebbly WayfareMutex.lock" true || fail "$name: the lock is still held"
  for left in "$save"/*.tmp "$user".*; do
    [ -e "$left" ] && fail "$name: left beside the saved files: $left"
  done
  return 0
}

first_start_at_name_entry menu menu.out
hang_up menu
expect_quit menu

# The output went through a pipe into a program (tee, a terminal's reader) that ended first.
mkfifo output.fifo
cat output.fifo >/dev/null &
reader=$!
first_start_at_name_entry piped output.fifo
kill "$reader"
wait "$reader" 2>/dev/null
reader=
hang_up piped
expect_quit piped

# SIGHUP while the game starts (its log begun, no menu yet): by the signal before the main loop runs, as a quit
# once it does.
rm -rf "$XDG_DATA_HOME"
"$program" >starting.out 2>&1 &
game=$!
wait_for "$log" "Pebbly Wayfare starting" || fail "starting: the game did not begin its log"
hang_up starting
[ "$rc" = 129 ] || [ "$rc" = 0 ] || fail "starting: exit status $rc, wanted 129 (the signal) or 0 (a quit)"
[ -e "$save/Pebbly WayfareMutex.lock" ] && { flock -n "$save/Pebbly WayfareMutex.lock" true || fail "starting: the lock is still held"; }

[ "$failures" = 0 ] || exit 1
echo "hang-up: all checks passed"
