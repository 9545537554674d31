#!/usr/bin/env bash
# A scripted player wins the pattern board (level_008) under a virtual X server: the saved player goes on at
# that level; Old Moss's dialog and the board's tutorial must show and are closed by their button; once the
# hero has walked in, pattern_x11_bot.py reads the bricks' kinds from a screenshot by
# their colours and names a path of neighbours from a red brick to a target that wants one; the player drags
# it there with real pointer events (press, a small move inside the first cell, then over each cell in turn).
# When every target holds its brick the hero walks to the exit and the victory window (gui group 7) shows; the
# saved player then goes on at the next level. Every step is photographed (kept in $PW_SCREENSHOT_DIR when
# that is set).
# Exit 77 (a skipped test) when xvfb-run, xdotool, python3 or ImageMagick is missing, or when the content has
# no gui or no level_008 yet.
here=$(cd "$(dirname "$0")" && pwd)
level=level_008
difficulty=0.1
# shellcheck source=minigame_x11_level.sh
source "$here/minigame_x11_level.sh" "$@"

start_game
shoot main_menu
click 6 && shoot intro
click 11409
play_pattern_level
# The level tells the player what to do: Old Moss's dialog and the board's tutorial both showed.
[ "$pattern_panels" -ge 2 ] || fail "level_008 showed $pattern_panels panels, not its dialog and its tutorial"

finish_level_check "pattern check passed ($shots screens)"
