#!/usr/bin/env bash
# Installs what building and running need (Debian 12 packages only); with
# --test also what only the tests use (package checks, the recorded tone). Does nothing when
# everything is there already.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-multimedia-dev libqt6opengl6-dev
  qt6-qpa-plugins libqcustomplot-dev libxlsxwriter-dev
  libqt6sql6-sqlite libqt6sql6-psql postgresql
  libgtest-dev libgmock-dev libbenchmark-dev libzip-dev
  xvfb xauth fonts-dejavu-core unzip xdg-utils poppler-utils
)
if [ "${1:-}" = --test ]; then
  # The Debian package and its checks.
  packages+=(dpkg-dev file lintian desktop-file-utils appstream)
  # A private sound server with a null sink, its recorder, and sox to measure the tone.
  packages+=(pulseaudio pulseaudio-utils sox)
fi
[ "${TNS_WITH_OFFICE:-0}" = 1 ] && packages+=(libreoffice-calc-nogui poppler-utils)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
