# Sourced after x11_check_common.sh by the game's checks under a virtual X server: the game's folders under
# the check's XDG data home (product, log) and a saved windowed player, so that the window keeps the size the
# configuration gives it and no first-profile screen opens.
product="$XDG_DATA_HOME/Kelmo Interactive/Pebbly Wayfare"
log="$product/log/log_0.html"
mkdir -p "$product/save"
cat >"$product/save/user.xml" <<'XML'
<?xml version="1.0" encoding="utf-8"?>
<root user_qty="1" last_user="0"><user_0 name="Tester" fullscreen="0" custom_cur="0" simple_cur="0" sfx_volume="1" mus_volume="1" sound_muted="0"/></root>
XML

# Replaces the saved player with one whose next level is content/level/$1.xml, at difficulty $2 (1 when not
# given), so that Play starts on that level.
save_player_on_level() {
  cat >"$product/save/user.xml" <<XML
<?xml version="1.0" encoding="utf-8"?>
<root user_qty="1" last_user="0"><user_0 name="Tester" fullscreen="0" custom_cur="0" simple_cur="0" sfx_volume="1" mus_volume="1" sound_muted="0" difficulty="${2:-1}" next_level="content/level/$1.xml"/></root>
XML
}

# With a level's name ($1), a saved windowed player goes on at that level; with none, the data folder is
# emptied for a newcomer, as the game finds it on a new account.
saved_player_or_newcomer() {
  if [ -n "$1" ]; then
    save_player_on_level "$1"
  else
    rm -rf "$(dirname "$product")"
  fi
}
