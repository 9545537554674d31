#!/usr/bin/env bash
# A scripted player under a virtual X server solves the first log jam (level_005): the saved player's next level is
# level_005, so Play starts there. The board is photographed while it slides in; Old Moss's dialog, which says what
# to do once the hero stands on its landing, must show with its speaker's portrait on its window (photographed) and
# is closed by its button; the board is photographed again and after each of the three drags that clear the way to
# the exit (real pointer events: press on the log's middle, a small first move along its axis, the move, release);
# the hero then walks across and the victory screen (gui group 7) shows, and the saved player must hold the win:
# next level level_006 and level 5 completed. Screenshots are kept in $PW_SCREENSHOT_DIR when that is set. Exit 77
# (a skipped test) when xvfb-run, xdotool, python3 or ImageMagick is missing, or when the content has no gui or no
# level_005 yet.
here=$(cd "$(dirname "$0")" && pwd)
level=level_005
# Played to its win, the level writes no ERROR or WARNING line.
quiet_log=1
# shellcheck source=minigame_x11_level.sh
source "$here/minigame_x11_level.sh" "$@"

start_game
shoot main_menu
click 6 && shoot intro
click 11409
play_jam_level

finish_level_check "log jam check passed ($shots screens)"
