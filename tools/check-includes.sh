#!/usr/bin/env bash
# Fails when code outside platform/ includes SDL, OpenGL, EGL or operating-system headers, when
# OpenAL headers appear outside sound/al_*, or when a lower layer includes a higher one.
set -u
root=${1:-.}
cd "$root" || exit 2
status=0

sources() {
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -co --exclude-standard -- "$@"
  else
    find "$@" -type f -not -path '*/build*' 2>/dev/null | sed 's|^\./||'
  fi | grep -E '\.(c|cc|cpp|h|hpp)$'
}

os_headers='^[[:space:]]*#[[:space:]]*include[[:space:]]*<(SDL|SDL2/|GL/|GLES|EGL/|KHR/|ft2build|freetype/|fontconfig/|openjpeg|unistd\.h|sys/|dirent\.h|fcntl\.h|fnmatch\.h|pthread\.h|signal\.h|dlfcn\.h|netdb\.h|netinet/|arpa/|poll\.h|sched\.h|termios\.h|strings\.h|windows\.h|execinfo\.h|ucontext\.h|spawn\.h|pwd\.h|x86intrin\.h|linux/)'
while IFS= read -r f; do
  case "$f" in platform/*) continue ;; esac
  if hits=$(grep -nE "$os_headers" "$f"); then
    echo "$f: system header outside platform/:"; echo "$hits"; status=1
  fi
  case "$f" in sound/al_*) ;; *)
    if hits=$(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*<AL/' "$f"); then
      echo "$f: OpenAL header outside sound/al_*:"; echo "$hits"; status=1
    fi ;;
  esac
done < <(sources .)

# Layers, lowest first; a file may include its own layer and those before it.
layer_of() {
  case "$1" in
    platform/*) echo 0 ;; engine/*) echo 1 ;; framework/raster/*) echo 2 ;; framework/graphics/*) echo 3 ;;
    framework/widgets/*) echo 4 ;; framework/app/*) echo 5 ;; sound/*|effects/*) echo 6 ;;
    game/shell/*) echo 7 ;; game/field/*) echo 8 ;; game/chain/*|game/minigames/*) echo 9 ;; game/editor/*) echo 10 ;;
    *) echo 99 ;;
  esac
}
while IFS= read -r f; do
  mine=$(layer_of "$f")
  [ "$mine" = 99 ] && continue
  while IFS= read -r inc; do
    target=$(layer_of "$inc")
    [ "$target" = 99 ] && continue
    if [ "$target" -gt "$mine" ]; then
      echo "$f: includes a higher layer: $inc"; status=1
    fi
    # The program's entry installs the platform for everything else; other game code never sees it.
    if [ "$mine" -ge 7 ] && [ "$target" = 0 ] && [ "$f" != game/shell/main.cpp ]; then
      echo "$f: game code includes platform/: $inc"; status=1
    fi
  done < <(grep -hoE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]+"' "$f" | sed -E 's/.*"([^"]+)"/\1/')
done < <(sources platform engine framework sound effects game)

[ $status -eq 0 ] && echo "include boundaries: ok"
exit $status
