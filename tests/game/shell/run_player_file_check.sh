#!/usr/bin/env bash
# Starts pebbly-wayfare as a player would on his own player folder, with what goes wrong there on a real
# machine. A player file of three players that the game wrote itself, cut to its first 1000 bytes, to half,
# to all but its last 20 bytes, or with one quote broken: each start reaches the menu with status 0 and one
# box naming the file and its copy; the copy is the damaged file byte for byte, the exit writes a whole file
# holding every player the damaged one held whole, and a second damage to that file is kept beside the first
# copy, which stays as it was. Then two starts on one data folder with different runtime folders (a desktop
# session beside an ssh shell): the second ends at once with status 0 while the first plays on, its log and leak
# log left byte for byte as they were, and a start on another data folder runs beside it; the same with a link, a folder or a pipe planted under the lock's name,
# and a folder holding files there leaves the runtime folder's lock to guard. Runs headless on SDL's offscreen
# driver; "-timing" ends each start once loading is done.
set -u
program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
work=$(mktemp -d)
first_game=
trap '[ -n "$first_game" ] && kill "$first_game" 2>/dev/null; rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir -m 700 runtime runtime2
# The game's objects are not what is checked here, and in a sanitizer build a driver module unloaded before
# the leak check (reported as "<unknown module>") would end a start that did all it should.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
export XDG_RUNTIME_DIR=$work/runtime XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config \
  SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null PEBBLY_MSGBOX_ANSWER=ok
save="$XDG_DATA_HOME/Kelmo Interactive/Pebbly Wayfare/save"
user="$save/user.xml"
log="$XDG_DATA_HOME/Kelmo Interactive/Pebbly Wayfare/log/log_0.html"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# One start until loading is done (extra environment first, as env takes it); sets rc and seconds. Output goes
# to NAME.out and NAME.err.
start() {
  local name=$1 began
  shift
  began=$(date +%s%N)
  timeout -s KILL 60 env "$@" "$program" -timing >"$name.out" 2>"$name.err"
  rc=$?
  seconds=$((($(date +%s%N) - began) / 1000000000))
  echo "$name: status $rc after $seconds s"
}
boxes() { grep -c "\[message box\]" "$1.err"; }

# A start that reaches the menu and says one thing about the player file, in one box.
expect_one_box() {
  local name=$1
  [ "$rc" = 0 ] || { fail "$name: exit status $rc"; cat "$name.err"; }
  [ "$seconds" -le 20 ] || fail "$name: reached the menu only after $seconds s"
  grep -q "loading done" "$name.out" || fail "$name: loading did not end"
  [ "$(boxes "$name")" = 1 ] || { fail "$name: $(boxes "$name") boxes, wanted one"; cat "$name.err"; }
  grep -qF "The player file '$user' was damaged" "$name.err" ||
    fail "$name: the box does not name the player file"
}

# The game writes its own player file of three players from a small one.
mkdir -p "$save"
{
  printf '<?xml version="1.0" encoding="utf-8"?>\n<root user_qty="3" last_user="2">'
  printf '<user_0 name="Ann" next_level="content/level/level_004.xml" scores="1234" completed_level_3="1"/>'
  printf '<user_1 name="Bo" next_level="content/level/level_005.xml" scores="2468" completed_level_4="1"/>'
  printf '<user_2 name="Cy" next_level="content/level/level_006.xml" scores="3702" completed_level_5="1"/>'
  printf '</root>'
} >"$user"
start written
[ "$rc" = 0 ] || { fail "written: exit status $rc"; cat written.err; }
cp "$user" original.xml
[ "$(grep -o '<user_[0-9]' original.xml | wc -l)" = 3 ] || fail "the game did not write three players"
size=$(wc -c <original.xml)
[ "$size" -gt 3000 ] || fail "the written file holds only $size bytes"

# Each player's record as the game wrote it, one a line.
grep -o '<user_[0-9] [^>]*/>' original.xml >records.txt

damage() {
  case $1 in
    first_1000) head -c 1000 original.xml ;;
    half) head -c $((size / 2)) original.xml ;;
    all_but_20) head -c $((size - 20)) original.xml ;;
    broken_quote) sed '0,/scores="/s//scores=</' original.xml ;;
  esac
}

for how in first_1000 half all_but_20 broken_quote; do
  rm -rf "$save"
  mkdir -p "$save"
  damage "$how" >"$how.xml"
  cmp -s "$how.xml" original.xml && fail "$how: nothing damaged"
  cp "$how.xml" "$user"
  start "$how"
  expect_one_box "$how"
  grep -qF "The file as it was is kept as '$user.bad'." "$how.err" || fail "$how: the box does not name the copy"
  cmp -s "$user.bad" "$how.xml" || fail "$how: the copy is not the damaged file"
  tail -c 7 "$user" | grep -qF "</root>" || fail "$how: the exit wrote no whole file"
  # Every record the damaged file held whole before its fault is in the new file with its progress
  # (renumbered in order); those after a cut the copy holds. A broken byte costs no player.
  fault=$(cmp original.xml "$how.xml" 2>&1 | grep -o 'byte [0-9]*' | grep -o '[0-9]*')
  head -c "$((fault - 1))" "$how.xml" >"$how.before.xml"
  while read -r record; do
    grep -qF "$record" "$how.before.xml" || continue
    player=$(printf '%s' "$record" | sed 's/^<user_[0-9] \(name="[^"]*"\).*/\1/')
    score=$(printf '%s' "$record" | grep -o 'scores="[0-9]*"')
    grep -o '<user_[0-9] [^>]*/>' "$user" | grep -F "$player" | grep -qF "$score" ||
      fail "$how: $player with $score is not in the new file"
  done <records.txt
  if [ "$how" = broken_quote ]; then
    [ "$(grep -o '<user_[0-9]' "$user" | wc -l)" = 3 ] || fail "$how: the new file does not hold all three players"
    grep -qF "Recovered: Ann, Bo and Cy." "$how.err" || fail "$how: the box does not say who was recovered"
  fi

  # The saved file damaged in its turn: kept beside the first copy, which stays as it was.
  head -c "$(($(wc -c <"$user") / 2))" "$user" >"$how.second.xml"
  cp "$how.second.xml" "$user"
  start "$how.second"
  expect_one_box "$how.second"
  cmp -s "$user.bad" "$how.xml" || fail "$how.second: the first copy changed"
  cmp -s "$user.bad.1" "$how.second.xml" || fail "$how.second: the second damage was not kept as user.xml.bad.1"
