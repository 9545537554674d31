#!/usr/bin/env bash
# Starts pebbly-wayfare on a well-formed player file of 200 MB (three players, then empty elements), as a program
# gone wrong or a copy mistake leaves one: read, it would take seconds and gigabytes. The start reaches the menu
# at once, says in one box that the file is far too large and where it is kept, moved there whole (the same file,
# never a copy), and the quit writes a new player file beside it; the peak of the game's memory stays far below the
# file's size. SIGTERM sent while the start reads the player file ends the game within 2 s, the file kept whole
# where it was or where it was moved. A player file of 6 MB, under the size read, gives its players to the new file
# at the quit. Runs headless on SDL's offscreen driver; the big files are made in a few tenths of a second in the
# check's own temporary folder and go with it.
set -u
source "$(dirname "${BASH_SOURCE[0]}")/check_setup.sh"
boxes() { grep -c "\[message box\]" "$1.err"; }

# A well-formed player file of three players and then empty elements, in all about megabytes MB (a multiple of 5
# bytes of "<e/>" lines, so that no element is cut).
player_file() {
  local megabytes=$1
  mkdir -p "$save"
  {
    printf '<?xml version="1.0" encoding="utf-8"?>\n<root user_qty="3" last_user="2">'
    printf '<user_0 name="Ann" next_level="content/level/level_004.xml" scores="1234" completed_level_3="1"/>'
    printf '<user_1 name="Bo" next_level="content/level/level_005.xml" scores="2468" completed_level_4="1"/>'
    printf '<user_2 name="Cy" next_level="content/level/level_006.xml" scores="3702" completed_level_5="1"/>\n'
    yes '<e/>' | head -c $((megabytes * 1024 * 1024 / 5 * 5))
    printf '</root>'
  } >"$user"
}

# Starts the game in the background (extra environment first); sets game.
launch() {
  local name=$1
  shift
  env "$@" "$program" "${extra[@]}" >"$name.out" 2>"$name.err" &
  game=$!
}

# Waits until the file holds the text, or the game ended, or two minutes went by; true when the text came.
wait_for() {
  local file=$1 text=$2 until=$(($(date +%s) + 120))
  while ! grep -qF -- "$text" "$file" 2>/dev/null; do
    if ! kill -0 "$game" 2>/dev/null || [ "$(date +%s)" -ge "$until" ]; then break; fi
    sleep 0.02
  done
  grep -qF -- "$text" "$file" 2>/dev/null
}

# Waits for the game to end by itself, noting the highest VmHWM (kB) it reached; sets rc and peak.
follow_to_end() {
  local name=$1 until=$(($(date +%s) + 120)) now
  peak=0
  while kill -0 "$game" 2>/dev/null && [ "$(date +%s)" -lt "$until" ]; do
    now=$(awk '/^VmHWM:/ { print $2 }' "/proc/$game/status" 2>/dev/null)
    [ -n "$now" ] && [ "$now" -gt "$peak" ] && peak=$now
    sleep 0.05
  done
  kill -0 "$game" 2>/dev/null && { fail "$name: still running after two minutes"; kill -KILL "$game"; }
  wait "$game"
  rc=$?
  game=
  echo "$name: status $rc, peak resident memory $((peak / 1024)) MB"
}

# Sends the signal to the game and sees it end within 2 s; sets rc (the game's status).
end_by() {
  local name=$1 signal=$2 began elapsed=0
  began=$(date +%s%N)
  kill "-$signal" "$game"
  while kill -0 "$game" 2>/dev/null && [ "$elapsed" -lt 2000 ]; do
    sleep 0.02
    elapsed=$((($(date +%s%N) - began) / 1000000))
  done
  if kill -0 "$game" 2>/dev/null; then
    fail "$name: still running $elapsed ms after SIG$signal"
    kill -KILL "$game"
  fi
  wait "$game"
  rc=$?
  game=
  echo "$name: status $rc, $elapsed ms after SIG$signal"
}

# 200 MB: moved aside whole at once, said once, and a new file written at the quit ("-timing" quits once loading
# is done).
began=$(date +%s%N)
player_file 200
echo "made 200 MB in $((($(date +%s%N) - began) / 1000000)) ms"
identity=$(stat -c '%i %s' "$user")
extra=(-timing)
launch huge
follow_to_end huge
[ "$rc" = 0 ] || { fail "huge: exit status $rc"; cat huge.err; }
grep -q "loading done" huge.out || fail "huge: loading did not end"
[ "$(boxes huge)" = 1 ] || { fail "huge: $(boxes huge) boxes, wanted one"; cat huge.err; }
grep -qF "The player file '$user' is 200 MB, far larger than any player file Pebbly Wayfare writes, so it was not read" \
  huge.err || { fail "huge: the box does not say the file is too large"; cat huge.err; }
grep -qF "The file as it was is kept as '$user.bad'." huge.err || fail "huge: the box does not say where it is"
[ "$(stat -c '%i %s' "$user.bad" 2>/dev/null)" = "$identity" ] || fail "huge: $user.bad is not the file, moved"
tail -c 7 "$user" | grep -qF "</root>" || fail "huge: the quit wrote no whole player file"
[ "$(wc -c <"$user")" -lt 100000 ] || fail "huge: the new player file holds $(wc -c <"$user") bytes"
# Reading the file would take gigabytes; the game's own memory is what is left.
[ "$peak" -lt $((1024 * 1024)) ] || fail "huge: the game's peak resident memory was $((peak / 1024)) MB"

# SIGTERM while the start reads the player file: the game ends within 2 s, and the file is whole where it was or
# where it was moved.
rm -f "$user"
mv "$user.bad" "$user"
extra=()
rm -f "$log"
launch huge_term
wait_for "$log" "creating profile manager" || fail "huge_term: the start did not reach the player file"
end_by huge_term TERM
[ "$rc" = 143 ] || [ "$rc" = 0 ] || { fail "huge_term: exit status $rc, wanted 143 (the signal) or 0 (a quit)"; cat huge_term.err; }
kept=
for name in "$user" "$user".bad*; do
  [ "$(stat -c '%i %s' "$name" 2>/dev/null)" = "$identity" ] && kept=$name
done
[ -n "$kept" ] || fail "huge_term: the 200 MB file is gone"
rm -rf "$save"

# 6 MB, under the size read: its players are read, and the quit writes them to the new file; nothing is said.
player_file 6
extra=(-timing)
launch large
follow_to_end large
[ "$rc" = 0 ] || { fail "large: exit status $rc"; cat large.err; }
[ "$(boxes large)" = 0 ] || { fail "large: $(boxes large) boxes"; cat large.err; }
for player in Ann Bo Cy; do
  grep -q "<user_[0-9] name=\"$player\"" "$user" || fail "large: $player is not in the new file"
done
[ "$(wc -c <"$user")" -lt 100000 ] || fail "large: the new player file holds $(wc -c <"$user") bytes"

[ "$failures" = 0 ] || exit 1
echo "huge player file: all checks passed"
