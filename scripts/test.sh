#!/usr/bin/env bash
# Installs what is missing, builds and runs every test; non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --test
TNS_CMAKE_ARGS="-DTNS_WERROR=ON ${TNS_CMAKE_ARGS:-}" scripts/build.sh
# shellcheck source=throwaway-postgres.sh
. scripts/throwaway-postgres.sh
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "${TNS_BUILD_DIR:-build}" --output-on-failure -j"$(nproc)" --timeout 600
