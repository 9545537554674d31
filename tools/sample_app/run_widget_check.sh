#!/usr/bin/env bash
# Starts pebbly-sample in a fresh virtual X server, checks its title drawn by a generated image font, and
# works its nested demo buttons with real xdotool
# input: the button under the pointer turns light, a held press on it turns green (checked on a screenshot
# of the window), a release over it reports a click, and a press dragged off before the release does not.
# Exit 77 (a skipped test) when xvfb-run, xdotool or ImageMagick is missing.
command -v import >/dev/null 2>&1 && command -v convert >/dev/null 2>&1 || { echo "no ImageMagick: skipped"; exit 77; }
# shellcheck source=x11_check_common.sh
source "$(dirname "$0")/x11_check_common.sh" "$@"

# PW_SAMPLE_3D=1: the same with the 3-D renderer, whose frames the window shows straight from GL.
hardware=()
[ "${PW_SAMPLE_3D:-0}" = 1 ] && hardware=(--3d)
"$program" --events "${hardware[@]}" >out.txt 2>err.txt &
pid=$!
wait_for out.txt '^active$' || { cat out.txt err.txt; kill "$pid"; exit 1; }
if [ "${PW_SAMPLE_3D:-0}" = 1 ]; then
  wait_for out.txt '^ready .* 3d$' || { fail "the 3-D renderer did not start"; cat out.txt; }
fi
window=$(find_window "Pebbly Sample")
[ -n "$window" ] || { fail "window not found"; kill "$pid"; exit 1; }

# The title drawn by a generated image font: its face in the title colour over a black outline and shadow
# (the scene's background is dark blue, so black pixels come only from the font's lower layers).
# The first frames may still be on their way (a sanitizer build starts slowly): look again for a few seconds.
face=0 outline=0
for _ in $(seq 25); do
  sleep 0.2
  import -window "$window" shot.png 2>/dev/null || continue
  face=$(colour_count 12 22 200 30 "rgb(255,214,110)" 2%)
  outline=$(colour_count 12 22 200 30 "rgb(0,0,0)" 6%)
  [ "${face:-0}" -ge 150 ] && [ "${outline:-0}" -ge 100 ] && break
done
[ "${face:-0}" -ge 150 ] || fail "title face: $face pixels in the title colour"
[ "${outline:-0}" -ge 100 ] || fail "title outline and shadow: $outline black pixels"

# The panel lies at 400, 340; its buttons at 20, 35 and 120, 35 inside it, 80 x 40 each.
left_x=460 left_y=395 right_x=560 right_y=395
expect_pixel "$left_x" "$left_y" "90,100,120" "button at rest"
xdotool mousemove --window "$window" "$left_x" "$left_y"
expect_pixel "$left_x" "$left_y" "170,180,200" "hovered button"
xdotool mousedown 1
expect_pixel "$left_x" "$left_y" "60,200,90" "pressed button"
expect_pixel "$right_x" "$right_y" "90,100,120" "the other button"
xdotool mouseup 1
wait_for out.txt '^widget-click 1$'

# Pressed, dragged off and released elsewhere: no click.
xdotool mousemove --window "$window" "$right_x" "$right_y" mousedown 1
xdotool mousemove --window "$window" 300 420
expect_pixel "$right_x" "$right_y" "90,100,120" "a press dragged off looks released"
xdotool mouseup 1
sleep 0.3
grep -q '^widget-click 2$' out.txt && fail "a release off the button clicked it"

kill -TERM "$pid"
timeout 20 tail --pid="$pid" -f /dev/null
wait "$pid"
[ "$failures" = 0 ] || { cat err.txt; exit 1; }
echo "widget check passed"
