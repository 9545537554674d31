# Sourced by the sample application's checks under a virtual X server, with the program as $1: re-runs the
# calling script inside a virtual X server of its own (exit 77, a skipped test, when Xvfb or xdotool is
# missing; a check may set x11_server_args before sourcing), then leaves it in a fresh working folder with its own XDG folders. Defines program, work, failures, fail,
# find_window and wait_for, and for the checks that use ImageMagick, pixel, expect_pixel (which read the
# window named by $window) and colour_count.
set -u
program=$1
if [ "${2:-}" != "--inside" ]; then
  command -v xdotool >/dev/null 2>&1 || { echo "no xdotool: skipped"; exit 77; }
  # The system's X and GL libraries allocate for the life of the process; a sanitizer build's leak report
  # would be about them.
  export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
  exec "$(dirname "${BASH_SOURCE[0]}")/../xvfb_run.sh" -s "${x11_server_args:--screen 0 1280x1024x24}" "$0" "$program" \
    --inside
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
# The scripted players start python3 for nearly every move. A version manager's shim found first on PATH can
# take seconds a start (about 2 s against 0.1 s measured), so the system's own interpreter (its standard
# library is all the players use) goes first on PATH.
if [ -x /usr/bin/python3 ]; then
  mkdir "$work/python" && ln -s /usr/bin/python3 "$work/python/python3" && export PATH="$work/python:$PATH"
fi
mkdir -m 700 runtime
export XDG_RUNTIME_DIR=$work/runtime XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config SDL_VIDEODRIVER=x11 \
  PEBBLY_MSGBOX_ANSWER=ok
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The id of the window with that title (at most about 20 s). A window that closes while xdotool walks the
# window tree makes that search fail with an X error, so a failed search is tried again.
find_window() {
  local id
  for _ in $(seq 10); do
    id=$(timeout 20 xdotool search --sync --name "$1" 2>/dev/null | head -1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.2
  done
  return 1
}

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

# The colour of one window pixel as "r,g,b", after the next frames are presented.
pixel() {
  sleep 0.3
  import -window "$window" shot.png 2>/dev/null || { echo "none"; return; }
  convert shot.png -format '%[fx:round(255*p{'"$1"','"$2"'}.r)],%[fx:round(255*p{'"$1"','"$2"'}.g)],%[fx:round(255*p{'"$1"','"$2"'}.b)]' info:
}

# Each channel within 2 of the expected one: blending may round a channel down. A loaded machine may present
# the frame late (the first one especially), so a mismatch is read again for up to about 5 s before it fails.
expect_pixel() {
  local got a b i d tries ok
  IFS=, read -ra b <<<"$3"
  for tries in $(seq 15); do
    got=$(pixel "$1" "$2")
    IFS=, read -ra a <<<"$got"
    ok=1
    for i in 0 1 2; do
      d=$(( ${a[i]:-999} - ${b[i]} ))
      [ "${d#-}" -gt 2 ] && { ok=0; break; }
    done
    [ "$ok" = 1 ] && return 0
  done
  fail "$4: pixel $1,$2 is $got, expected $3"
}

# Pixels of shot.png within the box x, y, w, h that lie within fuzz $6 of the colour $5.
colour_count() {
  convert shot.png -crop "$3x$4+$1+$2" +repage -fuzz "$6" -fill white -opaque "$5" -fill black +opaque white \
    -format '%[fx:round(mean*w*h)]' info:
}
