#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the fixtures need.
# Idempotent: when everything is present it only asks dpkg and returns.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config ccache libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libx11-dev libopenal-dev libvorbis-dev libogg-dev
  libpng-dev libjpeg62-turbo-dev zlib1g-dev libgif-dev
  libpugixml-dev libopenjp2-7-dev libfreetype-dev libfontconfig-dev
  libgl-dev libopengl-dev libegl-dev libgl1-mesa-dri
  libpixman-1-dev
  clang-format-14
  # The fuzz lane (tools/fuzz.sh, built by CI too): clang with its libFuzzer and sanitizer runtimes, which
  # clang only recommends.
  clang libclang-rt-14-dev
  fonts-dejavu-core fonts-liberation2
  xvfb xauth xdotool imagemagick sox vorbis-tools libopenjp2-tools python3
  openbox
  # The message-box X check: xwininfo finds SDL's box, which draws its text with X core fonts.
  x11-utils fonts-urw-base35
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Abbrev}' "$p" 2>/dev/null || true)
  [[ "$status" == ii* ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
sudo_cmd=()
[[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends -o DPkg::Lock::Timeout=300 "${missing[@]}"
