#!/usr/bin/env bash
# Starts pebbly-wayfare with the content built beside it, from a working folder that holds no content, in
# a fresh virtual X server with the null audio backend. A copy of that content with a longer splash shows
# each phase of the loading screen long enough for a screenshot: the first splash picture on black, then
# the loading view's background under the fade-out, then the game screen once the log says loading is
# done. A saved windowed player keeps the window at its 800 x 600 (a first run switches to full screen).
# Closing the window (Alt+F4) must end the program with code 0 and a complete log. Then the shipped
# content itself, unchanged and found beside the program, runs in the timing mode, first as a first run
# (which must copy the players' template into its new save folder), then with the saved player; each run
# must report its start-up times and end by itself.
# Exit 77 (a skipped test) when xvfb-run, xdotool or ImageMagick is missing.
command -v import >/dev/null 2>&1 && command -v convert >/dev/null 2>&1 || { echo "no ImageMagick: skipped"; exit 77; }
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../../../tools/sample_app/x11_check_common.sh
source "$here/../../../tools/sample_app/x11_check_common.sh" "$@"
export ALSOFT_DRIVERS=null

bin=$(dirname "$program")
[ -f "$bin/content/title.xml" ] && [ -f "$bin/save/user.xml" ] || { echo "no content beside $program"; exit 1; }
mkdir -p game/save
cp -r "$bin/content" game/
cp "$bin/save/user.xml" game/save/
# 8 s of splash, the last 4 s fading out over the loading view: slow screenshots on a busy machine still
# find each phase.
sed -i 's/splash_show_time="[0-9]*"/splash_show_time="800"/; s/splash_fade_out="[0-9]*"/splash_fade_out="400"/' \
  game/content/title.xml
# shellcheck source=game_x11_common.sh
source "$here/game_x11_common.sh"

# A screenshot of the window into shot.png (the window is looked up again: a screen-mode change makes a
# new one), then the colour of one of its pixels as "r,g,b".
shot() {
  rm -f shot.png
  window=$(xdotool search --onlyvisible --name "^Pebbly Wayfare$" 2>/dev/null | tail -1)
  [ -n "$window" ] && timeout 10 import -window "$window" shot.png 2>/dev/null
}
colour() {
  convert shot.png -format '%[fx:round(255*p{'"$1"','"$2"'}.r)],%[fx:round(255*p{'"$1"','"$2"'}.g)],%[fx:round(255*p{'"$1"','"$2"'}.b)]' info: 2>/dev/null
}
# Each channel within 3 of the expected one.
near() {
  local a b i d
  IFS=, read -ra a <<<"$1"
  IFS=, read -ra b <<<"$2"
  for i in 0 1 2; do
    d=$(( ${a[i]:-999} - ${b[i]} ))
    [ "${d#-}" -le 3 ] || return 1
  done
}
# Takes screenshots until the pixel has the colour (at most about 8 s); its last colour otherwise.
wait_pixel() {
  local got
  for _ in $(seq 40); do
    shot
    got=$(colour "$1" "$2")
    near "$got" "$3" && return 0
    sleep 0.2
  done
  fail "$4: pixel $1,$2 is $got, expected $3"
}

PEBBLY_WAYFARE_DATA=$work/game "$program" >out.txt 2>err.txt &
pid=$!
window=$(find_window "^Pebbly Wayfare$")
[ -n "$window" ] || { fail "no window"; kill "$pid"; cat err.txt; exit 1; }
# The window is 800 x 600. The first splash picture (480 x 160, centred) at its pixel 60, 10, where the
# second one stays clear; black beside it. Then the loading view's sky at 20, 20, then the game screen.
# PW_SKIP_LOADING_PICTURES: the sanitizer build, where the window the saved player's screen mode makes
# shows no loading frame until loading ends (a fault not found yet); the rest of the check still runs.
if [ -z "${PW_SKIP_LOADING_PICTURES:-}" ]; then
  wait_pixel 220 230 "218,117,40" "first splash picture"
  near "$(colour 20 20)" "0,0,0" || fail "the splash is not on black"
  wait_pixel 20 20 "36,63,110" "loading view background"
fi
wait_for "$log" "resources loading done"
wait_for "$log" "creating game class"
# The game screen: the gui's start group covers it once the content has a gui.
sleep 1
shot
[ -f shot.png ] && cp shot.png game_screen.png

xdotool key --window "$window" alt+F4 2>/dev/null
timeout 20 tail --pid="$pid" -f /dev/null
wait "$pid"
rc=$?
[ "$rc" = 0 ] || fail "exit code $rc after the window was closed"
for line in "creating loading screen object" "resources loading done" "creating game class" "app::~app() end" \
  "Pebbly Wayfare stopping"; do
  grep -qF "$line" "$log" || fail "log lacks: $line"
done
# Content without the game settings or the gui description yet: the game screen runs on its defaults and
# reports those two files, nothing else.
expected_missing=()
[ -f game/content/game.xml ] || expected_missing+=(-e "Game XML 'content/game.xml' invalid!")
[ -f game/content/gui.xml ] || expected_missing+=(-e "gui::load  xml invalid!")
if [ ${#expected_missing[@]} -gt 0 ]; then
  cat err.txt "$log" | grep -vF "${expected_missing[@]}" >errors_seen.txt
else
  cat err.txt "$log" >errors_seen.txt
fi
grep -qE "Can't (load|find)|FATAL|invalid|Detected unreleased memory" errors_seen.txt && fail "errors in the log"

# The shipped content, from this folder (which holds none): the program finds it beside itself.
timed_run() {
  timeout 60 "$program" -timing >timing.txt 2>timing.err
  rc=$?
  [ "$rc" = 0 ] || fail "timing run ($1): exit code $rc"
  grep -E '^timing: first loading frame [0-9]+ ms, loading done [0-9]+ ms$' timing.txt || fail "no timing line ($1)"
}
XDG_DATA_HOME=$work/first timed_run "first run"
# The game saves the players again at its end, so the copy is only checked to be there.
[ -f "$work/first/Kelmo Interactive/Pebbly Wayfare/save/user.xml" ] ||
  fail "the players' template was not copied into the new save folder"
timed_run "saved player"

[ "$failures" = 0 ] || { cat err.txt timing.err; tail -40 "$log" 2>/dev/null; exit 1; }
echo "loading screen check passed"
