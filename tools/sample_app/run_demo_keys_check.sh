#!/usr/bin/env bash
# Records pebbly-sample in a fresh virtual X server while xdotool moves, clicks and types, then plays the
# demo back and presses the playback keys: P (pause; the program must idle, not spin), P again, 0 (jump to
# the end), J (its box answered with Return), M and N (at the end, where nothing is left to run). The
# replay must match the recording step for step up to where it stopped, and SIGTERM must end the player
# within a second with code 0.
# Exit 77 (a skipped test) when xvfb-run or xdotool is missing.
# shellcheck source=x11_check_common.sh
source "$(dirname "$0")/x11_check_common.sh" "$@"

# Processor time of the process in clock ticks (user + system).
cpu_ticks() {
  awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null || echo 0
}

# Fails when the process used more than half of one processor over a second (it spins).
expect_idle() {
  local pid=$1 what=$2 hz before after
  hz=$(getconf CLK_TCK)
  before=$(cpu_ticks "$pid")
  sleep 1
  after=$(cpu_ticks "$pid")
  [ $((after - before)) -le $((hz / 2)) ] || fail "$what: $((after - before)) of $hz ticks in a second"
}

expect_alive() {
  kill -0 "$1" 2>/dev/null || fail "the player ended after $2"
}

# --- Recording: real input for about three seconds; the run ends itself, so no close is recorded --------
"$program" --events --quit-after 3000 --hash-file rec.txt -record -demofile="$work/keys.dmo" >rec.out 2>err.txt &
pid=$!
wait_for rec.out '^ready ' || { report; kill "$pid"; exit 1; }
window=$(find_window "Pebbly Sample")
[ -n "$window" ] || { fail "window not found"; kill "$pid"; exit 1; }
xdotool mousemove --window "$window" 100 120 click 1
xdotool key --window "$window" Right
xdotool type --window "$window" hi
xdotool mousemove --window "$window" 300 200 click 3
xdotool mousemove --window "$window" 400 300
timeout 20 tail --pid="$pid" -f /dev/null
wait "$pid" || fail "recording exited with $?"
[ -s keys.dmo ] || { fail "no demo written"; report; exit 1; }

# --- Playback with the playback keys ----------------------------------------------------------------------
"$program" --events --hash-file play.txt -play -demofile="$work/keys.dmo" >play.out 2>>err.txt &
pid=$!
wait_for play.out '^ready ' || { report; kill "$pid"; exit 1; }
window=$(find_window "Pebbly Sample")
[ -n "$window" ] || { fail "window not found"; kill "$pid"; exit 1; }
sleep 0.3
xdotool key --window "$window" p
sleep 0.3
paused=$(wc -l <play.txt)
expect_idle "$pid" "paused"
[ "$(wc -l <play.txt)" = "$paused" ] || fail "updates ran while paused"
xdotool key --window "$window" p
sleep 0.3
expect_alive "$pid" "P"
[ "$(wc -l <play.txt)" -gt "$paused" ] || fail "playback did not resume after the second P"

xdotool key --window "$window" 0
sleep 0.5
expect_alive "$pid" "0"
ended=$(wc -l <play.txt)
# The demo ends at the recording's last update (a cycle may have run an update past it).
[ "$ended" -ge $(($(wc -l <rec.txt) - 2)) ] || fail "the jump stopped after $ended updates"
# J opens the jump box, which holds the player until it is answered: Return answers with an empty time,
# which lies behind the end and changes nothing.
for key in j Return m n; do
  xdotool key --window "$window" "$key"
  sleep 0.2
  expect_alive "$pid" "$key"
done
expect_idle "$pid" "held at the end"
[ "$(wc -l <play.txt)" = "$ended" ] || fail "updates ran past the end of the demo"
cmp -s play.txt <(head -n "$(wc -l <play.txt)" rec.txt) || fail "the replay differs from the recording"

kill -TERM "$pid"
for _ in $(seq 10); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
  fail "the player did not end within a second of SIGTERM"
  kill -KILL "$pid"
fi
wait "$pid"
code=$?
[ "$code" = 0 ] || fail "exit code $code after SIGTERM"
grep -qx 'exited' play.out || fail "the player did not shut down cleanly"

if [ "$failures" != 0 ]; then
  report
  exit 1
fi
echo "sample application playback keys: ok"
