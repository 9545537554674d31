#!/usr/bin/env bash
# Starts pebbly-sample with its page of standard widgets in a fresh virtual X server and checks a screenshot
# of each widget's look (button, check box, slider, edit box, list with its scroll bar, dialog with its
# buttons), then works them with real xdotool input: text typed into the edit box shows and Enter reports
# it, a dragged slider thumb moves and reports its value, F2 hides the page. With PEBBLY_SHOT_DIR set, the
# screenshots are kept there. Exit 77 (a skipped test) when xvfb-run, xdotool or ImageMagick is missing.
command -v import >/dev/null 2>&1 && command -v convert >/dev/null 2>&1 || { echo "no ImageMagick: skipped"; exit 77; }
# shellcheck source=x11_check_common.sh
source "$(dirname "$0")/x11_check_common.sh" "$@"

keep_shot() {
  [ -n "${PEBBLY_SHOT_DIR:-}" ] && mkdir -p "$PEBBLY_SHOT_DIR" && cp shot.png "$PEBBLY_SHOT_DIR/$1.png"
  return 0
}

"$program" --widgets --events >out.txt 2>err.txt &
pid=$!
wait_for out.txt '^active$' || { cat out.txt err.txt; kill "$pid"; exit 1; }
window=$(find_window "Pebbly Sample")
[ -n "$window" ] || { fail "window not found"; kill "$pid"; exit 1; }

# The page at rest. The scene's bouncing ball is drawn below the widgets, so it cannot hide them.
expect_pixel 40 120 "211,211,211" "button face"
keep_shot widget-page
expect_pixel 170 128 "80,80,80" "check box"
expect_pixel 120 170 "128,144,168" "slider track"
expect_pixel 72 170 "240,160,64" "slider thumb at a quarter"
expect_pixel 120 213 "255,255,255" "edit box"
expect_pixel 150 300 "250,250,240" "list"
expect_pixel 208 300 "232,232,232" "list's scroll bar"
expect_pixel 500 200 "80,80,80" "dialog panel"
expect_pixel 460 254 "211,211,211" "dialog's OK button"
# The list's first lines are drawn in black.
text=$(colour_count 22 248 170 80 "rgb(0,0,0)" 10%)
[ "${text:-0}" -ge 150 ] || fail "list text: $text black pixels"
# The places the other checks use are left free: the title and the button panel.
expect_pixel 460 395 "90,100,120" "the panel's button"

# Typing into the edit box: a click gives it the focus, the text appears, Enter reports it.
xdotool mousemove --window "$window" 120 213 click 1
sleep 0.3
xdotool type --window "$window" --delay 50 "hello"
xdotool key --window "$window" Return
wait_for out.txt '^edit-entered hello$'
sleep 0.3
import -window "$window" shot.png 2>/dev/null
keep_shot typed
typed=$(colour_count 22 202 196 22 "rgb(0,0,0)" 10%)
[ "${typed:-0}" -ge 40 ] || fail "typed text: $typed black pixels in the edit box"

# Dragging the slider's thumb to three quarters of its travel.
xdotool mousemove --window "$window" 72 171 mousedown 1
sleep 0.2
xdotool mousemove --window "$window" 120 171
sleep 0.1
xdotool mousemove --window "$window" 167 171
sleep 0.2
xdotool mouseup 1
wait_for out.txt '^slider [0-9]+$'
value=$(grep -E '^slider [0-9]+$' out.txt | tail -1 | cut -d' ' -f2)
[ "${value:-0}" -ge 70 ] && [ "${value:-0}" -le 80 ] || fail "slider value $value after the drag, expected 70..80"
expect_pixel 72 170 "128,144,168" "the thumb left its old place"
expect_pixel 167 170 "240,160,64" "the thumb at its new place"

# F2 hides the page.
xdotool key --window "$window" F2
wait_for out.txt '^widget-page 0$'
got=$(pixel 120 213)
[ "$got" != "255,255,255" ] || fail "the edit box is still shown after F2"

kill -TERM "$pid"
timeout 20 tail --pid="$pid" -f /dev/null
wait "$pid"
[ "$failures" = 0 ] || { cat out.txt err.txt; exit 1; }
echo "widget page check passed"
