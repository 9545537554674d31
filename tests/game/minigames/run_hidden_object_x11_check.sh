#!/usr/bin/env bash
# A scripted player finds every object of the hidden-object level (level_009) under a virtual X server: the saved
# player goes on at that level; once the scene has slid in, Old Moss's dialog must show with its speaker's portrait
# (photographed) and is closed by its button; the player then clicks each object's centre as the level file gives
# it, with real pointer events. The HUD's slots must fill (each slot brighter once its kind is complete), the hero
# walks to the exit and the victory window (gui group 7) shows; the saved player then goes on at the next level.
# Every step is photographed (kept in $PW_SCREENSHOT_DIR when that is set). Exit 77 (a skipped test) when xvfb-run,
# xdotool, python3 or ImageMagick is missing, or when the content has no gui or no level_009 yet.
here=$(cd "$(dirname "$0")" && pwd)
level=level_009
difficulty=0.1
# shellcheck source=minigame_x11_level.sh
source "$here/minigame_x11_level.sh" "$@"

start_game
shoot main_menu
click 6 && shoot intro
click 11409
play_hidden_object_level

finish_level_check "hidden object check passed ($shots screens)"
