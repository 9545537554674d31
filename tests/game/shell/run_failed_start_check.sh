#!/usr/bin/env bash
# Starts pebbly-wayfare as a player would, with what goes wrong on a real machine: no display or one that
# can't be reached, no content, a damaged, empty or half main configuration or one of a size the game can't
# take, a damaged pack, a missing texture or font folder, a missing or empty gui.xml, a missing start file (the
# texts, the loading screen, the game settings and the files they name), a start file cut short
# (the menus, the resource list, the loading screen, the sound and text lists, the game settings), a sound list
# that is no XML, an unknown option. Each start must end within seconds with status 1 and say why, on stderr or
# in one box (answered here through PEBBLY_MSGBOX_ANSWER, which prints the box on stderr). Each resource group
# count of resources.xml at two billion and at -1 must reach the menu within seconds or end so, its count said
# once in the log. Then starts that play on but must say what they lose: lost pictures (in one box), a missing
# sound list (in the log), a data folder that cannot be written (once on stderr, once in a box) and a save folder
# lost while the game runs (once in a box). Runs headless on SDL's offscreen driver.
set -u
program=$1
built=$(cd "$(dirname "$program")" && pwd)
work=$(mktemp -d)
xvfb=
trap '[ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null; rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir -m 700 runtime
# A start that fails ends through exit() with its objects alive, as it should; in a sanitizer build the leak
# report would be about them, not about the failure checked here.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
export XDG_RUNTIME_DIR=$work/runtime XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config \
  SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null PEBBLY_MSGBOX_ANSWER=ok
log="$XDG_DATA_HOME/Kelmo Interactive/Pebbly Wayfare/log/log_0.html"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Runs the program (extra environment first, as env takes it) under a hard limit; sets rc and seconds.
# Output goes to NAME.out and NAME.err.
start() {
  local name=$1 began
  shift
  began=$(date +%s%N)
  timeout -s KILL 60 env "$@" >"$name.out" 2>"$name.err"
  rc=$?
  seconds=$((($(date +%s%N) - began) / 1000000000))
  echo "$name: status $rc after $seconds s"
}

# A failed start: status 1, within a few seconds, with the text on stderr.
expect_failed_start() {
  local name=$1 text=$2
  shift 2
  start "$name" "$@"
  [ "$rc" = 1 ] || fail "$name: exit status $rc, wanted 1"
  [ "$seconds" -le 15 ] || fail "$name: ended only after $seconds s"
  grep -qF -- "$text" "$name.err" || { fail "$name: stderr lacks '$text'"; cat "$name.err"; }
}

