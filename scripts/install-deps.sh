#!/usr/bin/env bash
# Installs what building and running the program need (Debian 12 packages
# only); with --test also what only the tests and benchmarks use (GoogleTest,
# a throwaway PostgreSQL server, package checks, the recorded
# tone, screenshots). Does nothing when everything is there already.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-multimedia-dev libqt6opengl6-dev
  qt6-qpa-plugins qt6-translations-l10n libqcustomplot-dev libxlsxwriter-dev
  libqt6sql6-sqlite libqt6sql6-psql libsqlite3-dev
  fonts-dejavu-core xdg-utils
)
if [ "${1:-}" = --test ]; then
  # The test library, the .xlsx reader of the export tests,
  # and the server the archive tests start a cluster of their own with.
  packages+=(libgtest-dev libgmock-dev libzip-dev unzip postgresql)
  # Screenshots of the windows under a virtual X server.
  packages+=(xvfb xauth)
  # The Debian package and its checks.
  packages+=(dpkg-dev file lintian desktop-file-utils appstream)
  # The layout check of changed lines.
  packages+=(clang-format)
  # A private sound server with a null sink, its recorder, and sox to measure the tone.
  packages+=(pulseaudio pulseaudio-utils sox)
  # localedef, to make the Russian locale that the tests writing numbers run under once more.
  packages+=(locales)
  # pdftotext, to read the protocol's text back.
  packages+=(poppler-utils)
fi
[ "${TNS_WITH_OFFICE:-0}" = 1 ] && packages+=(libreoffice-calc-nogui)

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
