# Shared set-up of the run and test scripts: packages, ccache and a configured build folder.
# Sourced, not run. Usage: pw_setup; pw_build <folder> [cmake options...]
# PW_TARGETS (blank-separated) limits the build to those targets and what they need; unset, everything.
set -euo pipefail
PW_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

pw_setup() {
  "$PW_ROOT/tools/install-deps.sh"
  # One cache shared by every clone of the project on this machine (CI builds a fresh clone elsewhere).
  export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/pebbly-ccache}
  export CCACHE_BASEDIR="$PW_ROOT" CCACHE_NOHASHDIR=1
  # The test programs share a precompiled header. ccache compiles what uses one without caching it (it would
  # need pch_defines sloppiness, with which it has served objects built against older headers).
  export CMAKE_CXX_COMPILER_LAUNCHER=ccache CMAKE_C_COMPILER_LAUNCHER=ccache
  PW_JOBS=${PW_JOBS:-$(nproc)}
}

pw_build() {
  local dir=$1; shift
  cmake -S "$PW_ROOT" -B "$dir" -G Ninja "$@" >/dev/null
  local targets=()
  for target in ${PW_TARGETS:-}; do targets+=(--target "$target"); done
  cmake --build "$dir" -j"$PW_JOBS" "${targets[@]}"
}
