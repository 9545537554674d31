#!/usr/bin/env bash
# Three starts of pebbly-wayfare on one player folder, each with its own runtime folder (so that no second lock
# can keep them apart), over a pipe, a socket or a dangling link planted under the lock's name. The preloaded
# library given as $2 slows every look at, open, move and removal of the lock's entry, as a slow disk or a loaded
# machine spreads a start's steps, and the starts come a little apart, so that each meets the others halfway
# through their take-over: one game plays, the other two end at once with status 0, and nothing is left in the
# player folder but the lock file (no entry moved aside). Runs headless on SDL's offscreen driver.
set -u
program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
slow=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
work=$(mktemp -d)
pids=()
trap 'for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null; done; rm -rf "$work"' EXIT
cd "$work" || exit 1
# Each step of the take-over slowed by this much; the starts come half as far apart.
export PW_SLOW_LOCK_MS=150 PW_SLOW_LOCK_NAME="Pebbly WayfareMutex.lock"
# The preloaded library comes before the sanitizer's runtime in a sanitizer build; the game's objects are not
# what is checked here.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0:verify_asan_link_order=0"
export XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config \
  SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null PEBBLY_MSGBOX_ANSWER=ok
save="$XDG_DATA_HOME/Kelmo Interactive/Pebbly Wayfare/save"
lock="$save/Pebbly WayfareMutex.lock"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

alive() {
  local count=0 pid
  for pid in "${pids[@]}"; do kill -0 "$pid" 2>/dev/null && count=$((count + 1)); done
  echo "$count"
}

for plant in fifo socket dangling; do
  rm -rf "$save"
  mkdir -p "$save"
  case $plant in
  fifo) mkfifo "$lock" ;;
  socket) python3 -c 'import socket, sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])' "$lock" ;;
  dangling) ln -s "$work/no-such-file" "$lock" ;;
  esac
  pids=()
  began=$(date +%s%N)
  for n in 1 2 3; do
    mkdir -p -m 700 "$work/runtime.$plant.$n"
    XDG_RUNTIME_DIR="$work/runtime.$plant.$n" LD_PRELOAD="$slow" \
      timeout -s KILL 60 "$program" >"$plant.$n.out" 2>"$plant.$n.err" &
    pids+=($!)
    sleep 0.075
  done
  # A start that finds another running ends within a few seconds; two games would both play on.
  for _ in $(seq 150); do [ "$(alive)" -le 1 ] && break; sleep 0.1; done
  games=$(alive)
  echo "$plant: $games of 3 starts play on after $((($(date +%s%N) - began) / 1000000)) ms"
  [ "$games" = 1 ] || fail "$plant: $games games, wanted one"
  # The one that plays holds the lock on the plain file under the name and listens beside it. It may still be
  # loading, so it ends on SIGTERM with status 0 or 143; the others ended by themselves, with status 0.
  for n in 0 1 2; do
    pid=${pids[$n]}
    if kill -0 "$pid" 2>/dev/null; then
      [ -f "$lock" ] && [ ! -L "$lock" ] || fail "$plant: no plain lock file under the name while the game plays"
      [ -S "$save/Pebbly WayfareMutex.sock" ] || fail "$plant: the game that plays does not listen for later starts"
      kill -TERM "$pid"
      wait "$pid"
      rc=$?
      [ "$rc" = 0 ] || [ "$rc" = 143 ] || fail "$plant: the game ended on SIGTERM with status $rc"
    else
      wait "$pid"
      rc=$?
      [ "$rc" = 0 ] || { fail "$plant: start $((n + 1)) ended with status $rc"; cat "$plant.$((n + 1)).err"; }
    fi
  done
  pids=()
  # Only what the game keeps there (the socket of a game ended while it loaded goes with the next holder):
  # nothing hidden, nothing moved aside.
  left=$(cd "$save" && ls -A | grep -v -x -e "Pebbly WayfareMutex.lock" -e "Pebbly WayfareMutex.sock" -e "user.xml")
  [ -z "$left" ] || fail "$plant: left in the player folder: $left"
done

[ "$failures" = 0 ] || exit 1
echo "three starts: all checks passed"
