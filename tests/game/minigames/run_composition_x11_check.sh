#!/usr/bin/env bash
# The composition level (level_010) played under a virtual X server with real pointer events. The saved player's
# next level is level_010, so Play starts on it. Old Moss's dialog must show with its speaker's portrait
# (photographed) and is closed by its button. Once the hero has walked in, the script reads the deal from the
# screen: the first playable cell's flower hue is its piece s0, and the k-th playable cell holds piece (s0 + k) mod
# 12. It presses the hint button once (the screen dims and shows one missing piece; photographed), then makes the
# picture whole with the exchanges composition_x11_bot.py computes, alternating two clicks and a drag (a drag
# starts with a small move inside the first cell). The win must show the victory window (gui group 7, its Continue
# button) and save level_011 as the player's next level. Screenshots are kept in $PW_SCREENSHOT_DIR when that is
# set. Closing the window must end the program with code 0. Exit 77 (a skipped test) when xvfb-run, xdotool,
# python3 or ImageMagick is missing, or when the content has no gui or no level_010 yet.
here=$(cd "$(dirname "$0")" && pwd)
level=level_010
# shellcheck source=minigame_x11_level.sh
source "$here/minigame_x11_level.sh" "$@"

start_game
shoot main_menu
click 6 && shoot intro
click 11409
play_composition_level

finish_level_check "composition check passed"
