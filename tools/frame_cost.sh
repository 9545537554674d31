#!/usr/bin/env bash
# What a frame costs a player's machine: each program given runs the game's screens under a virtual X server
# of its own, and for each screen the processor time the whole process took (utime + stime of
# /proc/PID/stat, every thread) over SECONDS of wall time is printed as a percentage of one core, beside the
# frames it presented in that time (counted at SDL's present calls by pw_present_counter, so any build of the
# game can be measured, one that knows nothing of it too) and its resident memory at the end (VmRSS, and the
# peak so far, VmHWM). The programs take turns screen by screen, so a before and an after build are measured
# side by side under the same load; the machine's load is printed too.
#
#   tools/frame_cost.sh [--seconds N] [--screens "menu map level_000"] [--counter LIB]
#                       [--size WxH] [--fullscreen] [--wm] [--3d] PROGRAM [PROGRAM...]
#
# Screens: menu (the main menu, a saved player), map (the level map, opened from the main menu), level_NNN
# (Play with a saved player who goes on at that level, the intro skipped, measured once the board has settled).
# --size sets the virtual screen (default 1280x1024); a screen no larger than the game makes it start full
# screen whatever the player chose. --fullscreen measures the player who chose full screen, as a first start
# does; it implies --wm, a window manager (openbox) on the virtual screen, without which a full-screen window
# stays at its own size in the corner. --wm alone measures windowed under the same window manager.
# The counter library defaults to the first pw_present_counter.so found beside a program. Each program finds its
# content beside it, as the game does. Needs Xvfb, xauth, xdotool and python3 (and openbox for --wm).
set -u
seconds=10
screens="menu map level_000"
counter=
size=1280x1024
fullscreen=0
wm=0
threed=0
while [ $# -gt 0 ]; do
  case "$1" in
  --seconds) seconds=$2; shift 2 ;;
  --screens) screens=$2; shift 2 ;;
  --counter) counter=$2; shift 2 ;;
  --size) size=$2; shift 2 ;;
  --fullscreen) fullscreen=1; wm=1; shift ;;
  --wm) wm=1; shift ;;
  --3d) threed=1; shift ;;
  --inside) shift; inside=1 ;;
  *) break ;;
  esac