done

# Two starts on one data folder, each with its own runtime folder: the first plays on, the second ends at once
# with status 0 (having woken the first) and saves nothing.
rm -f "$log"
timeout -s KILL 120 "$program" >one.out 2>one.err &
first_game=$!
for _ in $(seq 300); do grep -q "resources loading done" "$log" 2>/dev/null && break; sleep 0.1; done
grep -q "resources loading done" "$log" || fail "one: the first game did not load"
cp "$user" before_second.xml
# The first game's log once it rests (the menu writes nothing more), with its leak log: the second start, which
# makes its own log before it finds the first running, touches neither.
leak="$(dirname "$log")/leacks.log"
for _ in $(seq 50); do
  size=$(wc -c <"$log")
  sleep 0.2
  [ "$(wc -c <"$log")" = "$size" ] && break
done
cp "$log" log_before_second.html
files_before=$(stat -c '%n %s %y' "$log" "$leak")
start second XDG_RUNTIME_DIR="$work/runtime2"
[ "$rc" = 0 ] || { fail "second: exit status $rc"; cat second.err; }
[ "$seconds" -le 10 ] || fail "second: ended only after $seconds s"
grep -q "loading done" second.out && fail "second: a second game on the same player folder loaded"
kill -0 "$first_game" 2>/dev/null || fail "one: the first game ended with the second"
cmp -s "$user" before_second.xml || fail "second: the player file changed"
cmp -s "$log" log_before_second.html ||
  fail "second: the first game's log changed ($(cmp "$log" log_before_second.html 2>&1 | head -1))"
[ "$(stat -c '%n %s %y' "$log" "$leak")" = "$files_before" ] || fail "second: the first game's log files were written"
# Another data folder is another player folder: that game runs beside the first, in the same runtime folder.
start other XDG_DATA_HOME="$work/other-data"
[ "$rc" = 0 ] || { fail "other: exit status $rc"; cat other.err; }
grep -q "loading done" other.out || fail "other: a game on another player folder did not load"
kill -TERM "$first_game"
wait "$first_game"
rc=$?
first_game=
echo "one: status $rc"
[ "$rc" = 0 ] || { fail "one: exit status $rc"; cat one.err; }

# Something other than a plain file planted under the lock's name (a link to a file elsewhere, a folder, a pipe)
# gives way to the lock: two starts still give one game, and the link's target is left as it was.
lock="$save/Pebbly WayfareMutex.lock"
echo "not a lock" >elsewhere.txt
for plant in symlink folder fifo; do
  rm -rf "$lock"
  case $plant in
  symlink) ln -s "$work/elsewhere.txt" "$lock" ;;
  folder) mkdir "$lock" ;;
  fifo) mkfifo "$lock" ;;
  esac
  rm -f "$log"
  timeout -s KILL 120 "$program" >"$plant.one.out" 2>"$plant.one.err" &
  first_game=$!
  for _ in $(seq 300); do grep -q "resources loading done" "$log" 2>/dev/null && break; sleep 0.1; done
  grep -q "resources loading done" "$log" || fail "$plant: the first game did not load"
  [ -f "$lock" ] && [ ! -L "$lock" ] || fail "$plant: no plain lock file was made"
  start "$plant.second" XDG_RUNTIME_DIR="$work/runtime2"
  [ "$rc" = 0 ] || { fail "$plant.second: exit status $rc"; cat "$plant.second.err"; }
  grep -q "loading done" "$plant.second.out" && fail "$plant.second: a second game on the same player folder loaded"
  kill -0 "$first_game" 2>/dev/null || fail "$plant: the first game ended with the second"
  kill -TERM "$first_game"
  wait "$first_game"
  first_game=
  [ "$(cat elsewhere.txt)" = "not a lock" ] || fail "$plant: the link's target changed"
done

# A folder that holds files under the lock's name is left alone: the game takes the runtime folder's lock
# instead and says so in the log, and a second start in that runtime folder still finds the first.
rm -rf "$lock"
mkdir "$lock"
echo "someone's" >"$lock/notes.txt"
rm -f "$log"
timeout -s KILL 120 "$program" >held.one.out 2>held.one.err &
first_game=$!
for _ in $(seq 300); do grep -q "resources loading done" "$log" 2>/dev/null && break; sleep 0.1; done
grep -q "No single-instance lock can be made in .*: taking the one in $work/runtime instead" "$log" ||
  fail "held: the log does not say which lock was taken"
start held.second
[ "$rc" = 0 ] || { fail "held.second: exit status $rc"; cat held.second.err; }
grep -q "loading done" held.second.out && fail "held.second: a second game in the same runtime folder loaded"
kill -TERM "$first_game"
wait "$first_game"
first_game=
[ "$(cat "$lock/notes.txt")" = "someone's" ] || fail "held: the folder's file changed"
rm -rf "$lock"

[ "$failures" = 0 ] || exit 1
echo "player file: all checks passed"
