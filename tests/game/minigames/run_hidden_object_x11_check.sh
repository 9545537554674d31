#!/usr/bin/env bash
# A scripted player finds every object of the hidden-object level (level_009) under a virtual X server: the
# saved player goes on at that level; once the scene has slid in, the player clicks each object's centre as the
# level file gives it, with real pointer events. The HUD's slots must fill (each slot brighter once its kind is
# complete), the hero walks to the exit and the victory window (gui group 7) shows; the saved player then goes
# on at the next level. Every step is photographed (kept in $PW_SCREENSHOT_DIR when that is set).
# Exit 77 (a skipped test) when xvfb-run, xdotool, python3 or ImageMagick is missing, or when the content has
# no gui or no level_009 yet.
command -v import >/dev/null 2>&1 && command -v compare >/dev/null 2>&1 || { echo "no ImageMagick: skipped"; exit 77; }
command -v python3 >/dev/null 2>&1 || { echo "no python3: skipped"; exit 77; }
bin=$(cd "$(dirname "$1")" && pwd)
level=level_009
[ -f "$bin/content/gui.xml" ] && [ -f "$bin/content/level/$level.xml" ] ||
  { echo "no gui or no $level in the content: skipped"; exit 77; }
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../../../tools/sample_app/x11_check_common.sh
source "$here/../../../tools/sample_app/x11_check_common.sh" "$@"
export ALSOFT_DRIVERS=null

# shellcheck source=../shell/game_x11_common.sh
source "$here/../shell/game_x11_common.sh"
cat >"$product/save/user.xml" <<XML
<?xml version="1.0" encoding="utf-8"?>
<root user_qty="1" last_user="0"><user_0 name="Tester" fullscreen="0" custom_cur="0" simple_cur="0" sfx_volume="1" mus_volume="1" sound_muted="0" next_level="content/level/$level.xml"/></root>
XML
# shellcheck source=../shell/game_x11_player.sh
source "$here/../shell/game_x11_player.sh"

# shellcheck source=../shell/game_x11_levels.sh
source "$here/../shell/game_x11_levels.sh"

start_game
shoot main_menu
click 6 && shoot intro
click 11409
play_hidden_object_level

close_window
grep -E "FATAL|Detected unreleased memory" err.txt "$log" && fail "errors in the log"

[ "$failures" = 0 ] || { cat err.txt; tail -40 "$log" 2>/dev/null; exit 1; }
echo "hidden object check passed ($shots screens)"