done
[ $# -ge 1 ] || { sed -n '2,20p' "$0"; exit 2; }
[[ $size =~ ^[0-9]+x[0-9]+$ ]] || { echo "--size wants WxH, not $size"; exit 2; }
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
tools=(xdotool python3)
[ "$wm" = 1 ] && tools+=(openbox)
for tool in "${tools[@]}"; do
  command -v "$tool" >/dev/null 2>&1 || { echo "no $tool"; exit 2; }
done

if [ -z "${inside:-}" ]; then
  flags=()
  [ "$fullscreen" = 1 ] && flags+=(--fullscreen)
  [ "$wm" = 1 ] && flags+=(--wm)
  [ "$threed" = 1 ] && flags+=(--3d)
  exec "$(dirname "$0")/xvfb_run.sh" -s "-screen 0 ${size}x24" "$0" --inside --seconds "$seconds" \
    --screens "$screens" --counter "$counter" --size "$size" "${flags[@]}" "${programs[@]}"
fi

work=$(mktemp -d)
pid=
wm_pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null && wait "$wm_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
if [ "$wm" = 1 ]; then
  mkdir -p "$work/wm"
  # A configuration of its own, so nothing of the user's desktop settings comes in.
  HOME="$work/wm" XDG_CONFIG_HOME="$work/wm" openbox >"$work/wm/log.txt" 2>&1 &
  wm_pid=$!
  # The window manager is up once it answers for the desktops it manages.
  for _ in $(seq 100); do
    xdotool get_num_desktops >/dev/null 2>&1 && break
    sleep 0.1
  done
  xdotool get_num_desktops >/dev/null 2>&1 || { echo "openbox did not start:"; cat "$work/wm/log.txt"; exit 1; }
fi
export SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null PEBBLY_MSGBOX_ANSWER=ok

# "x y" in a window of $3 x $4 pixels of the middle of widget $2 in the gui description $1: the game's
# picture (its size from game_app.xml beside the gui description) is scaled to fit the window and centred,
# as full screen shows it; a window of the game's own size maps 1:1.
point() {
  python3 - "$1" "$2" "$3" "$4" <<'PY'
import os, sys, xml.etree.ElementTree as ET
app = ET.parse(os.path.join(os.path.dirname(sys.argv[1]), "game_app.xml")).getroot()
game_w, game_h = 1024, 768
for node in app.iter():
    game_w = int(node.get("mWidth", game_w))
    game_h = int(node.get("mHeight", game_h))
win_w, win_h = int(sys.argv[3]), int(sys.argv[4])
scale = min(win_w / game_w, win_h / game_h)
left, top = (win_w - game_w * scale) / 2, (win_h - game_h * scale) / 2
for group in ET.parse(sys.argv[1]).getroot():
    for widget in group:
        if widget.get("id") == sys.argv[2]:
            x, y = int(widget.get("x", "0")), int(widget.get("y", "0"))
            # A button sized by its image says 0: a point just inside its corner.
            w, h = int(widget.get("w", "0")) or 20, int(widget.get("h", "0")) or 20
            print(round(left + (x + w // 2) * scale), round(top + (y + h // 2) * scale))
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
  local at window WIDTH=0 HEIGHT=0
  window=$(window_of)
  eval "$(xdotool getwindowgeometry --shell "$window" | grep -E '^(WIDTH|HEIGHT)=[0-9]+$')"
  at=$(point "$(dirname "$1")/content/gui.xml" "$2" "$WIDTH" "$HEIGHT") || return 1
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
<root user_qty="1" last_user="0"><user_0 name="Tester" fullscreen="$fullscreen" custom_cur="0" simple_cur="0" sfx_volume="1" mus_volume="1" sound_muted="0" difficulty="1"$next/></root>
XML
  if [ "$fullscreen" = 1 ] || [ "$threed" = 1 ]; then
    # The screen mode the last run left, which a saved player's start follows, and hardware acceleration as
    # the player left it.
    local settings="$home/config/Kelmo Interactive/Pebbly Wayfare"
    mkdir -p "$settings"
    {
      printf '[""]\n'
      [ "$fullscreen" = 1 ] && printf '"ScreenMode"=dword:00000001\n'
      [ "$threed" = 1 ] && printf '"Is3D"=dword:00000001\n'
    } >"$settings/settings.reg"
  fi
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
  # The window's size as shown (full screen covers the screen), and the pointer rests where the last click
  # left it, as a player's hand would.
  local shown WIDTH=0 HEIGHT=0
  eval "$(xdotool getwindowgeometry --shell "$(window_of)" 2>/dev/null | grep -E '^(WIDTH|HEIGHT)=[0-9]+$')"
  shown=${WIDTH}x${HEIGHT}
  local ticks0 ticks1 frames0 frames1 hz
  hz=$(getconf CLK_TCK)
  ticks0=$(cpu_ticks "$pid")
  frames0=$(tr -d ' ' <"$count" 2>/dev/null)
  sleep "$seconds"
  ticks1=$(cpu_ticks "$pid")
  frames1=$(tr -d ' ' <"$count" 2>/dev/null)
  local rss peak
  rss=$(awk '/^VmRSS:/ {printf "%.0f", $2 / 1024}' "/proc/$pid/status" 2>/dev/null)
  peak=$(awk '/^VmHWM:/ {printf "%.0f", $2 / 1024}' "/proc/$pid/status" 2>/dev/null)
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  pid=
  awk -v t0="$ticks0" -v t1="$ticks1" -v f0="${frames0:-0}" -v f1="${frames1:-0}" -v hz="$hz" -v s="$seconds" \
    -v shown="$shown" -v rss="${rss:-?}" -v peak="${peak:-?}" \
    'BEGIN {printf "%5.1f %% %6.1f fps  window %s  rss %s MB (peak %s)\n", 100 * (t1 - t0) / hz / s, (f1 - f0) / s, shown, rss, peak}'
}

mode=windowed
[ "$fullscreen" = 1 ] && mode="full screen"
[ "$wm" = 1 ] && mode="$mode, openbox"
[ "$threed" = 1 ] && mode="$mode, 3-D on"
echo "screen ${size}, the player chose $mode"
echo "load before: $(uptime)"
printf "%-10s %-50s %s\n" screen program "cpu of one core, frames presented a second ($seconds s)"
for screen in $screens; do
  for program in "${programs[@]}"; do
    printf "%-10s %-50s %s\n" "$screen" "$program" "$(measure "$program" "$screen")"
  done
done
echo "load after: $(uptime)"
