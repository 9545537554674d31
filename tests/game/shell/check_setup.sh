# Sourced by the headless process checks of the game (run_*_check.sh PROGRAM): a folder of their own for every
# folder the game writes, SDL and OpenAL without devices, boxes answered at once, and the paths the checks look at.
# Sets program, work, game (the running game's process, killed at exit), save, user, log, settings, failures and
# fail; the caller's shell is in $work.
program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
work=$(mktemp -d)
game=
trap '[ -n "$game" ] && kill -KILL "$game" 2>/dev/null; rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir -m 700 runtime
# A game ended by its signal, or a start that fails through exit(), frees nothing: in a sanitizer build the leak
# report would be about that, not about what is checked.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
export XDG_RUNTIME_DIR=$work/runtime XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config \
  SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null PEBBLY_MSGBOX_ANSWER=ok
save="$XDG_DATA_HOME/Kelmo Interactive/Pebbly Wayfare/save"
user="$save/user.xml"
log="$XDG_DATA_HOME/Kelmo Interactive/Pebbly Wayfare/log/log_0.html"
settings="$XDG_CONFIG_HOME/Kelmo Interactive/Pebbly Wayfare/settings.reg"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
