#!/usr/bin/env bash
# A scripted player under a virtual X server plays from the start to the first level and out again, on the
# content built beside the program: the main menu, the settings and back with Escape, a new profile named on
# the name-entry screen and chosen, Play on that fresh profile (the intro story, skipped), the first level
# with its HUD, Escape to the in-game menu, and Quit confirmed in the two-button box. The program must end by
# itself with code 0, the first level must have been built, and the saved players must hold the new name as
# the last player. Every screen reached is photographed (kept in $PW_SCREENSHOT_DIR when that is set) and
# must differ from the one before.
# Exit 77 (a skipped test) when xvfb-run, xdotool, python3 or ImageMagick is missing, or when the content has
# no gui description yet.
command -v import >/dev/null 2>&1 && command -v compare >/dev/null 2>&1 || { echo "no ImageMagick: skipped"; exit 77; }
command -v python3 >/dev/null 2>&1 || { echo "no python3: skipped"; exit 77; }
bin=$(cd "$(dirname "$1")" && pwd)
[ -f "$bin/content/gui.xml" ] && [ -f "$bin/content/game.xml" ] || { echo "no gui in the content: skipped"; exit 77; }
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../../../tools/sample_app/x11_check_common.sh
source "$here/../../../tools/sample_app/x11_check_common.sh" "$@"
export ALSOFT_DRIVERS=null

# shellcheck source=game_x11_common.sh
source "$here/game_x11_common.sh"
save="$product/save/user.xml"

# shellcheck source=game_x11_player.sh
source "$here/game_x11_player.sh"
# shellcheck source=../chain/chain_x11_opening.sh
source "$here/../chain/chain_x11_opening.sh"

start_game
shoot main_menu

click 2 && shoot settings
xdotool key --window "$window" Escape && shoot settings_left

click 5 && shoot profiles
click 55 && shoot name_entry
name_profile Wanda && shoot wanda_named
click 56 && shoot wanda_chosen

click 6 && shoot intro
click 11409
wait_for "$log" "creating game field of class: 3"
shoot first_level
close_opening_windows 3
quit_through_menu

python3 - "$save" <<'PY' || fail "the saved players are not what the player did"
import sys, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
users = {u.get("name"): int(u.tag.split("_")[1]) for u in root if u.tag.startswith("user_")}
print("players:", sorted(users), "last:", root.get("last_user"))
sys.exit(0 if "Wanda" in users and int(root.get("last_user", "-1")) == users["Wanda"] else 1)
PY
for line in "app::~app() end" "Pebbly Wayfare stopping"; do
  grep -qF "$line" "$log" || fail "log lacks: $line"
done
grep -E "FATAL|Detected unreleased memory" err.txt "$log" && fail "errors in the log"

[ "$failures" = 0 ] || { cat err.txt; tail -40 "$log" 2>/dev/null; exit 1; }
echo "play check passed ($shots screens)"
