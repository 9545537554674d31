#!/usr/bin/env bash
# Starts pebbly-wayfare with something that is not a file where it reads one, as a tool gone wrong or a planted
# entry leaves it: a plain open waits at a named pipe for ever, and SIGTERM never ended that wait. A named pipe, a
# socket or a folder at the player file: the game reaches the menu, says once in a box that the file can't be read
# and what stands there, saves nothing over it, leaves it as it is and ends within 2 s of SIGTERM as a quit ends
# it. A named pipe at a start file (the texts) ends the start with status 1 naming the file and the pipe; at a
# picture of the menus the game plays on and says so once; at the pack the game reads its loose content. SIGTERM
# while the game starts, and SIGINT at the menu, end it within 2 s too. Runs headless on SDL's offscreen driver;
# only the 2 s after a signal are timed, every wait for the game itself is as long as a slow build needs.
set -u
source "$(dirname "${BASH_SOURCE[0]}")/check_setup.sh"
built=$(dirname "$program")
boxes() { grep -c "\[message box\]" "$1.err"; }

# Runs the program to its end (extra environment first, as env takes it) under a hard limit that only a game
# waiting for ever reaches; sets rc. Output goes to NAME.out and NAME.err.
start() {
  local name=$1
  shift
  timeout -s KILL 120 env "$@" >"$name.out" 2>"$name.err"
  rc=$?
  echo "$name: status $rc"
}

# Starts the game in the background (extra environment first); sets game.
launch() {
  local name=$1
  shift
  env "$@" "$program" >"$name.out" 2>"$name.err" &
  game=$!
}

# Waits until the file holds the text, or the game ended, or two minutes went by; true when the text came.
wait_for() {
  local file=$1 text=$2 until=$(($(date +%s) + 120))
  while ! grep -qF -- "$text" "$file" 2>/dev/null; do
    if ! kill -0 "$game" 2>/dev/null || [ "$(date +%s)" -ge "$until" ]; then break; fi
    sleep 0.1
  done
  grep -qF -- "$text" "$file" 2>/dev/null
}

# Sends the signal to the game and sees it end within 2 s; sets rc (the game's status).
end_by() {
  local name=$1 signal=$2 began elapsed=0
  began=$(date +%s%N)
  kill "-$signal" "$game"
  while kill -0 "$game" 2>/dev/null && [ "$elapsed" -lt 2000 ]; do
    sleep 0.05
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

plant() {
  case $1 in
  fifo) mkfifo "$2" ;;
  socket) python3 -c 'import socket, sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])' "$2" ;;
  folder) mkdir "$2" ;;
  esac
}
planted() {
  case $1 in
  fifo) [ -p "$2" ] ;;
  socket) [ -S "$2" ] ;;
  folder) [ -d "$2" ] && [ -z "$(ls -A "$2")" ] ;;
  esac
}
kind_words() {
  case $1 in
  fifo) echo "a named pipe" ;;
  socket) echo "a socket" ;;
  folder) echo "a folder" ;;
  esac
}

