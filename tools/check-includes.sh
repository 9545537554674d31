#!/usr/bin/env bash
# Fails when code outside platform/ includes SDL, OpenGL, EGL or operating-system headers, when
# OpenAL headers appear outside sound/al_*, or when a lower layer includes a higher one. Inside platform/,
# SDL headers and the SDL backend's own headers stay in sdl/ and gl/, GL headers and the GL device's own
# headers in gl/, so that the core (posix/, emu/) and the headless backend (null/) build without either;
# a platform header ending in _local.hpp is included only from its own folder and below.
set -u
root=${1:-.}
cd "$root" || exit 2

sources() {
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -co --exclude-standard -- "$@"
  else
    find "$@" -type f -not -path '*/build*' 2>/dev/null | sed 's|^\./||'
  fi | grep -E '\.(c|cc|cpp|h|hpp)$'
}

mapfile -t files < <(sources .)
[ ${#files[@]} -eq 0 ] && { echo "include boundaries: no sources"; exit 0; }

os_headers='^[[:space:]]*#[[:space:]]*include[[:space:]]*<(SDL|SDL2/|GL/|GLES|EGL/|KHR/|ft2build|freetype/|fontconfig/|openjpeg|unistd\.h|sys/|dirent\.h|fcntl\.h|fnmatch\.h|pthread\.h|signal\.h|dlfcn\.h|netdb\.h|netinet/|arpa/|poll\.h|sched\.h|termios\.h|strings\.h|windows\.h|execinfo\.h|ucontext\.h|spawn\.h|pwd\.h|x86intrin\.h|linux/|X11/)'

sdl_headers='include[[:space:]]*<(SDL|SDL2/)'
gl_headers='include[[:space:]]*<(GL/|GLES|EGL/|KHR/|SDL_opengl|SDL2/SDL_opengl)'

# One pass over every include line: "file:line:text".
grep -sHnE '^[[:space:]]*#[[:space:]]*include' "${files[@]}" |
  awk -v os="$os_headers" -v sdl="$sdl_headers" -v gl="$gl_headers" '
function layer(p) {
  if (p ~ /^platform\//) return 0
  if (p ~ /^engine\//) return 1
  if (p ~ /^framework\/devtools\//) return 1.5
  if (p ~ /^framework\/raster\//) return 2
  if (p ~ /^framework\/graphics\//) return 3
  if (p ~ /^framework\/display\//) return 4
  if (p ~ /^framework\/widgets\//) return 5
  if (p ~ /^framework\/app\//) return 6
  if (p ~ /^(sound|effects)\//) return 7
  if (p ~ /^game\/shell\//) return 8
  if (p ~ /^game\/field\//) return 9
  if (p ~ /^game\/(chain|minigames)\//) return 10
  if (p ~ /^game\/editor\//) return 11
  return 99
}
{
  split($0, parts, ":"); file = parts[1]; text = substr($0, length(parts[1]) + length(parts[2]) + 3)
  if (file !~ /^platform\// && text ~ os) { print file ": system header outside platform/: " text; bad = 1 }
  if (file !~ /^sound\/al_/ && text ~ /include[[:space:]]*<AL\//) { print file ": OpenAL header outside sound/al_*: " text; bad = 1 }
  inplatform = file ~ /^platform\//
  if (file !~ /^platform\/gl\// && (text ~ /"platform\/gl\// || (inplatform && text ~ gl))) { print file ": GL header outside platform/gl/: " text; bad = 1 }
  else if (file !~ /^platform\/(sdl|gl)\// && (text ~ /"platform\/sdl\// || (inplatform && text ~ sdl))) { print file ": SDL header outside platform/sdl/ and platform/gl/: " text; bad = 1 }
  # A platform header ending in _local.hpp is private to its folder and the folders below it.
  if (match(text, /"platform\/[^"]*_local\.hpp"/)) {
    inc = substr(text, RSTART + 1, RLENGTH - 2); home = inc; sub(/[^\/]*$/, "", home)
    if (index(file, home) != 1) { print file ": includes a header private to " home ": " inc; bad = 1 }
  }
  mine = layer(file)
  # The program entry sits above every layer: it installs the platform and registers the field modes.
  if (file == "game/shell/main.cpp") mine = 98
  if (mine != 99 && match(text, /"[^"]+"/)) {
    inc = substr(text, RSTART + 1, RLENGTH - 2); target = layer(inc)
    if (target != 99 && target > mine) { print file ": includes a higher layer: " inc; bad = 1 }
    # The program entry installs the platform for everything else; other game code never sees it.
    if (mine >= 8 && target == 0 && file != "game/shell/main.cpp") { print file ": game code includes platform/: " inc; bad = 1 }
  }
}
END { if (!bad) print "include boundaries: ok"; exit bad }'
