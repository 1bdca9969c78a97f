#!/usr/bin/env bash
# Runs the paced screen check (PacedScreens) several times in a row while
# every core is kept busy by a CPU load, and prints each run's time:
#   scripts/screens_under_load.sh [preset (asan)] [runs (3)]
# Exits non-zero on the first failed run. Needs what scripts/setup.sh
# installs (stress-ng, Xvfb, xdotool, ImageMagick).
set -euo pipefail
cd "$(dirname "$0")/.."

preset="${1:-asan}"
runs="${2:-3}"
bash scripts/setup.sh
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$(nproc)" --target tests_port_window

LOAD_PID=""
cleanup() {
  if [ -n "$LOAD_PID" ]; then kill "$LOAD_PID" 2>/dev/null || true; wait "$LOAD_PID" 2>/dev/null || true; fi
}
trap cleanup EXIT

# One CPU worker per core for as long as the runs take.
stress-ng --cpu "$(nproc)" --quiet &
LOAD_PID=$!

for run in $(seq "$runs"); do
  start=$(date +%s)
  # Through ctest, which gives the test its environment (the leak checker's
  # list of known outside leaks among it) and an X server of its own.
  if ! ctest --preset "$preset" -R '^PacedScreens\.' --output-on-failure; then
    echo "[screens] run $run of $runs failed after $(( $(date +%s) - start )) s under load"
    exit 1
  fi
  echo "[screens] run $run of $runs passed in $(( $(date +%s) - start )) s under load"
done
