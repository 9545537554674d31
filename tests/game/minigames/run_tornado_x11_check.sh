#!/usr/bin/env bash
# A scripted player wins the tornado level (level_007) under a virtual X server with real clicks. The saved
# player's next level is level_007, so Play starts on it. Once the hero has walked in, Old Moss's dialog must show
# with its speaker's portrait (photographed) and is closed by its button. The scene opens dimmed; every half second
# the player clicks at the far end of one of the two tracks, where swinging tornadoes slow down, in turn. Each
# catch brightens the scene: the picture taken after the first catches must be brighter than the opening one. With
# the last tornado gone the hero walks out, and the win must be saved (next level level_008) and the victory screen
# shown. Screenshots are kept in $PW_SCREENSHOT_DIR when that is set. Exit 77 (a skipped test) when xvfb-run,
# xdotool, python3 or ImageMagick is missing, or the content has no gui or no level_007.
here=$(cd "$(dirname "$0")" && pwd)
level=level_007
# shellcheck source=minigame_x11_level.sh
source "$here/minigame_x11_level.sh" "$@"

start_game
shoot main_menu
click 6 && shoot intro
click 11409
play_tornado_level

finish_level_check "tornado check passed"
