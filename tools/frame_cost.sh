#!/usr/bin/env bash
# What a frame costs a player's machine: each program given runs the game's screens under a virtual X server
# of its own, and for each screen the processor time the whole process took (utime + stime of
# /proc/PID/stat, every thread) over SECONDS of wall time is printed as a percentage of one core, beside the
# frames it presented in that time (counted at SDL's present call by pw_present_counter, so any build of the
# game can be measured, one that knows nothing of it too). The programs take turns screen by screen, so a
# before and an after build are measured side by side under the same load; the machine's load is printed too.
#
#   tools/frame_cost.sh [--seconds N] [--screens "menu map level_000"] [--counter LIB] PROGRAM [PROGRAM...]
#
# Screens: menu (the main menu, a saved player), map (the level map, opened from the main menu), level_NNN
# (Play with a saved player who goes on at that level, the intro skipped, measured once the board has settled).
# The counter library defaults to the first pw_present_counter.so found beside a program. Each program finds its
# content beside it, as the game does. Needs Xvfb, xauth, xdotool and python3.
set -u
seconds=10
screens="menu map level_000"
counter=
while [ $# -gt 0 ]; do
  case "$1" in
  --seconds) seconds=$2; shift 2 ;;
  --screens) screens=$2; shift 2 ;;
  --counter) counter=$2; shift 2 ;;
  --inside) shift; inside=1 ;;
  *) break ;;
  esac
done
[ $# -ge 1 ] || { sed -n '2,16p' "$0"; exit 2; }
programs=()
for program in "$@"; do
  programs+=("$(cd "$(dirname "$program")" && pwd)/$(basename "$program")")
done
if [ -z "$counter" ]; then
  for program in "${programs[@]}"; do
    [ -f "$(dirname "$program")/pw_present_counter.so" ] && { counter=$(dirname "$program")/pw_present_counter.so; break; }
  done
fi
[ -n "$counter" ] || counter=pw_present_counter.so
counter=$(cd "$(dirname "$counter")" && pwd)/$(basename "$counter")
[ -f "$counter" ] || { echo "no present counter at $counter (build the target pw_present_counter)"; exit 2; }
for tool in xdotool python3; do
  command -v "$tool" >/dev/null 2>&1 || { echo "no $tool"; exit 2; }
done

if [ -z "${inside:-}" ]; then
  exec "$(dirname "$0")/xvfb_run.sh" -s "-screen 0 1280x1024x24" "$0" --inside --seconds "$seconds" \
    --screens "$screens" --counter "$counter" "${programs[@]}"
fi

work=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
export SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null PEBBLY_MSGBOX_ANSWER=ok

# "x y" of the middle of widget $2 in the gui description $1.
point() {
  python3 - "$1" "$2" <<'PY'
import sys, xml.etree.ElementTree as ET
for group in ET.parse(sys.argv[1]).getroot():
    for widget in group:
        if widget.get("id") == sys.argv[2]:
            x, y = int(widget.get("x", "0")), int(widget.get("y", "0"))
            w, h = int(widget.get("w", "20")), int(widget.get("h", "20"))
            print(x + w // 2, y + h // 2)
            sys.exit(0)
sys.exit(1)
PY
}

# Waits (at most about 90 s) until file $1 holds a line matching $2.
wait_for() {
  for _ in $(seq 900); do
    grep -qE "$2" "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

window_of() {
  xdotool search --onlyvisible --name "^Pebbly Wayfare$" 2>/dev/null | tail -1
}

# Clicks widget $2 of the gui description beside program $1.
click() {
  local at window
  at=$(point "$(dirname "$1")/content/gui.xml" "$2") || return 1
  window=$(window_of)
  # shellcheck disable=SC2086
  xdotool mousemove --window "$window" $at click 1
}

# utime + stime of process $1 in clock ticks.
cpu_ticks() {
  awk '{print $14 + $15}' "/proc/$1/stat"
}

# Runs program $1 on screen $2 and prints "cpu% fps", or "failed: why".
measure() {
  local program=$1 screen=$2 home="$work/run" log
  rm -rf "$home"
  mkdir -p "$home/runtime" "$home/data" "$home/config"
  chmod 700 "$home/runtime"
  local product="$home/data/Kelmo Interactive/Pebbly Wayfare"
  mkdir -p "$product/save"
  log="$product/log/log_0.html"
  local next=
  case "$screen" in level_*) next=" next_level=\"content/level/$screen.xml\"" ;; esac
  cat >"$product/save/user.xml" <<XML
<?xml version="1.0" encoding="utf-8"?>
<root user_qty="1" last_user="0"><user_0 name="Tester" fullscreen="0" custom_cur="0" simple_cur="0" sfx_volume="1" mus_volume="1" sound_muted="0" difficulty="1"$next/></root>
XML
  local count="$home/presents"
  (cd "$home" && XDG_RUNTIME_DIR="$home/runtime" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" \
    PW_PRESENT_COUNT_FILE="$count" LD_PRELOAD="$counter" exec "$program" >"$home/out.txt" 2>"$home/err.txt") &
  pid=$!
  # Every build says so when the game screen is made at the end of loading; the menu fades in after it.
  if ! wait_for "$log" "creating game class"; then
    echo "failed: no main menu"
    kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; pid=
    return
  fi
  sleep 5 # the game screen joins and the menu fades in
  case "$screen" in
  menu) ;;
  map) click "$program" 4 && sleep 2 ;;
  level_*)
    click "$program" 6 && sleep 1.5 && click "$program" 11409
    wait_for "$log" "creating game field of class" || echo "(no field) " >&2
    sleep 6 # the board slides in and its opening wave lands
    ;;
  esac
  # The pointer rests where the last click left it, as a player's hand would.
  local ticks0 ticks1 frames0 frames1 hz
  hz=$(getconf CLK_TCK)
  ticks0=$(cpu_ticks "$pid")
  frames0=$(tr -d ' ' <"$count" 2>/dev/null)
  sleep "$seconds"
  ticks1=$(cpu_ticks "$pid")
  frames1=$(tr -d ' ' <"$count" 2>/dev/null)
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  pid=
  awk -v t0="$ticks0" -v t1="$ticks1" -v f0="${frames0:-0}" -v f1="${frames1:-0}" -v hz="$hz" -v s="$seconds" \
    'BEGIN {printf "%5.1f %% %6.1f fps\n", 100 * (t1 - t0) / hz / s, (f1 - f0) / s}'
}

echo "load before: $(uptime)"
printf "%-10s %-50s %s\n" screen program "cpu of one core, frames presented a second ($seconds s)"
for screen in $screens; do
  for program in "${programs[@]}"; do
    printf "%-10s %-50s %s\n" "$screen" "$program" "$(measure "$program" "$screen")"
  done
done
echo "load after: $(uptime)"
