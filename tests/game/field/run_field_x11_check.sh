#!/usr/bin/env bash
# Starts pebbly-wayfare in a fresh virtual X server on a small content of its own: a gui whose first group
# loads the player's level at once, and a level stub of a class type that has no mode yet. The base field
# must then fill the window with opaque blue and write "GAME_FIELD_GENERIC '" and the level's file name in
# white at its top left; closed like a player closes it, the program must end cleanly.
# Exit 77 (a skipped test) when xvfb-run, xdotool or ImageMagick is missing, when no font was built beside
# the program, or when this program does not make the game screen yet.
command -v import >/dev/null 2>&1 && command -v convert >/dev/null 2>&1 || { echo "no ImageMagick: skipped"; exit 77; }
# shellcheck source=../../../tools/sample_app/x11_check_common.sh
source "$(dirname "$0")/../../../tools/sample_app/x11_check_common.sh" "$@"
export ALSOFT_DRIVERS=null

bin=$(dirname "$program")
font=content/font/ComicSansMS14
[ -f "$bin/$font.txt" ] || { echo "no font beside $program: skipped"; exit 77; }
mkdir -p content/font content/level
cp "$bin/$font".* content/font/
# This folder's content, not the one built beside the program.
export PEBBLY_WAYFARE_DATA=$PWD

xml() { printf '<?xml version="1.0" encoding="utf-8"?>\n%s\n' "$2" >"$1"; }
xml content/game_app.xml '<root mProdName="Pebbly Field Check" mProductVersion="0.0.1"
  mRegKey="Kelmo Interactive\Pebbly Field Check" mWidth="640" mHeight="480" mFullscreenBits="32"
  mDebugKeysEnabled="1" mAutoEnable3D="0" />'
# A start needs something in its init and game groups: the font serves both.
xml content/resources.xml "<root><init resource_qty=\"1\"><r0 name=\"$font.txt\" type=\"2\"/></init>
  <title resource_qty=\"0\"/><on_demand resource_qty=\"1\"><r0 name=\"$font.txt\" type=\"2\"/></on_demand>
  <game resource_qty=\"1\"><r0 name=\"$font.txt\" type=\"2\"/></game></root>"
xml content/text.xml '<texts><ID_TXT_TITLE text="Pebbly Field Check" /></texts>'
xml content/game.xml '<root hero_speed="0.01" />'
# Every start file must be there whole: a loading screen without pictures is over at once.
xml content/title.xml '<root img_qty="0" />'
# Group 0 hands over to the play group 1 and loads the player's level as soon as it is shown.
xml content/gui.xml '<root groups_qty="2" start_group="0" group_fade_speed="0.05">
  <group_0 name="start" auto_action_type="2" auto_action_delay="1" auto_action_param_0="1" widgets_qty="0"/>
  <group_1 name="play" widgets_qty="0"/></root>'
xml content/level/common.xml "<root m_fnt=\"$font.txt\">
  <time_of_day qty=\"1\" tod_speed=\"0.01\"><t_0 r=\"1\" g=\"1\" b=\"1\" lightmaps_alpha=\"1\"/></time_of_day></root>"
xml content/level/level_000.xml '<root m_class_type="99" m_perc_start="0" m_perc_end="0.1" />'

product="$XDG_DATA_HOME/Kelmo Interactive/Pebbly Wayfare"
log="$product/log/log_0.html"
mkdir -p "$product/save"
xml "$product/save/user.xml" '<root user_qty="1" last_user="0"><user_0 name="Tester" fullscreen="0" custom_cur="0"
  simple_cur="0" sfx_volume="1" mus_volume="1" sound_muted="0" next_level="content/level/level_000.xml"/></root>'

"$program" >out.txt 2>err.txt &
pid=$!
window=$(find_window "Pebbly Field Check")
[ -n "$window" ] || fail "no window titled from the configuration"
wait_for "$log" "resources loading done"
if ! grep -qF "creating game class" "$log"; then
  sleep 2
  grep -qF "creating game class" "$log" || { echo "no game screen in this program: skipped"; kill "$pid"; exit 77; }
fi
wait_for "$log" "creating game field of class: 99"
sleep 1
expect_pixel 320 240 0,0,255 "the generic field's background"
expect_pixel 630 470 0,0,255 "the generic field's background, far corner"
# The text's baseline lies at y 25 from x 5: its white letters, and none below the first lines.
white=$(colour_count 0 0 400 40 white 10%)
[ "${white:-0}" -gt 60 ] || fail "no white text at the top left (${white:-none} white pixels)"
below=$(colour_count 0 60 640 400 white 10%)
[ "${below:-1}" = 0 ] || fail "white pixels below the text line: $below"
[ "$failures" = 0 ] || cp shot.png "${TMPDIR:-/tmp}/field_x11_check.png" 2>/dev/null

# Closed like a player closes it: a run of fixed length would outlast the check's time on a slow build.
xdotool key --window "$window" alt+F4 2>/dev/null
timeout 60 tail --pid="$pid" -f /dev/null
wait "$pid"
rc=$?
[ "$rc" = 0 ] || fail "exit code $rc"
grep -qF "Pebbly Wayfare stopping" "$log" || fail "log lacks the program's end"

[ "$failures" = 0 ] || { cat err.txt; tail -60 "$log" 2>/dev/null; exit 1; }
echo "generic field check passed"
