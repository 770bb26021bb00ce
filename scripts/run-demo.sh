#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program against a
# simulated meter (COM3, changing readings, 500 stored records).
#
#   scripts/run-demo.sh                 simulated meter, scenario demo.json
#   scripts/run-demo.sh --scenario F    simulated meter playing scenario file F
#   scripts/run-demo.sh --real          no simulator: the meter on a real port
#
# The simulator stops when the program exits.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

real=0
scenario="$root/tools/instrument-sim/scenarios/demo.json"
while [ $# -gt 0 ]; do
  case "$1" in
    --real) real=1 ;;
    --scenario) shift; scenario=$(realpath "${1:?--scenario needs a file}") ;;
    -h|--help) sed -n '2,9p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "unknown option: $1 (try --help)" >&2; exit 2 ;;
  esac
  shift
done

# Only what runs here: neither the tests nor their packages (GoogleTest, the
# PostgreSQL server, ...); scripts/test.sh brings those and turns the tests on
# again in the same build folder.
scripts/install-deps.sh
TNS_CMAKE_ARGS="${TNS_CMAKE_ARGS:-} -DTNS_TESTS=OFF -DTNS_BENCHMARKS=OFF" \
  scripts/build.sh tns-monitor tns-instrument-sim

build="${TNS_BUILD_DIR:-build}"
monitor="$build/tns-monitor"
[ -x "$monitor" ] || { echo "$monitor was not built" >&2; exit 1; }

if [ "$real" = 1 ]; then
  exec "$monitor"
fi

sim="$build/tools/instrument-sim/tns-instrument-sim"
[ -x "$sim" ] || { echo "$sim was not built; use --real for a meter on a real port" >&2; exit 1; }
[ -r "$scenario" ] || { echo "no scenario file $scenario" >&2; exit 1; }

comdir=$(mktemp -d "${TMPDIR:-/tmp}/tns-com.XXXXXX")
simpid=""
cleanup() {
  if [ -n "$simpid" ] && kill -0 "$simpid" 2>/dev/null; then
    kill "$simpid" 2>/dev/null || true
    wait "$simpid" 2>/dev/null || true
  fi
  rm -rf "$comdir"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

"$sim" --scenario "$scenario" --dir "$comdir" &
simpid=$!

# The program searches the ports once it starts; give the simulator a moment
# to publish them.
for _ in $(seq 1 50); do
  [ -n "$(ls -A "$comdir" 2>/dev/null)" ] && break
  kill -0 "$simpid" 2>/dev/null || { echo "the simulator did not start" >&2; exit 1; }
  sleep 0.1
done
echo "simulated meter: $(ls "$comdir" | tr '\n' ' ')in $comdir"

export TNS_COM_DIR="$comdir"
status=0
"$monitor" || status=$?
exit "$status"
