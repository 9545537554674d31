#!/usr/bin/env bash
# A scripted player under a virtual X server catches the frog of the last level (level_011): the saved player's
# next level is level_011, so Play starts there. It replays the headless bot's winning obstacles
# (turn_catch_level_011_clicks.txt beside this script, which a headless test holds to a win) with real pointer
# events: for each, the pointer moves onto the cell's centre and clicks until the log tells the obstacle was placed
# (the field takes clicks only on the player's turn, once the hero stands), then the log must tell where the frog
# stopped before the next one. The board is photographed at the start, half way and caught; the last level ends on
# the story screen (gui group 47), and the saved player holds the win: next level level_000. Before the first
# obstacle, Old Moss's dialog must show with its speaker's portrait (photographed) and is closed by its button.
# Screenshots are kept in $PW_SCREENSHOT_DIR when that is set. Exit 77 (a skipped test) when xvfb-run, xdotool,
# python3 or ImageMagick is missing, or when the content has no gui or no level_011 yet.
here=$(cd "$(dirname "$0")" && pwd)
level=level_011
# Played to its win, the level writes no ERROR or WARNING line.
quiet_log=1
# shellcheck source=minigame_x11_level.sh
source "$here/minigame_x11_level.sh" "$@"

stage() { echo "$SECONDS s: $*"; }
start_game
stage "the game runs"
# Play goes straight into the saved player's level: no story page comes first (only a new player's first
# level has one), so every click from here on lands on the board and is a move.
click 6
play_turn_catch_level || { catch_log_tail; kill "$pid" 2>/dev/null; exit 1; }
stage "the ending is shown"

finish_level_check "turn catch check passed"
