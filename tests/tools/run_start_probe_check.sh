#!/usr/bin/env bash
# start_probe where there is nothing to measure: a start that fails before the application exists (a sound list
# cut short) and --level on a level that is refused (its file cut short). Each must end within seconds with
# status 1 and say why, rather than run on for ever or print figures of the menu as the level's. The probe reads
# the content beside it, so a copy of it stands in each case's folder with the built content linked. Headless.
set -u
probe=$1
built=$(cd "$(dirname "$probe")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir -m 700 runtime
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
export XDG_RUNTIME_DIR=$work/runtime XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config \
  SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null PEBBLY_MSGBOX_ANSWER=ok
save="$XDG_DATA_HOME/Kelmo Interactive/Pebbly Wayfare/save"
log="$XDG_DATA_HOME/Kelmo Interactive/Pebbly Wayfare/log/log_0.html"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# A folder with the probe and the built content linked, one file of it ($2, under content/) replaced by its
# first half.
farm() {
  local folder=$1 cut=$2
  mkdir -p "$folder/content/level"
  cp "$probe" "$folder/"
  for entry in "$built"/content/*; do
    [ "$(basename "$entry")" = level ] || ln -s "$entry" "$folder/content/"
  done
  for entry in "$built"/content/level/*; do
    cp -r "$entry" "$folder/content/level/"
  done
  rm "$folder/content/$cut"
  head -c "$(($(wc -c <"$built/content/$cut") / 2))" "$built/content/$cut" >"$folder/content/$cut"
}

# Runs the probe copy in $1 with the options after it under a hard limit; sets rc and seconds.
probe_in() {
  local folder=$1 began
  shift
  began=$(date +%s%N)
  timeout -s KILL 60 "$folder/$(basename "$probe")" "$@" >"$folder.out" 2>"$folder.err"
  rc=$?
  seconds=$((($(date +%s%N) - began) / 1000000000))
  echo "$folder: status $rc after $seconds s"
}

farm sound sound.xml
probe_in sound
[ "$rc" = 1 ] || fail "a damaged sound list: status $rc, wanted 1"
[ "$seconds" -le 15 ] || fail "a damaged sound list: ended only after $seconds s"
# The reason as the player's box gives it; where the file broke is in the log.
grep -qF "the start failed: The game can't start: its file content/sound.xml is damaged" sound.out ||
  { fail "a damaged sound list: the reason is not printed"; cat sound.out sound.err; }
grep -q "content/sound.xml is damaged: .* at offset" "$log" || fail "a damaged sound list: the log does not say where"

farm level level/level_002.xml
mkdir -p "$save"
cat >"$save/user.xml" <<'XML'
<?xml version="1.0" encoding="utf-8"?>
<root user_qty="1" last_user="0"><user_0 name="Probe" fullscreen="0" difficulty="1" next_level="content/level/level_002.xml"/></root>
XML
probe_in level --level --menu-frames 5
[ "$rc" = 1 ] || fail "a refused level: status $rc, wanted 1"
[ "$seconds" -le 30 ] || fail "a refused level: ended only after $seconds s"
grep -qF "the level was refused: its file is damaged" level.out ||
  { fail "a refused level: the reason is not printed"; cat level.out; }
grep -q "content/level/level_002.xml can't be read: .* at offset" "$log" ||
  fail "a refused level: the log does not say where"
grep -q "level load" level.out && fail "a refused level: figures were printed for it"

[ "$failures" = 0 ] || exit 1
echo "start_probe check passed"
