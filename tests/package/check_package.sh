#!/usr/bin/env bash
# Builds the Debian package from a finished build folder and checks it:
# its file list and dependencies, the desktop entry and metainfo as
# installed, lintian, and an install and removal in a private dpkg database
# (nothing is installed on this machine). Exit 77: a tool is missing, skipped.
#   check_package.sh BUILD_DIR VERSION APP_ID
set -euo pipefail
build=$(realpath "$1")
version=$2
app=$3

for tool in cpack dpkg-deb dpkg-shlibdeps dpkg desktop-file-validate appstreamcli lintian; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is missing (scripts/install-deps.sh installs it)"; exit 77; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/tns-package.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail=0
problem() { echo "FAIL: $*"; fail=1; }

# ---- Build the package -------------------------------------------------------
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 \
  || { cat "$work/cpack.log"; echo "FAIL: cpack"; exit 1; }
deb=$(ls "$work"/out/tns-monitor_"$version"_*.deb 2>/dev/null | head -n1)
[ -n "$deb" ] || { cat "$work/cpack.log"; echo "FAIL: no tns-monitor_${version}_*.deb"; exit 1; }
echo "built $(basename "$deb")"

# ---- File list -------------------------------------------------------------------
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' | grep -v '/$' | sort >"$work/files"
expected=(
  /usr/bin/tns-monitor /usr/bin/tns-cli /usr/bin/tns-instrument-sim
  "/usr/share/applications/$app.desktop"
  "/usr/share/metainfo/$app.metainfo.xml"
  "/usr/share/icons/hicolor/scalable/apps/$app.svg"
  /usr/share/man/man1/tns-monitor.1.gz /usr/share/man/man1/tns-cli.1.gz
  /usr/share/man/man1/tns-instrument-sim.1.gz
  /usr/share/man/ru/man1/tns-monitor.1.gz /usr/share/man/ru/man1/tns-cli.1.gz
  /usr/share/man/ru/man1/tns-instrument-sim.1.gz
  /usr/share/doc/tns-monitor/copyright /usr/share/doc/tns-monitor/changelog.gz
  /usr/share/doc/tns-monitor/fonts/Digirtu_.LICENSE.txt
  /usr/share/doc/tns-monitor/fonts/GOST_type_A.LICENSE.txt
  /usr/share/tns-monitor/scenarios/demo.json
)
for size in 16 24 32 48 64 128 256; do
  expected+=("/usr/share/icons/hicolor/${size}x${size}/apps/$app.png")
done
for f in "${expected[@]}"; do
  grep -qxF "$f" "$work/files" || problem "the package lacks $f"
done
# Nothing outside the usual places (no build paths, no headers, no tests).
if grep -vE '^/usr/(bin/tns-(monitor|cli|instrument-sim)|share/(applications|metainfo|icons/hicolor|man/man1|man/ru/man1|doc/tns-monitor|tns-monitor)/)' "$work/files" >"$work/stray"; then
  problem "files in unexpected places:"; cat "$work/stray"
fi

# ---- Control data ----------------------------------------------------------------
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for dep in libqt6core6 libqt6widgets6 libqt6multimedia6 libc6 qt6-qpa-plugins; do
  grep -q "\b$dep\b" <<<"$depends" || problem "Depends lacks $dep"
done
grep -q "\bqt6-translations-l10n\b" <<<"$(dpkg-deb -f "$deb" Recommends)" || problem "Recommends lacks qt6-translations-l10n"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || problem "version is not $version"
# The description tells what the package holds beyond the live window.
description=$(dpkg-deb -f "$deb" Description)
for word in archive assess protocol tns-cli; do
  grep -qi "$word" <<<"$description" || problem "the description does not mention '$word'"
done

# ---- Installed files validate ------------------------------------------------------
dpkg-deb -x "$deb" "$work/tree"
desktop-file-validate "$work/tree/usr/share/applications/$app.desktop" || problem "desktop-file-validate"
appstreamcli validate --no-net "$work/tree/usr/share/metainfo/$app.metainfo.xml" || problem "appstreamcli validate"
grep -qx "Icon=$app" "$work/tree/usr/share/applications/$app.desktop" || problem "desktop entry names another icon"

