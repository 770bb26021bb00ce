#!/usr/bin/env bash
# The lines of C++ changed since .clang-format came in (or since BASE) are
# laid out as .clang-format says; older lines are left as they are.
# Usage: scripts/check-format.sh [BASE]; non-zero and the wanted layout on a breach.
set -euo pipefail
cd "$(dirname "$0")/.."
diff_tool=$(command -v clang-format-diff-14 || command -v clang-format-diff || true)
if [ -z "$diff_tool" ]; then
  echo "check-format: clang-format-diff not found (Debian package clang-format)" >&2
  exit 1
fi
if ! git rev-parse --git-dir >/dev/null 2>&1; then
  echo "check-format: not a git checkout, nothing to compare with"
  exit 0
fi
base="${1:-$(git log --diff-filter=A --format=%H -- .clang-format | tail -n 1)}"
[ -n "$base" ] || base=HEAD
out=$(git diff -U0 --no-color "$base" -- '*.cpp' '*.h' | "$diff_tool" -p1 -binary "$(command -v clang-format-14 || command -v clang-format)")
if [ -n "$out" ]; then
  printf '%s\n' "$out"
  echo
  echo "check-format: the lines above are not laid out as .clang-format says (clang-format -i FILE, or clang-format-diff -i -p1 on the diff)" >&2
  exit 1
fi
echo "format: every changed line as .clang-format says"
