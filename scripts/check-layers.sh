#!/usr/bin/env bash
# Imports point down only: each folder of src/ (and each tool) may include
# the folders listed for it, and core/ uses no Qt module but Qt Core.
# Usage: scripts/check-layers.sh [QTCORE_INCLUDE_DIR]; non-zero on a breach.
set -uo pipefail
cd "$(dirname "$0")/.."
qtcore="${1:-}"
if [ -z "$qtcore" ]; then
  for d in /usr/include/*/qt6/QtCore /usr/include/qt6/QtCore; do [ -d "$d" ] && qtcore=$d && break; done
fi

declare -A allowed=(
  [src/core]="core"
  [src/link]="core link"
  [src/archive]="core archive"
  [src/report]="core archive report"
  [src/run]="core link archive run"
  [src/ui]="core link archive report run ui"
  [src/app]="core link archive report run ui app"
  [tools/cli]="core link archive report run"
  [tools/instrument-sim]=""
)
layers="core link archive report run ui app"
status=0
for dir in "${!allowed[@]}"; do
  [ -d "$dir" ] || continue
  while IFS=: read -r file line text; do
    inc=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]+)".*/\1/' <<<"$text")
    top=${inc%%/*}
    [ "$top" = "$inc" ] && continue             # a file beside it or a generated one
    [[ " $layers " == *" $top "* ]] || continue  # not one of ours
    if [[ " ${allowed[$dir]} " != *" $top "* ]]; then
      echo "$file:$line: $dir may not include $inc" >&2
      status=1
    fi
  done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$dir" --include='*.h' --include='*.cpp')
done

# The core: Qt Core at most, no widgets, no pictures.
if [ -n "$qtcore" ] && [ -d "$qtcore" ]; then
  while IFS=: read -r file line text; do
    hdr=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*<([^>]+)>.*/\1/' <<<"$text")
    hdr=${hdr#QtCore/}
    if [ ! -e "$qtcore/$hdr" ]; then
      echo "$file:$line: the core uses Qt Core only, not <$hdr>" >&2
      status=1
    fi
  done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*<Q' src/core --include='*.h' --include='*.cpp')
else
  echo "check-layers: Qt Core's headers not found; the core's Qt includes are not checked" >&2
  status=1
fi
[ $status = 0 ] && echo "layers: every include points down"
exit $status
