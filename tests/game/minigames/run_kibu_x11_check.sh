#!/usr/bin/env bash
# A scripted player wins the rolling-bricks level (level_006) under a virtual X server: the saved player's next
# level is level_006, so Play starts there; once the hero has walked in, Old Moss's dialog must show with its
# speaker's portrait (photographed) and is closed by its button; then the player clicks at the path's end point
# every half second with real pointer events (the path's last stretch points at the station, so every shot travels
# along it and lands in front of the chain). The win must be saved: the player's next level becomes level_007. The
# aim line, the play and the victory screen are photographed (kept in $PW_SCREENSHOT_DIR when that is set). Closing
# the window on the victory screen must end the program cleanly. Exit 77 (a skipped test) when xvfb-run, xdotool,
# python3 or ImageMagick is missing, or when the content has no gui or no level_006 yet.
here=$(cd "$(dirname "$0")" && pwd)
level=level_006
# shellcheck source=minigame_x11_level.sh
source "$here/minigame_x11_level.sh" "$@"

start_game
click 6 && shoot intro
click 11409
play_kibu_level

# The victory screen has no in-game menu: the player closes the window.
finish_level_check "rolling bricks check passed ($shots screens)"
