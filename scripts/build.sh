#!/usr/bin/env bash
# Configures and builds into build/ (or $TNS_BUILD_DIR): everything, or only
# the targets named as arguments (scripts/build.sh tns-monitor).
set -euo pipefail
cd "$(dirname "$0")/.."
dir="${TNS_BUILD_DIR:-build}"
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="${TNS_BUILD_TYPE:-RelWithDebInfo}" ${TNS_CMAKE_ARGS:-} >/dev/null
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build "$dir" -j"$(nproc)" "${targets[@]}"
