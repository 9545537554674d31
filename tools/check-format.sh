#!/usr/bin/env bash
# Fails when a C++ source differs from what clang-format makes of it under the repository's .clang-format.
# The formatter's version is pinned: another version formats some constructs differently.
set -u
root=${1:-.}
cd "$root" || exit 2
formatter=${CLANG_FORMAT:-clang-format-14}
if ! command -v "$formatter" >/dev/null 2>&1; then
  echo "source format: $formatter is not installed (tools/install-deps.sh installs it)"
  exit 77
fi

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files -co --exclude-standard -- '*.cpp' '*.hpp' '*.h' '*.c')
else
  mapfile -t files < <(find . -type f \( -name '*.cpp' -o -name '*.hpp' -o -name '*.h' -o -name '*.c' \) \
    -not -path './build*' | sed 's|^\./||')
fi
[ ${#files[@]} -eq 0 ] && { echo "source format: no sources"; exit 0; }

bad=$("$formatter" --dry-run "${files[@]}" 2>&1 | grep -oE '^[^:]+:[0-9]+:[0-9]+: (warning|error):' | cut -d: -f1 | sort -u)
if [ -n "$bad" ]; then
  echo "source format: these files differ from clang-format's output (run: $formatter -i FILE):"
  echo "$bad"
  exit 1
fi
echo "source format: ok (${#files[@]} files)"
