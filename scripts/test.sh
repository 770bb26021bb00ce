#!/usr/bin/env bash
# Installs what is missing, builds and runs every test; non-zero on any failure.
# Then the same tests once more, built with AddressSanitizer (leaks included)
# and UndefinedBehaviorSanitizer in build-asan/ (TNS_SANITIZERS=0 skips that).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --test
# Changed lines laid out as .clang-format says (quick, before the build).
scripts/check-format.sh
TNS_CMAKE_ARGS="-DTNS_WERROR=ON -DTNS_TESTS=ON -DTNS_BENCHMARKS=ON ${TNS_CMAKE_ARGS:-}" scripts/build.sh
# shellcheck source=throwaway-postgres.sh
. scripts/throwaway-postgres.sh
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "${TNS_BUILD_DIR:-build}" --output-on-failure -j"$(nproc)" --timeout 600

if [ "${TNS_SANITIZERS:-1}" = 1 ]; then
  # Any finding ends the process with an error; leaks of Qt's own are the
  # only ones let through (see the file for each).
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:check_initialization_order=1:strict_init_order=1"
  export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan-qt.supp:print_suppressions=0"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  TNS_BUILD_DIR="${TNS_BUILD_DIR:-build}-asan" \
    TNS_CMAKE_ARGS="-DTNS_WERROR=ON -DTNS_SANITIZE=ON -DTNS_TESTS=ON -DTNS_BENCHMARKS=OFF ${TNS_CMAKE_ARGS:-}" scripts/build.sh
  # The package is built from the plain build only; a package of sanitized
  # programs would be checked for nothing a user gets.
  ctest --test-dir "${TNS_BUILD_DIR:-build}-asan" --output-on-failure -j"$(nproc)" --timeout 600 -E '^package$'
fi
