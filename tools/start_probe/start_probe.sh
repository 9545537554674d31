#!/usr/bin/env bash
# start_probe.sh BIN [BEFORE_BIN] [LEVEL...]: runs start_probe headless from the program folder BIN (and from
# BEFORE_BIN, a second build, when given) to the main menu and into each LEVEL (default level_000, a chain
# level, and level_005, a mini-game), each run with a saved player of its own on that level, and prints each
# figure of each run side by side: the CPU time of the start-up stages and the resident memory (VmRSS, and
# the peak VmHWM) at the menu and in the level, with the machine's load.
set -u
[ $# -ge 1 ] || { echo "usage: start_probe.sh BIN [BEFORE_BIN] [LEVEL...]" >&2; exit 2; }
after=$(cd "$1" && pwd)
shift
before=""
if [ $# -ge 1 ] && [ -d "$1" ]; then
  before=$(cd "$1" && pwd)
  shift
fi
levels=("$@")
[ ${#levels[@]} -gt 0 ] || levels=(level_000 level_005)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null LIBGL_ALWAYS_SOFTWARE=1

# run BIN NAME LEVEL|"" : one probe run with a fresh data folder; its output in $work/NAME.
run() {
  local bin=$1 name=$2 level=$3 home="$work/home-$2"
  local product="$home/Kelmo Interactive/Pebbly Wayfare"
  mkdir -p "$product/save"
  local next=""
  [ -n "$level" ] && next=" difficulty=\"1\" next_level=\"content/level/$level.xml\""
  cat >"$product/save/user.xml" <<XML
<?xml version="1.0" encoding="utf-8"?>
<root user_qty="1" last_user="0"><user_0 name="Tester" fullscreen="0" custom_cur="0" simple_cur="0" sfx_volume="1" mus_volume="1" sound_muted="0"$next/></root>
XML
  local args=()
  [ -n "$level" ] && args=(--level)
  XDG_DATA_HOME="$home" timeout 300 "$bin/start_probe" "${args[@]}" >"$work/$name" 2>"$work/$name.err" ||
    echo "(the run $name failed: $(tail -3 "$work/$name.err" | tr '\n' ' '))" >>"$work/$name"
}

# figure FILE LABEL: the number of the line that starts with LABEL.
figure() {
  grep -F "$2" "$1" 2>/dev/null | head -1 | awk '{for (i = NF; i > 0; i--) if ($i ~ /^[0-9.]+$/) {print $i; exit}}'
}

builds=(after)
[ -n "$before" ] && builds=(before after)
echo "load: $(uptime | sed 's/.*load average/load average/')"
for build in "${builds[@]}"; do
  bin=$after
  [ "$build" = before ] && bin=$before
  run "$bin" "$build-menu" ""
  for level in "${levels[@]}"; do run "$bin" "$build-$level" "$level"; done
done
echo "load: $(uptime | sed 's/.*load average/load average/')"

row() {
  local label=$1 file=$2 key=$3 unit=$4 line
  line=$(printf "%-44s" "$label")
  for build in "${builds[@]}"; do line+=$(printf " %10s" "$(figure "$work/$build-$file" "$key")"); done
  echo "$line $unit"
}
header=$(printf "%-44s" "")
for build in "${builds[@]}"; do header+=$(printf " %10s" "$build"); done
echo "$header"
row "CPU start to first loading step" menu "stage init" "s"
row "CPU first loading step to \"100 %\"" menu "stage loading" "s"
row "CPU \"100 %\" to first menu frame" menu "stage to menu" "s"
row "CPU start to menu" menu "start to menu" "s"
row "longest pass \"100 %\" to menu (no new frame)" menu "longest pass" "s"
row "RSS at \"100 %\"" menu "RSS at \"100" "MiB"
row "RSS at menu" menu "RSS at menu" "MiB"
row "peak RSS to menu (VmHWM)" menu "peak RSS to menu" "MiB"
for level in "${levels[@]}"; do
  row "CPU Play to first frame of $level" "$level" "level load" "s"
  row "RSS in $level" "$level" "RSS in level" "MiB"
  row "peak RSS to $level (VmHWM)" "$level" "peak RSS to level" "MiB"
done
for build in "${builds[@]}"; do
  for f in "$work/$build"-*; do
    case $f in *.err) ;; *) grep -H "failed\|did not" "$f" ;; esac
  done
done
exit 0
