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

XVFB_PID=""
LOAD_PID=""
cleanup() {
  if [ -n "$LOAD_PID" ]; then kill "$LOAD_PID" 2>/dev/null || true; wait "$LOAD_PID" 2>/dev/null || true; fi
  if [ -n "$XVFB_PID" ]; then kill "$XVFB_PID" 2>/dev/null || true; fi
}
trap cleanup EXIT

if [ -z "${DISPLAY:-}" ]; then
  display_file="$(mktemp)"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
  XVFB_PID=$!
  for _ in $(seq 300); do
    [ -s "$display_file" ] && break
    kill -0 "$XVFB_PID" 2>/dev/null || break
    sleep 0.1
  done
  display="$(tr -d '[:space:]' < "$display_file")"
  rm -f "$display_file"
  if [ -z "$display" ]; then echo "Xvfb did not start"; exit 1; fi
  export DISPLAY=":$display"
fi

# One CPU worker per core for as long as the runs take.
stress-ng --cpu "$(nproc)" --quiet &
LOAD_PID=$!

for run in $(seq "$runs"); do
  start=$(date +%s)
  # Through ctest, which gives the test its environment (the leak checker's
  # list of known outside leaks among it).
  if ! ctest --preset "$preset" -R '^PacedScreens\.' --output-on-failure; then
    echo "[screens] run $run of $runs failed after $(( $(date +%s) - start )) s under load"
    exit 1
  fi
  echo "[screens] run $run of $runs passed in $(( $(date +%s) - start )) s under load"
done
