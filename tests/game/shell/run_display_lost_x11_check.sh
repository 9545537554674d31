#!/usr/bin/env bash
# The X server goes away under a running game (a logout, a remote session dropped), with no window manager: the
# game ends within 2 s as a quit ends it, with status 0, having saved what a quit saves, and leaves its lock as a
# quit does (the socket removed, the lock file released). Three cases, each on a virtual X server of its own that
# the check ends: a newcomer's first start (full screen, drawn in software) who names herself "Wanda", the server
# ended by SIGTERM: "Wanda" is in a whole user.xml that reads as XML; a
# windowed player drawing in 3-D whose window was moved, the server killed outright (SIGKILL): the settings keep
# the new place; and a server ended while the loading screen shows. Only the 2 s after the server's end are timed.
# Exit 77 (a skipped test) when Xvfb, xauth or xdotool is missing.
set -u
for tool in Xvfb xauth xdotool xwininfo; do
  command -v "$tool" >/dev/null 2>&1 || { echo "no $tool: skipped"; exit 77; }
done
program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
work=$(mktemp -d)
game=
server=
trap '[ -n "$game" ] && kill -KILL "$game" 2>/dev/null; [ -n "$server" ] && kill -KILL "$server" 2>/dev/null; rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir -m 700 runtime
# The system's X and GL libraries allocate for the life of the process; a sanitizer build's leak report would be
# about them.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
export XDG_RUNTIME_DIR=$work/runtime XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config SDL_VIDEODRIVER=x11 \
  SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null PEBBLY_MSGBOX_ANSWER=ok
product="$XDG_DATA_HOME/Kelmo Interactive/Pebbly Wayfare"
save="$product/save"
user="$save/user.xml"
log="$product/log/log_0.html"
settings="$XDG_CONFIG_HOME/Kelmo Interactive/Pebbly Wayfare/settings.reg"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Starts a virtual X server of 1280 x 1024 that only holders of a fresh cookie may reach; sets server and DISPLAY.
start_server() {
  local cookie number=
  cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
  rm -f server.auth client.auth display.txt
  touch server.auth client.auth
  xauth -q -f server.auth add :0 . "$cookie"
  Xvfb -displayfd 3 -nolisten tcp -auth server.auth -screen 0 1280x1024x24 3>display.txt 2>>xvfb.log &
  server=$!
  # Ended on purpose: the shell need not report how.
  disown "$server"
  for _ in $(seq 300); do
    number=$(head -1 display.txt 2>/dev/null)
    [ -n "$number" ] && break
    kill -0 "$server" 2>/dev/null || break
    sleep 0.1
  done
  [ -n "$number" ] || { cat xvfb.log; echo "FAIL: Xvfb did not start"; exit 1; }
  export XAUTHORITY=$work/client.auth DISPLAY=:$number
  xauth -q -f "$XAUTHORITY" add "$DISPLAY" . "$cookie"
}

# Ends the server (if still running) and waits until it is gone.
stop_server() {
  kill "$server" 2>/dev/null
  for _ in $(seq 100); do
    kill -0 "$server" 2>/dev/null || break
    sleep 0.05
  done
  server=
}

# Waits until the file holds the text, or the game ended, or two minutes went by; true when the text came.
wait_for() {
  local file=$1 text=$2 until=$(($(date +%s) + 120))
  while ! grep -qF -- "$text" "$file" 2>/dev/null; do
    if ! kill -0 "$game" 2>/dev/null || [ "$(date +%s)" -ge "$until" ]; then break; fi
    sleep 0.1
  done
  grep -qF -- "$text" "$file" 2>/dev/null
}

# Starts the game (output to NAME.out and NAME.err) on a fresh log; sets game.
launch() {
  rm -f "$log"
  "$program" >"$1.out" 2>"$1.err" &
  game=$!
}

# The game's window id.
game_window() {
  xdotool search --onlyvisible --name "^Pebbly Wayfare$" 2>/dev/null | tail -1
}

# Ends the X server by the signal and sees the game end within 2 s; sets rc (the game's status).
end_server() {
  local name=$1 signal=$2 began elapsed=0
  began=$(date +%s%N)
  kill "-$signal" "$server"
  while kill -0 "$game" 2>/dev/null && [ "$elapsed" -lt 2000 ]; do
    sleep 0.05
    elapsed=$((($(date +%s%N) - began) / 1000000))
  done
  if kill -0 "$game" 2>/dev/null; then
    fail "$name: still running $elapsed ms after the X server's end"
    kill -KILL "$game"
  fi
  wait "$game"
  rc=$?
  game=
  stop_server
  echo "$name: status $rc, $elapsed ms after the X server's end (SIG$signal)"
}