# Something that is not a file at the player file: the menu, one box, nothing saved over it, and SIGTERM ends the
# game as a quit does.
for kind in fifo socket folder; do
  if [ "$kind" = socket ] && ! command -v python3 >/dev/null; then
    echo "user_$kind: skipped (python3 makes the socket)"
    continue
  fi
  name="user_$kind"
  rm -rf "$XDG_DATA_HOME"
  mkdir -p "$save"
  plant "$kind" "$user" || { fail "$name: could not plant $(kind_words "$kind")"; continue; }
  launch "$name"
  wait_for "$name.err" "[message box]" || fail "$name: no box came (the start hangs or ended)"
  wait_for "$log" "resources loading done" || fail "$name: the game did not reach the menu"
  # The box is shown as the menu comes; the game plays on behind it.
  sleep 0.5
  kill -0 "$game" 2>/dev/null || fail "$name: the game ended by itself"
  [ "$(boxes "$name")" = 1 ] || { fail "$name: $(boxes "$name") boxes by the menu, wanted one"; cat "$name.err"; }
  grep -qF "The player file '$user'" "$name.err" || fail "$name: the box does not name the player file"
  grep -qF "it is $(kind_words "$kind"), not a file" "$name.err" || fail "$name: the box does not say what is there"
  grep -qF "so it is not saved over" "$name.err" || fail "$name: the box does not say it is not saved over"
  end_by "$name" TERM
  [ "$rc" = 0 ] || { fail "$name: exit status $rc, wanted 0 (a quit)"; cat "$name.err"; }
  told=$(grep -c "\[message box\].*The player file" "$name.err")
  [ "$told" = 1 ] || fail "$name: the player file's box came $told times, wanted once"
  planted "$kind" "$user" || fail "$name: the entry at the player file changed"
  for left in "$save"/user.xml.* "$save"/*.tmp; do
    [ -e "$left" ] && fail "$name: left beside it: $left"
  done
done

# A content folder that reads the built one through links.
farm() {
  local folder=$1
  mkdir -p "$folder/content"
  for entry in "$built"/content/*; do
    ln -s "$entry" "$folder/content/$(basename "$entry")"
  done
}
rm -rf "$XDG_DATA_HOME"

# A named pipe at a start file: a failed start that names the file and what stands there.
farm text
rm text/content/text.xml
mkfifo text/content/text.xml
rm -f "$log"
start text PEBBLY_WAYFARE_DATA="$work/text" "$program" -timing
[ "$rc" = 1 ] || { fail "text: exit status $rc, wanted 1"; cat text.err; }
[ "$(boxes text)" = 1 ] || fail "text: $(boxes text) boxes, wanted one"
grep -qF "content/text.xml" text.err || { fail "text: the box does not name the file"; cat text.err; }
# What stands there is said, in the box or in the log.
grep -qF "it is a named pipe, not a file" text.err "$log" || fail "text: what stands there is not said"

# A named pipe at a picture of the menus: the picture is lost, the game plays on and says so once.
farm picture
rm picture/content/texture
mkdir -p picture/content/texture/hud
for entry in "$built"/content/texture/*; do
  [ "$(basename "$entry")" = hud ] || ln -s "$entry" picture/content/texture/
done
for entry in "$built"/content/texture/hud/*; do
  [ "$(basename "$entry")" = plate.png ] || ln -s "$entry" picture/content/texture/hud/
done
mkfifo picture/content/texture/hud/plate.png
start picture PEBBLY_WAYFARE_DATA="$work/picture" "$program" -timing
[ "$rc" = 0 ] || { fail "picture: exit status $rc"; cat picture.err; }
grep -q "loading done" picture.out || fail "picture: loading did not end"
[ "$(boxes picture)" = 1 ] || fail "picture: $(boxes picture) boxes, wanted one"
grep -qF "Can't load image: content/texture/hud/plate.png" picture.err || fail "picture: the box does not name it"

# A named pipe at the pack: no pack, and the loose content is read.
farm pack
mkfifo pack/main.pak
start pack PEBBLY_WAYFARE_DATA="$work/pack" "$program" -timing
[ "$rc" = 0 ] || { fail "pack: exit status $rc"; cat pack.err; }
grep -q "loading done" pack.out || fail "pack: loading did not end"
[ "$(boxes pack)" = 0 ] || { fail "pack: $(boxes pack) boxes"; cat pack.err; }

# SIGTERM while the game starts (its log begun, no menu yet) ends it within 2 s: by the signal before the main loop
# runs, as a quit once it does.
rm -rf "$XDG_DATA_HOME"
launch starting
wait_for "$log" "Pebbly Wayfare starting" || fail "starting: the game did not begin its log"
end_by starting TERM
[ "$rc" = 143 ] || [ "$rc" = 0 ] || fail "starting: exit status $rc, wanted 143 (the signal) or 0 (a quit)"

# SIGINT (Ctrl+C) at the menu ends the game as a quit does.
launch interrupted
wait_for "$log" "resources loading done" || fail "interrupted: the game did not reach the menu"
end_by interrupted INT
[ "$rc" = 0 ] || { fail "interrupted: exit status $rc, wanted 0 (a quit)"; cat interrupted.err; }

[ "$failures" = 0 ] || exit 1
echo "not a file: all checks passed"
