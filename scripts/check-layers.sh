#!/usr/bin/env bash
# Imports point down only: each folder of src/ (and each tool, test and
# benchmark folder) may include the folders listed for it, and core/ uses no
# Qt module but Qt Core. Quoted, angle-bracket and relative includes are all
# read. Inside ui/, a window's folder includes its own files and the shared
# ones only (common/, export/, tables/), never another window's.
# Usage: scripts/check-layers.sh [QTCORE_INCLUDE_DIR]; non-zero on a breach.
set -uo pipefail
cd "$(dirname "$0")/.."
qtcore="${1:-}"
if [ -z "$qtcore" ]; then
  for d in /usr/include/*/qt6/QtCore /usr/include/qt6/QtCore; do [ -d "$d" ] && qtcore=$d && break; done
fi

# What each layer may include (its own folder among them).
declare -A layer_allows=(
  [core]="core"
  [link]="core link"
  [archive]="core archive"
  [run]="core link archive run"
  [report]="core archive report"
  [ui]="core link archive run report ui"
  [app]="core link archive run report ui app"
)
layers="core link archive run report ui app"
ui_shared="common export tables"

# The folder whose rules a file follows, and what it may include besides.
# tests/<layer>/ follow the layer they test and also reach the shared
# fixtures in tests/support, which may reach everything; benchmarks may time
# anything.
rules_for() {
  local file=$1
  case "$file" in
    src/*) layer=${file#src/}; layer=${layer%%/*}; extra="" ;;
    tools/instrument-sim/*) layer=""; extra="" ;;
    tools/*) layer=""; extra="core link archive run report" ;;
    tests/support/*) layer="app"; extra="support" ;;
    tests/*)
      layer=${file#tests/}; layer=${layer%%/*}
      case "$layer" in
        sim | package) layer=""; extra="support" ;;
        cli) layer=""; extra="core link archive run report support" ;;
        *) extra="support" ;;
      esac ;;
    bench/*) layer=""; extra="core link archive run report ui app support" ;;
    *) layer=""; extra="" ;;
  esac
  allowed="$extra"
  [ -n "$layer" ] && allowed="$allowed ${layer_allows[$layer]:-}"
}

# The top folder (layer) and the path below src/ of an include as written in
# a file: "ui/live/x.h", <ui/live/x.h> or "../../live/x.h".
resolve() {
  local file=$1 inc=$2 dir
  if [[ "$inc" == ../* || "$inc" == ./* ]]; then
    dir=$(dirname "$file")
    inc=$(realpath -m --relative-to=. "$dir/$inc")
    case "$inc" in
      src/*) inc=${inc#src/} ;;
      tests/support/*) inc=support/${inc#tests/support/} ;;
      tests/*) inc=tests/${inc#tests/} ;;
    esac
  fi
  target=$inc
  top=${inc%%/*}
}

include_re='include[[:space:]]*["<]([^">]+)[">]'
status=0
breach() {
  echo "$1" >&2
  status=1
}

while IFS=: read -r file line text; do
  [[ "$text" =~ $include_re ]] || continue
  inc=${BASH_REMATCH[1]}
  resolve "$file" "$inc"
  [ "$top" = "$target" ] && continue # a file beside it, a system or generated header
  if [ "$top" = tests ]; then
    # One test folder reaching into another's files.
    from=${file#tests/}; from=${from%%/*}
    to=${target#tests/}; to=${to%%/*}
    [ "$from" != "$to" ] && breach "$file:$line: a test of $from/ may not include $inc (shared fixtures live in tests/support)"
    continue
  fi
  [[ " $layers support " == *" $top "* ]] || continue # not one of ours
  rules_for "$file"
  if [[ " $allowed " != *" $top "* ]]; then
    breach "$file:$line: $(dirname "$file") may not include $inc"
    continue
  fi
  # Windows inside ui/ do not include one another.
  if [ "$top" = ui ] && [[ "$file" == src/ui/* || "$file" == tests/ui/* ]]; then
    own=${file#*/ui/}; own=${own%%/*}
    win=${target#ui/}; win=${win%%/*}
    if [ "$own" != "$win" ] && [[ " $ui_shared " != *" $win "* ]]; then
      breach "$file:$line: the $own window may not include another window's $inc"
    fi
  fi
done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]' src tools tests bench \
  --include='*.h' --include='*.cpp')

# The core: Qt Core at most, no widgets, no pictures.
if [ -n "$qtcore" ] && [ -d "$qtcore" ]; then
  while IFS=: read -r file line text; do
    hdr=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*<([^>]+)>.*/\1/' <<<"$text")
    hdr=${hdr#QtCore/}
    if [ ! -e "$qtcore/$hdr" ]; then
      breach "$file:$line: the core uses Qt Core only, not <$hdr>"
    fi
  done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*<Q' src/core --include='*.h' --include='*.cpp')
else
  echo "check-layers: Qt Core's headers not found; the core's Qt includes are not checked" >&2
  status=1
fi
[ $status = 0 ] && echo "layers: every include points down"
exit $status