# ---- Licence ---------------------------------------------------------------------------
copyright="$work/tree/usr/share/doc/tns-monitor/copyright"
grep -q '^License: GPL-3.0-or-later$' "$copyright" || problem "the copyright file does not give GPL-3.0-or-later"
grep -qi 'proprietary\|all rights reserved' "$copyright" && problem "the copyright file still calls the program proprietary"
grep -q '<project_license>GPL-3.0-or-later</project_license>' "$work/tree/usr/share/metainfo/$app.metainfo.xml" \
  || problem "the metainfo gives another licence"
for word in archive assess protocol; do
  grep -qi "$word" "$work/tree/usr/share/metainfo/$app.metainfo.xml" || problem "the metainfo does not mention '$word'"
done
# The Russian manual pages are Russian and well formed.
for page in tns-monitor tns-cli tns-instrument-sim; do
  text=$(zcat "$work/tree/usr/share/man/ru/man1/$page.1.gz")
  grep -q '^\.SH ОПИСАНИЕ$' <<<"$text" || problem "the Russian page of $page has no section ОПИСАНИЕ"
  if command -v groff >/dev/null; then
    warnings=$(groff -K utf8 -man -Tutf8 -ww -z <<<"$text" 2>&1) || true
    [ -z "$warnings" ] || problem "groff warns about the Russian page of $page: $warnings"
  fi
done
exec_cmd=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$work/tree/usr/share/applications/$app.desktop")
[ -x "$work/tree/usr/bin/$exec_cmd" ] || problem "the desktop entry's command $exec_cmd is not in the package"

# ---- lintian -------------------------------------------------------------------------
if ! lintian --fail-on error --no-tag-display-limit "$deb" >"$work/lintian.log" 2>&1; then
  cat "$work/lintian.log"; problem "lintian reports errors"
else
  grep -E '^[EW]:' "$work/lintian.log" || true
fi

# ---- Install and remove in a private database -----------------------------------------
root="$work/root"; admin="$work/admin"
mkdir -p "$root" "$admin/info" "$admin/updates" "$admin/triggers"
touch "$admin/status" "$admin/available"
dpkg_private() {
  dpkg --admindir="$admin" --instdir="$root" --force-not-root --force-depends \
       --force-script-chrootless --log=/dev/null "$@"
}
dpkg_private -i "$deb" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; problem "dpkg -i"; }
[ "$(dpkg-query --admindir="$admin" -W -f='${Status}' tns-monitor 2>/dev/null)" = "install ok installed" ] \
  || problem "not installed after dpkg -i"
for f in "${expected[@]}"; do
  [ -e "$root$f" ] || problem "$f missing after dpkg -i"
done
# The installed programs run and all tell the same version, without a screen.
for p in tns-monitor tns-cli tns-instrument-sim; do
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM= "$root/usr/bin/$p" --version 2>&1) || problem "$p --version failed: $out"
  [ "$out" = "$p $version" ] || problem "$p --version printed '$out', not '$p $version'"
done
help=$(env -u DISPLAY -u WAYLAND_DISPLAY "$root/usr/bin/tns-monitor" --help 2>&1) || problem "tns-monitor --help failed"
grep -q -- "--version" <<<"$help" || problem "tns-monitor --help lists no options: $help"
status=0
QT_QPA_PLATFORM=offscreen "$root/usr/bin/tns-monitor" --no-such-option >/dev/null 2>"$work/usage.err" || status=$?
[ "$status" = 2 ] && grep -q "no-such-option" "$work/usage.err" \
  || problem "an unknown option gave exit status $status: $(cat "$work/usage.err")"
dpkg_private -r tns-monitor >>"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; problem "dpkg -r"; }
left=$(find "$root" -mindepth 1 ! -type d)
[ -z "$left" ] || { problem "files left after dpkg -r:"; echo "$left"; }

[ "$fail" = 0 ] && echo "package checks passed"
exit "$fail"
