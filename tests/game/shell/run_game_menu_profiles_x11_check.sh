#!/usr/bin/env bash
# A scripted player under a virtual X server, clicking the real menus of the content built beside the
# program: makes two profiles (choosing each one after naming it, so the game switches from the first to the
# second), pages through the help and closes it, opens the second settings page and returns, lowers the
# music volume on the settings screen and confirms it, and opens the level map. Then the window is closed
# and the saved players must hold both names, the second one as the last player, with its lower music
# volume. Widgets are found by id in content/gui.xml (x, y, w, h); every screen reached is photographed, and
# each must differ from the one before. Screenshots are kept in $PW_SCREENSHOT_DIR when that is set.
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

start_game
shoot main_menu

click 5 && shoot profiles
click 55 && shoot name_entry
name_profile Alice && shoot alice_named
click 56 && shoot alice_chosen
click 5 && click 55 && name_profile Bob && shoot bob_named
click 56 && shoot bob_chosen

click 3 && shoot help_page_1
click 17 && shoot help_page_2
click 4002 && shoot help_page_3
click 51001 && shoot help_closed

click 2 && shoot settings
click 526 && shoot settings_more
click 40001 && shoot settings_back
click 26 0.2 0.5 && shoot music_lowered
click 524 && shoot settings_confirmed
click 4 && shoot level_map

refresh_window
xdotool key --window "$window" alt+F4 2>/dev/null
timeout 20 tail --pid="$pid" -f /dev/null
wait "$pid"
rc=$?
[ "$rc" = 0 ] || fail "exit code $rc after the window was closed"

python3 - "$save" <<'PY' || fail "the saved players are not what the player did"
import sys, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
users = {u.get("name"): (int(u.tag.split("_")[1]), u) for u in root if u.tag.startswith("user_")}
print("players:", sorted(users), "last:", root.get("last_user"))
ok = "Alice" in users and "Bob" in users and int(root.get("last_user", "-1")) == users["Bob"][0]
ok = ok and float(users["Bob"][1].get("mus_volume", "1")) < 0.5
sys.exit(0 if ok else 1)
PY
grep -E "FATAL|Detected unreleased memory" err.txt "$log" && fail "errors in the log"

[ "$failures" = 0 ] || { cat err.txt; tail -40 "$log" 2>/dev/null; exit 1; }
echo "profiles check passed ($shots screens)"
