#!/usr/bin/env bash
# Runs the include checker over small made-up trees: each must pass or fail as listed, so a rule that stops
# matching (a changed pattern, a folder renamed) shows here instead of letting everything through.
set -u
checker=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# expect pass|fail FILE LINE: a tree holding only FILE, whose one line is LINE.
expect() {
  local want=$1 file=$2 line=$3 tree got
  tree=$(mktemp -d "$work/tree.XXXXXX")
  mkdir -p "$tree/$(dirname "$file")"
  printf '%s\n' "$line" >"$tree/$file"
  if "$checker" "$tree" >"$tree.out" 2>&1; then got=pass; else got=fail; fi
  if [ "$got" != "$want" ]; then
    echo "expected $want, got $got: $file: $line"
    sed 's/^/    /' "$tree.out"
    failures=$((failures + 1))
  fi
}

expect pass platform/sdl/window_sdl.cpp '#include <SDL.h>'
expect pass platform/gl/gl_context.cpp '#include <SDL.h>'
expect pass platform/gl/gl_context.hpp '#include <SDL_opengl.h>'
expect pass platform/posix/fs_posix.cpp '#include <unistd.h>'
expect fail platform/null/display_null.cpp '#include <SDL.h>'
expect fail platform/emu/display_memory.cpp '#include <SDL2/SDL.h>'
expect fail platform/posix/clock_posix.cpp '#include <SDL_timer.h>'
expect fail platform/display.hpp '#include <SDL.h>'
expect fail platform/sdl/display_sdl.cpp '#include <GL/gl.h>'
expect fail platform/sdl/window_sdl.cpp '#include "platform/gl/gl_context.hpp"'
expect fail platform/emu/window_dispatch.cpp '#include "platform/sdl/sdl_local.hpp"'
expect pass platform/null/window_null.cpp '#include "platform/display_local.hpp"'
expect fail engine/config.cpp '#include "platform/display_local.hpp"'
expect fail engine/config.cpp '#include <SDL.h>'
expect fail engine/config.cpp '#include "framework/app/app_base.hpp"'
expect pass game/shell/main.cpp '#include "game/field/game_field.hpp"'
expect pass game/shell/main.cpp '#include "platform/display.hpp"'
expect fail game/shell/game.cpp '#include "game/field/game_field.hpp"'
expect fail game/field/game_field.cpp '#include "game/chain/chain_field.hpp"'
expect fail game/field/game_field.cpp '#include "platform/display.hpp"'

[ "$failures" -eq 0 ] && echo "include checker cases: ok"
exit $((failures != 0))