# What a quit leaves: status 0, a whole player file, the lock's socket removed and its file released, nothing
# written beside the saved files.
expect_quit() {
  local name=$1
  [ "$rc" = 0 ] || { fail "$name: exit status $rc, wanted 0 (a quit)"; tail -n 5 "$name.err"; }
  grep -qF "is gone: ending as a quit does" "$name.err" || fail "$name: stderr does not say the display is gone"
  tail -c 8 "$user" | grep -qF "</root>" || fail "$name: the player file is not whole"
  if command -v python3 >/dev/null; then
    python3 -c 'import sys, xml.etree.ElementTree as ET; ET.parse(sys.argv[1])' "$user" 2>/dev/null ||
      fail "$name: the player file does not read as XML"
  fi
  [ -e "$save/Pebbly WayfareMutex.sock" ] && fail "$name: the lock's socket is left behind"
  flock -n "$save/Pebbly WayfareMutex.lock" true || fail "$name: the lock is still held"
  for left in "$save"/*.tmp "$user".*; do
    [ -e "$left" ] && fail "$name: left beside the saved files: $left"
  done
  return 0
}

# A setting's value as a signed number; empty when it is missing.
setting() {
  local hex n
  hex=$(sed -n "s/^\"$1\"=dword:\([0-9a-fA-F]*\).*/\1/p" "$settings" | head -1)
  [ -n "$hex" ] || return 0
  n=$((16#$hex))
  [ "$n" -ge 2147483648 ] && n=$((n - 4294967296))
  echo "$n"
}

# A newcomer names herself at her first start (full screen, software), and the server ends.
start_server
launch newcomer
wait_for "$log" "creating game class" || fail "newcomer: the game did not reach its menu"
sleep 2 # the name entry opens with the game screen's first update
window=$(game_window)
if [ -n "$window" ]; then
  xdotool windowfocus --sync "$window" 2>/dev/null
  # The edit box holds the default name, selected: typing replaces it.
  xdotool type --delay 60 Wanda
  xdotool key Return
  sleep 1
else
  fail "newcomer: no window"
fi
end_server newcomer TERM
expect_quit newcomer
grep -qF 'user_qty="1"' "$user" && grep -qF 'name="Wanda"' "$user" ||
  { fail "newcomer: Wanda is not in the player file"; cat "$user"; }
[ -n "$(setting ScreenMode)" ] || fail "newcomer: the settings were not written"

# A windowed player drawing in 3-D moves the window, and the server is killed outright.
printf '[""]\n"ScreenMode"=dword:00000000\n"Is3D"=dword:00000001\n' >"$settings"
sed -i 's/fullscreen="1"/fullscreen="0"/' "$user"
start_server
launch windowed
wait_for "$log" "creating game class" || fail "windowed: the game did not reach its menu"
sleep 1
window=$(game_window)
[ -n "$window" ] || fail "windowed: no window"
xdotool windowmove "$window" 200 150 2>/dev/null
moved=
for _ in $(seq 20); do
  sleep 0.25
  at=$(xwininfo -id "$window" 2>/dev/null | awk '/Absolute upper-left X:/ {x=$NF} /Absolute upper-left Y:/ {y=$NF} END {print x "," y}')
  [ "$at" = "200,150" ] && { moved=1; break; }
done
[ -n "$moved" ] || fail "windowed: the window did not move (at $at)"
sleep 0.5 # the move reaches the game's queue
end_server windowed KILL
expect_quit windowed
[ "$(setting PreferredX),$(setting PreferredY)" = "200,150" ] ||
  fail "windowed: the settings keep $(setting PreferredX),$(setting PreferredY), the window was left at 200,150"
grep -qF 'name="Wanda"' "$user" || fail "windowed: Wanda is gone"

# The server ends while the loading screen shows.
start_server
launch loading
wait_for "$log" "creating loading screen object" || fail "loading: no loading screen"
end_server loading TERM
expect_quit loading
grep -qF 'name="Wanda"' "$user" || fail "loading: Wanda is gone"

[ "$failures" = 0 ] || exit 1
echo "display lost: all checks passed"