# A content folder that reads the built one through links, with the developer option to quit on.
farm() {
  local folder=$1
  mkdir -p "$folder/content"
  for entry in "$built"/content/*; do
    ln -s "$entry" "$folder/content/$(basename "$entry")"
  done
  rm "$folder/content/game_app.xml"
  sed 's/mDebugKeysEnabled="0"/mDebugKeysEnabled="1"/' "$built/content/game_app.xml" >"$folder/content/game_app.xml"
}

# No display server and no driver asked for: SDL would pick one that shows nothing.
expect_failed_start no_display "needs a display" -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "$program"
grep -q "message box" no_display.err && fail "no_display: a box where nobody can see one"

# A display that is named but can't be reached: SDL would settle on a driver that shows nothing, and the game
# would run unseen for ever. Said on stderr with the variable that failed, no box.
expect_failed_start stale_display "needs a display: DISPLAY=:377 can't be opened" \
  -u SDL_VIDEODRIVER -u WAYLAND_DISPLAY DISPLAY=:377 "$program"
expect_failed_start no_compositor "needs a display: WAYLAND_DISPLAY=pw-no-compositor-377 can't be opened" \
  -u SDL_VIDEODRIVER -u DISPLAY WAYLAND_DISPLAY=pw-no-compositor-377 "$program"
grep -q "message box" stale_display.err no_compositor.err && fail "unreachable display: a box where nobody can see one"

# An X server that refuses the connection (it wants a cookie the program lacks), where Xvfb is installed.
if command -v Xvfb >/dev/null && command -v xauth >/dev/null && command -v mcookie >/dev/null; then
  xauth -f cookie add :0 . "$(mcookie)" 2>/dev/null
  Xvfb -displayfd 3 -auth "$work/cookie" -nolisten tcp 3>xdisplay 2>xvfb.err &
  xvfb=$!
  for _ in $(seq 100); do [ -s xdisplay ] && break; sleep 0.1; done
  number=$(head -n 1 xdisplay)
  expect_failed_start refused "needs a display: DISPLAY=:$number can't be opened" \
    -u SDL_VIDEODRIVER -u WAYLAND_DISPLAY DISPLAY=":$number" XAUTHORITY="$work/no_cookies" "$program"
  kill "$xvfb" 2>/dev/null
  wait "$xvfb" 2>/dev/null
  xvfb=
else
  echo "refused: skipped (Xvfb, xauth or mcookie missing)"
fi

main_config="FATAL ERROR: Can't open main config: content/game_app.xml"
mkdir empty
expect_failed_start no_content "$main_config" PEBBLY_WAYFARE_DATA="$work/empty" "$program"

mkdir -p damaged/content
head -c 300 /dev/urandom >damaged/content/game_app.xml
# The box says in a player's words what happened and what mends it; where the file broke is the log's.
cant_start="FATAL ERROR: The game can't start: its"
mends="; reinstalling the game should mend this."
rm -f "$log"
expect_failed_start damaged_config "$cant_start file content/game_app.xml is damaged$mends" \
  PEBBLY_WAYFARE_DATA="$work/damaged" "$program"
grep -qF "content/game_app.xml is damaged: the file does not begin with &lt;?xml" "$log" ||
  fail "damaged_config: the log does not say why"

mkdir -p emptied/content
: >emptied/content/game_app.xml
expect_failed_start empty_config "$cant_start file content/game_app.xml is empty$mends" \
  PEBBLY_WAYFARE_DATA="$work/emptied" "$program"
grep -q "Invalid working directory" damaged_config.err empty_config.err &&
  fail "a main configuration that is there blamed on the working directory"

# A screen size the game can't take is named with its key and the range, said once in the log.
sizes=0
for size in 'mWidth="1e9"' 'mHeight="2000000000"' 'mWidth="-1"' 'mWidth="1024x"'; do
  key=${size%%=*}
  sizes=$((sizes + 1))
  name="size_$sizes"
  mkdir -p "$name/content"
  sed "s/$key=\"[^\"]*\"/$size/" "$built/content/game_app.xml" >"$name/content/game_app.xml"
  rm -f "$log"
  expect_failed_start "$name" \
    "FATAL ERROR: Can't use main config: content/game_app.xml: root/$key is ${size#*=}; it must be" \
    PEBBLY_WAYFARE_DATA="$work/$name" "$program"
  said=$(grep -o "root/$key is" "$log" | wc -l)
  [ "$said" = 1 ] || fail "$name: said $said times in the log, wanted once"
done

# Half a main configuration parses as far as it goes: a damaged file is a failed start like a missing one.
mkdir -p cut/content
size=$(wc -c <"$built/content/game_app.xml")
head -c $((size / 2)) "$built/content/game_app.xml" >cut/content/game_app.xml
rm -f "$log"
expect_failed_start cut_config "$cant_start file content/game_app.xml is damaged$mends" \
  PEBBLY_WAYFARE_DATA="$work/cut" "$program"
grep -q "content/game_app.xml is damaged: .* at offset [0-9]" "$log" || fail "cut_config: the log does not say where"

mkdir packed
printf 'PK not a pack at all, only some bytes of something else' >packed/main.pak
rm -f "$log"
expect_failed_start damaged_pack "$main_config" PEBBLY_WAYFARE_DATA="$work/packed" "$program"
grep -qF "Damaged pack file: main.pak" "$log" || fail "damaged_pack: the log does not name the pack"

expect_failed_start bad_option "FATAL ERROR: Invalid command line parameter: -bogus" "$program" -bogus

# Boxes on stderr, one count for the lot.
boxes() { grep -c "\[message box\]" "$1.err"; }

# A missing texture or font folder: no later picture mends it, so the start ends with one box naming the folder.
for folder in texture font; do
  farm "no_$folder"
  rm "no_$folder/content/$folder"
  expect_failed_start "no_$folder" "$cant_start folder content/$folder is missing$mends" \
    PEBBLY_WAYFARE_DATA="$work/no_$folder" "$program" -quitafter=1000
  [ "$(boxes "no_$folder")" = 1 ] || fail "no_$folder: $(boxes "no_$folder") boxes, wanted one"
done

# A gui.xml that is missing or empty gives no menu: loading would end on a window that shows nothing for ever.
for gui in missing empty; do
  farm "gui_$gui"
  rm "gui_$gui/content/gui.xml"
  [ "$gui" = empty ] && : >"gui_$gui/content/gui.xml"
  expect_failed_start "gui_$gui" "$cant_start file content/gui.xml is $gui$mends" \
    PEBBLY_WAYFARE_DATA="$work/gui_$gui" "$program" -timing
  [ "$(boxes "gui_$gui")" = 1 ] || fail "gui_$gui: $(boxes "gui_$gui") boxes, wanted one"
done

# A start file missing: the texts, the loading screen, the game settings and the files they name would each give
# a game without its words, its loading screen, its settings, its messages or the hero's path.
for file in text.xml title.xml game.xml jumpout.xml spline/hero_path.xml; do
  name="missing_$(basename "$file" .xml)"
  farm "$name"
  if [ "$file" = spline/hero_path.xml ]; then
    rm "$name/content/spline"
    mkdir "$name/content/spline"
    for entry in "$built"/content/spline/*; do ln -s "$entry" "$name/content/spline/"; done
  fi
  rm "$name/content/$file"
  expect_failed_start "$name" "$cant_start file content/$file is missing$mends" \
    PEBBLY_WAYFARE_DATA="$work/$name" "$program" -timing
  [ "$(boxes "$name")" = 1 ] || fail "$name: $(boxes "$name") boxes, wanted one"
done

# A file the start reads whole, cut short (gui.xml to its first 1000 bytes, the others to their first half): the
# game would play on part of its menus, pictures, sounds, texts or settings. One box names the file, and the log
# the place where it broke.
for cut in gui.xml:1000 resources.xml:half title.xml:half sound.xml:half text.xml:half game.xml:half; do
  file=${cut%%:*}
  name="cut_${file%.xml}"
  farm "$name"
  rm "$name/content/$file"
  length=${cut#*:}
  [ "$length" = half ] && length=$(($(wc -c <"$built/content/$file") / 2))
  head -c "$length" "$built/content/$file" >"$name/content/$file"
  rm -f "$log"
  expect_failed_start "$name" "$cant_start file content/$file is damaged$mends" \
    PEBBLY_WAYFARE_DATA="$work/$name" "$program" -timing
  grep "\[message box\]" "$name.err" | grep -q "offset" && fail "$name: the box quotes the reader"
  grep -q "content/$file is damaged: .* at offset [0-9]" "$log" || fail "$name: the log does not say where"
  [ "$(boxes "$name")" = 1 ] || fail "$name: $(boxes "$name") boxes, wanted one"
done

# Each group count of resources.xml at two billion reads as the entries the file holds, and at -1 as none, said
# once in the log; the start reaches the menu within seconds ("-timing" ends it there), or, for a group it can't
# start without, ends with one box naming the file.
for group in init title on_demand game; do
  for value in 2000000000 -1; do
    name="count_${group}_$value"
    farm "$name"
    rm "$name/content/resources.xml"
    sed "s/<$group resource_qty=\"[0-9]*\"/<$group resource_qty=\"$value\"/" "$built/content/resources.xml" \
      >"$name/content/resources.xml"
    grep -qF "<$group resource_qty=\"$value\"" "$name/content/resources.xml" || fail "$name: no count to change"
    rm -f "$log"
    if [ "$value" = -1 ] && { [ "$group" = init ] || [ "$group" = game ]; }; then
      expect_failed_start "$name" "$cant_start file content/resources.xml is damaged$mends" \
        PEBBLY_WAYFARE_DATA="$work/$name" "$program" -timing
      grep -qF "content/resources.xml is damaged: it gives nothing to load in root/$group" "$log" ||
        fail "$name: the log does not say why"
      [ "$(boxes "$name")" = 1 ] || fail "$name: $(boxes "$name") boxes, wanted one"
    else
      start "$name" PEBBLY_WAYFARE_DATA="$work/$name" "$program" -timing
      [ "$rc" = 0 ] || { fail "$name: exit status $rc"; cat "$name.err"; }
      [ "$seconds" -le 15 ] || fail "$name: reached the menu only after $seconds s"
      grep -q "loading done" "$name.out" || fail "$name: loading did not end"
      [ "$(boxes "$name")" = 0 ] || { fail "$name: $(boxes "$name") boxes"; cat "$name.err"; }
    fi
    said=$(grep -o "content/resources.xml: root/$group/resource_qty is $value" "$log" | wc -l)
    [ "$said" = 1 ] || fail "$name: the count said $said times in the log, wanted once"
  done
done

# Two pictures lost from a folder that is there: the game plays on, and says so once, not as a fatal error.
farm lost
rm lost/content/texture
mkdir -p lost/content/texture/hud
for entry in "$built"/content/texture/*; do
  [ "$(basename "$entry")" = hud ] || ln -s "$entry" lost/content/texture/
done
for entry in "$built"/content/texture/hud/*; do
  case $(basename "$entry") in plate.png | disc.png) ;; *) ln -s "$entry" lost/content/texture/hud/ ;; esac
done
start lost PEBBLY_WAYFARE_DATA="$work/lost" "$program" -quitafter=1000
[ "$rc" = 0 ] || { fail "lost: exit status $rc"; cat lost.err; }
[ "$(boxes lost)" = 1 ] || fail "lost: $(boxes lost) boxes, wanted one"
grep -qF "Can't load image: content/texture/hud/plate.png" lost.err || fail "lost: the box does not name the picture"
grep -q "FATAL" lost.err && fail "lost: a fatal box for a start that goes on"

# A missing sound list: the game plays on silent, and the log says which file failed and why. One that is there
# but is no XML document is a failed start, as a sound list cut short is.
farm sound
rm sound/content/sound.xml
rm -f "$log"
start sound PEBBLY_WAYFARE_DATA="$work/sound" "$program" -quitafter=1
[ "$rc" = 0 ] || { fail "sound: exit status $rc"; cat sound.err; }
grep -qE "ERROR.*Sound config content/sound.xml can't be read" "$log" ||
  fail "sound: the log does not say the sound list failed"
head -c 500 /dev/urandom >sound/content/sound.xml
rm -f "$log"
expect_failed_start damaged_sound "$cant_start file content/sound.xml is damaged$mends" \
  PEBBLY_WAYFARE_DATA="$work/sound" "$program" -quitafter=1
grep -qF "content/sound.xml is damaged: the file does not begin with &lt;?xml" "$log" ||
  fail "damaged_sound: the log does not say why"

# A data folder that cannot be made (a file stands where it goes): said once on stderr and once in a box.
farm unwritable
touch blocker
start unwritable PEBBLY_WAYFARE_DATA="$work/unwritable" XDG_DATA_HOME="$work/blocker/data" "$program" -quitafter=1
[ "$rc" = 0 ] || { fail "unwritable: exit status $rc"; cat unwritable.err; }
said=$(grep -c "^Pebbly Wayfare can't write its data folder '$work/blocker/data/Kelmo Interactive/Pebbly Wayfare'" \
  unwritable.err)
boxed=$(grep -c "\[message box\].*can't write its data folder" unwritable.err)
[ "$said" = 1 ] || fail "unwritable: said $said times on stderr, wanted once"
[ "$boxed" = 1 ] || fail "unwritable: $boxed boxes, wanted one"
grep -qF "your progress will not be saved" unwritable.err || fail "unwritable: does not say progress is lost"

# Progress that can't be saved after the start (the save folder goes while the game runs; a full disk or a
# folder made read-only meet the same end): the save when the game closes fails, and says so once, in a box
# naming the folder and the reason.
farm lost_save
save="$XDG_DATA_HOME/Kelmo Interactive/Pebbly Wayfare/save"
rm -f "$log"
timeout -s KILL 60 env PEBBLY_WAYFARE_DATA="$work/lost_save" "$program" >lost_save.out 2>lost_save.err &
game=$!
for _ in $(seq 300); do grep -q "resources loading done" "$log" 2>/dev/null && break; sleep 0.1; done
rm -rf "$save"
kill -TERM "$game"
wait "$game"
rc=$?
echo "lost_save: status $rc"
[ "$rc" = 0 ] || { fail "lost_save: exit status $rc"; cat lost_save.err; }
[ "$(boxes lost_save)" = 1 ] || { fail "lost_save: $(boxes lost_save) boxes, wanted one"; cat lost_save.err; }
grep -qF "can't save your progress in '$save':" lost_save.err && grep -qxF "No such file or directory." lost_save.err ||
  fail "lost_save: the box does not name the folder and the reason"

[ "$failures" = 0 ] || exit 1
echo "failed starts: all checks passed"
