#!/bin/sh
# Makes the image fonts the game names (content/font/*.txt and their .png atlases) from DejaVu faces, which
# tools/install-deps.sh installs. Usage: make_game_fonts.sh FONTGEN_BINARY [REPOSITORY_ROOT]
set -eu
fontgen=$1
root=${2:-$(cd "$(dirname "$0")/../.." && pwd)}
faces=/usr/share/fonts/truetype/dejavu
mkdir -p "$root/content/font"
"$fontgen" "$faces/DejaVuSans-Bold.ttf" 18 "$root/content/font/ComicSansMS18Bold.txt" bold
"$fontgen" "$faces/DejaVuSans.ttf" 14 "$root/content/font/ComicSansMS14.txt"
