#!/usr/bin/env bash
# Starts pebbly-sample in a fresh virtual X server, sends it real key presses, typing and clicks with
# xdotool, and checks that the application received each of them through its message queue (it prints one
# line per event with --events). Also checks the window's place, that a second start exits 0 at once,
# that Alt+F4 closes it cleanly, and that a full-screen start and SIGTERM end with code 0.
# Exit 77 (a skipped test) when xvfb-run or xdotool is missing.
# shellcheck source=x11_check_common.sh
source "$(dirname "$0")/x11_check_common.sh" "$@"

expect() {
  grep -qxE "$2" "$1" || fail "missing line '$2'"
}

# --- Windowed: input through the queue ---------------------------------------------------------------------
"$program" --events >out.txt 2>err.txt &
pid=$!
wait_for out.txt '^active$' || { cat out.txt err.txt; kill "$pid"; exit 1; }
window=$(find_window "Pebbly Sample")
[ -n "$window" ] || { fail "window not found"; kill "$pid"; exit 1; }

# 640 x 480 centred in the 1280 x 1024 work area: x = 320, y = trunc(0.382 x 544) = 207.
expect out.txt 'ready windowed 320 207 640 480 [0-9]+ Hz'

xdotool key --window "$window" a
xdotool type --window "$window" hi
xdotool key --window "$window" Return BackSpace shift+b ctrl+c
xdotool mousemove --window "$window" 50 60 click 1
xdotool click --repeat 2 --delay 60 3
xdotool click 4
wait_for out.txt '^wheel 1$'

# A second start finds the first one running and leaves with code 0.
timeout 20 "$program" --events >second.txt 2>&1
second=$?
[ "$second" = 0 ] || fail "second instance exited with $second"
grep -q '^ready' second.txt && fail "second instance opened a window"

# The window is gone before the key-up can be sent to it; that complaint is expected.
xdotool key --window "$window" alt+F4 2>/dev/null
timeout 20 tail --pid="$pid" -f /dev/null
wait "$pid"
code=$?
[ "$code" = 0 ] || fail "exit code $code after Alt+F4"

for line in 'key-down 65' 'char 97' 'key-up 65' 'char 104' 'char 105' 'key-down 13' 'char 13' 'char 8' \
    'key-down 16' 'char 66' 'key-down 17' 'char 3' 'mouse-down 50 60 1' 'mouse-up 50 60 1' 'mouse-down 50 60 -1' \
    'mouse-down 50 60 -2' 'mouse-up 50 60 -1' 'wheel 1' 'close-requested' 'key-down 115' 'exited'; do
  expect out.txt "$line"
done

# --- Full screen, ended by SIGTERM (a close request) ------------------------------------------------------
# Fresh settings: the windowed run saved its screen mode, which a start prefers to the built-in one.
XDG_CONFIG_HOME=$work/config-full "$program" --events --fullscreen >full.txt 2>>err.txt &
pid=$!
wait_for full.txt '^ready ' && expect full.txt 'ready fullscreen 0 0 640 480 [0-9]+ Hz'
kill -TERM "$pid"
timeout 20 tail --pid="$pid" -f /dev/null
wait "$pid"
code=$?
[ "$code" = 0 ] || fail "exit code $code after SIGTERM"
expect full.txt 'close-requested'
expect full.txt 'exited'

if [ "$failures" != 0 ]; then
  echo "--- windowed run"; cat out.txt; echo "--- full-screen run"; cat full.txt; echo "--- stderr"; tail -20 err.txt
  exit 1
fi
echo "sample application input: ok"
