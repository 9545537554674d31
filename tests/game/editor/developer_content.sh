# Sourced by the editor's checks under a virtual X server, after x11_check_common.sh with $bin set to the
# program's folder: a developer's copy of the built content in $data whose game.xml has cheats 1 (the editor
# exists only then), which the game then reads through PEBBLY_WAYFARE_DATA. The checks edit and save this
# copy, never the build's content.
data=$work/developer
mkdir -p "$data"
cp -r "$bin/content" "$data/content"
[ -f "$bin/main.pak" ] && cp "$bin/main.pak" "$data/main.pak"
sed -i 's/cheats="0"/cheats="1"/' "$data/content/game.xml"
grep -q 'cheats="1"' "$data/content/game.xml" || { fail "no cheats switch in game.xml"; exit 1; }
export PEBBLY_WAYFARE_DATA=$data
