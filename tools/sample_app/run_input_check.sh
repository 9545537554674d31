#!/usr/bin/env bash
# Starts pebbly-sample in a fresh virtual X server, sends it real key presses, typing and clicks with
# xdotool, and checks that the application received each of them through its message queue (it prints one
# line per event with --events). Also checks the window's place, that a second start exits 0 at once,
# that Alt+F4 closes it cleanly, and that a full-screen start and SIGTERM end with code 0.
# Exit 77 (a skipped test) when xvfb-run or xdotool is missing.
set -u
program=$1
if [ "${2:-}" != "--inside" ]; then
  command -v xvfb-run >/dev/null 2>&1 || { echo "no xvfb-run: skipped"; exit 77; }
  command -v xdotool >/dev/null 2>&1 || { echo "no xdotool: skipped"; exit 77; }
  # The system's X and GL libraries allocate for the life of the process; a sanitizer build's leak report
  # would be about them.
  export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$program" --inside
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir -m 700 runtime
export XDG_RUNTIME_DIR=$work/runtime XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config SDL_VIDEODRIVER=x11 \
  PEBBLY_MSGBOX_ANSWER=ok
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Waits until the file holds a line matching the pattern (at most about 20 s).
wait_for() {
  local file=$1 pattern=$2
  for _ in $(seq 200); do
    grep -qE "$pattern" "$file" 2>/dev/null && return 0
    sleep 0.1
  done
  fail "no line matching '$pattern' in $file"
  return 1
}

expect() {
  grep -qxE "$2" "$1" || fail "missing line '$2'"
}

# --- Windowed: input through the queue ---------------------------------------------------------------------
"$program" --events >out.txt 2>err.txt &
pid=$!
wait_for out.txt '^active$' || { cat out.txt err.txt; kill "$pid"; exit 1; }
window=$(timeout 20 xdotool search --sync --name "Pebbly Sample" | head -1)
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
