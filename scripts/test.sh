#!/usr/bin/env bash
# Installs what is missing, builds and runs every test; non-zero on any failure.
# Then the same tests once more, built with AddressSanitizer (leaks included)
# and UndefinedBehaviorSanitizer in build-asan/ (TNS_SANITIZERS=0 skips that).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --test
# Changed lines laid out as .clang-format says (quick, before the build).
scripts/check-format.sh
# The users' locale (decimal comma), for the run under it below.
# Made again when listed but unusable (a locale archive from another libc).
if [ "$(LC_ALL=ru_RU.UTF-8 locale -k decimal_point 2>/dev/null)" != 'decimal_point=","' ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo localedef -i ru_RU -f UTF-8 ru_RU.UTF-8
fi
TNS_CMAKE_ARGS="-DTNS_WERROR=ON -DTNS_TESTS=ON -DTNS_BENCHMARKS=ON ${TNS_CMAKE_ARGS:-}" scripts/build.sh
# shellcheck source=throwaway-postgres.sh
. scripts/throwaway-postgres.sh
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "${TNS_BUILD_DIR:-build}" --output-on-failure -j"$(nproc)" --timeout 600
# The tests that write numbers for machines (workbook, CSV, archive) once
# more on a Russian desktop, where the C library's numbers have a comma.
LANG=ru_RU.UTF-8 LC_ALL=ru_RU.UTF-8 ctest --test-dir "${TNS_BUILD_DIR:-build}" --output-on-failure -j"$(nproc)" \
  --timeout 600 -R '^(StandIn|StandInCalls|ExportCalls|WorkbookFile|ArchiveRoundTrip|ArchiveFailures|ArchiveWindow|ArchiveMigration|CliTest|CliArchiveTest|CliAssessTest)\.'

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
