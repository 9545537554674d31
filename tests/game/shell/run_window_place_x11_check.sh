#!/usr/bin/env bash
# A windowed player's window keeps its place across starts: five starts in a row on a 1280 x 1024 screen, the
# window moved once between them (xdotool windowmove), each opening exactly where the last one left it (the
# client area's absolute position, as xwininfo reads it, within 0 pixels), and the settings holding the
# frame's corner (the client's less the window manager's frame, _NET_FRAME_EXTENTS). Then a place saved off
# the screen opens with the whole frame inside the work area, 4 pixels from its right and bottom edges.
# PW_WINDOW_MANAGER=openbox runs it under openbox (the window framed and reparented); unset, under no window
# manager at all.
# Exit 77 (a skipped test) when Xvfb, xdotool, xwininfo or xprop is missing, openbox when asked for, or when
# the content has no gui description yet.
command -v xwininfo >/dev/null 2>&1 && command -v xprop >/dev/null 2>&1 || { echo "no xwininfo/xprop: skipped"; exit 77; }
wm=${PW_WINDOW_MANAGER:-}
if [ -n "$wm" ]; then
  command -v "$wm" >/dev/null 2>&1 || { echo "no $wm: skipped"; exit 77; }
fi
bin=$(cd "$(dirname "$1")" && pwd)
[ -f "$bin/content/gui.xml" ] && [ -f "$bin/content/game.xml" ] || { echo "no gui in the content: skipped"; exit 77; }
here=$(cd "$(dirname "$0")" && pwd)
x11_server_args="-screen 0 1280x1024x24"
# shellcheck source=../../../tools/sample_app/x11_check_common.sh
source "$here/../../../tools/sample_app/x11_check_common.sh" "$@"
export ALSOFT_DRIVERS=null
# shellcheck source=game_x11_common.sh
source "$here/game_x11_common.sh"

pid=
wm_pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null; rm -rf "$work"' EXIT
if [ -n "$wm" ]; then
  mkdir -p "$work/wm"
  # A configuration of its own, so nothing of a user's desktop comes in.
  HOME="$work/wm" XDG_CONFIG_HOME="$work/wm" "$wm" >"$work/wm/log.txt" 2>&1 &
  wm_pid=$!
  for _ in $(seq 100); do
    xdotool get_num_desktops >/dev/null 2>&1 && break
    sleep 0.1
  done
  xdotool get_num_desktops >/dev/null 2>&1 || { cat "$work/wm/log.txt"; echo "FAIL: $wm did not start"; exit 1; }
fi

settings="$XDG_CONFIG_HOME/Kelmo Interactive/Pebbly Wayfare/settings.reg"
mkdir -p "$(dirname "$settings")"
# A windowed player (a first start would go full screen).
printf '[""]\n"ScreenMode"=dword:00000000\n' >"$settings"

# A setting's value as a signed number; empty when it is missing.
setting() {
  local hex
  hex=$(sed -n "s/^\"$1\"=dword:\([0-9a-fA-F]*\).*/\1/p" "$settings" | head -1)
  [ -n "$hex" ] || return 0
  local n=$((16#$hex))
  [ "$n" -ge 2147483648 ] && n=$((n - 4294967296))
  echo "$n"
}

set_setting() {
  sed -i "/^\"$1\"=/d" "$settings"
  printf '"%s"=dword:%08x\n' "$1" "$(($2 & 0xffffffff))" >>"$settings"
}

# "x y w h" of the client area, absolute, as the X server has it.
client_geometry() {
  xwininfo -id "$window" 2>/dev/null | awk '
    /Absolute upper-left X:/ {x=$NF} /Absolute upper-left Y:/ {y=$NF}
    /Width:/ {w=$NF} /Height:/ {h=$NF} /Map State:/ {m=$NF}
    END {if (m == "IsViewable") print x, y, w, h}'
}

# "left right top bottom" of the window manager's frame; "0 0 0 0" without one.
frame_extents() {
  local e
  e=$(xprop -id "$window" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= *//p' | tr -d ',')
  echo "${e:-0 0 0 0}"
}

# Starts the game and waits until its window shows at a place that holds still for a second.
start_game() {
  rm -rf "$product/log"
  "$program" >"out_$1.txt" 2>"err_$1.txt" &
  pid=$!
  window=$(find_window "^Pebbly Wayfare$") || { fail "$1: no window"; return 1; }
  wait_for "$log" "creating game class" || return 1
  local last= now=
  for _ in $(seq 40); do
    sleep 0.5
    now=$(client_geometry)
    [ -n "$now" ] && [ "$now" = "$last" ] && break
    last=$now
  done
  [ -n "$now" ] && [ "$now" = "$last" ] || { fail "$1: the window did not settle ($last, then $now)"; return 1; }
  read -r cx cy cw ch <<<"$now"
  read -r fl fr ft fb <<<"$(frame_extents)"
  echo "$1: client +$cx+$cy ${cw}x$ch, frame $fl $fr $ft $fb"
}

# Ends the game as a quit does (its settings written) and checks that they hold the frame's corner.
stop_game() {
  kill -TERM "$pid" 2>/dev/null
  timeout 30 tail --pid="$pid" -f /dev/null
  wait "$pid"
  local rc=$?
  pid=
  [ "$rc" = 0 ] || fail "$1: exit code $rc"
  local px py
  px=$(setting PreferredX)
  py=$(setting PreferredY)
  [ "$px" = $((cx - fl)) ] && [ "$py" = $((cy - ft)) ] ||
    fail "$1: the settings keep $px,$py, the frame's corner is $((cx - fl)),$((cy - ft))"
}

left_x=
left_y=
for start in 1 2 3 4 5; do
  start_game "start $start" || break
  if [ -n "$left_x" ] && { [ "$cx" != "$left_x" ] || [ "$cy" != "$left_y" ]; }; then
    fail "start $start: the window opened at +$cx+$cy, it was left at +$left_x+$left_y"
  fi
  if [ "$start" = 2 ]; then
    # The player moves it.
    xdotool windowmove "$window" 200 150
    moved=
    for _ in $(seq 20); do
      sleep 0.25
      read -r nx ny _ _ <<<"$(client_geometry)"
      [ "$nx,$ny" != "$cx,$cy" ] && { moved=1; break; }
    done
    [ -n "$moved" ] || fail "the window did not move"
    # Where it lands, once it holds still.
    sleep 0.5
    read -r cx cy _ _ <<<"$(client_geometry)"
    echo "moved to +$cx+$cy"
  fi
  left_x=$cx
  left_y=$cy
  stop_game "start $start"
done

# A place saved off the screen: the whole frame comes inside the work area (the screen: no panels here), its
# right and bottom edges 4 pixels from the screen's.
set_setting PreferredX 5000
set_setting PreferredY 4000
if start_game "off the screen"; then
  frame_x=$((cx - fl))
  frame_y=$((cy - ft))
  outer_w=$((cw + fl + fr))
  outer_h=$((ch + ft + fb))
  [ "$frame_x" = $((1280 - 4 - outer_w)) ] && [ "$frame_y" = $((1024 - 4 - outer_h)) ] ||
    fail "off the screen: the frame ${outer_w}x$outer_h is at +$frame_x+$frame_y, not 4 pixels inside the bottom right"
  stop_game "off the screen"
fi

if [ "$failures" != 0 ]; then
  tail -n 20 err_*.txt
  exit 1
fi
echo "window place check passed${wm:+ under $wm}"
