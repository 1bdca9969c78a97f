#!/usr/bin/env bash
# Installs what is missing, builds the sanitizer configuration and runs the
# whole test suite. Exits non-zero on any failure. At the end, failed or not,
# it prints how long each phase took.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs="$(nproc)"

# Phase timing: each phase's name, its wall time and how it ended, one line
# each in a file (so phases run in the background are counted too), printed
# from the exit trap so a failed run still says where its time went.
phase_file="$(mktemp)"
run_started=$SECONDS
record_phase() {  # name, seconds, status
  local end="ok"
  [ "$3" -eq 0 ] || end="failed ($3)"
  printf '  %-34s %5d s  %s\n' "$1" "$2" "$end" >> "$phase_file"
}
phase() {
  local name="$1" start=$SECONDS status=0
  shift
  echo "== $name"
  "$@" || status=$?
  record_phase "$name" $((SECONDS - start)) "$status"
  return "$status"
}
print_phases() {
  [ -s "$phase_file" ] || return 0
  echo
  echo "Phase times (wall clock, $jobs jobs):"
  cat "$phase_file"
  printf '  %-34s %5d s\n' "total" $((SECONDS - run_started))
}

work=""
WINDOW_PID=""
cleanup() {
  local status=$?
  if [ -n "$WINDOW_PID" ]; then kill "$WINDOW_PID" 2>/dev/null || true; fi
  if [ -n "$work" ]; then rm -rf "$work"; fi
  print_phases
  rm -f "$phase_file"
  exit "$status"
}
trap cleanup EXIT

phase "setup" bash scripts/setup.sh
# Every window test starts an X server of its own (scripts/with_xvfb.sh);
# without Xvfb they would only skip, so a missing Xvfb fails the run before
# the build.
if ! command -v Xvfb >/dev/null 2>&1; then
  echo "Xvfb is missing (package xvfb): the window tests cannot run" >&2
  exit 1
fi
export CCACHE_DIR="${CCACHE_DIR:-$PWD/.ccache}"
# Leaks fail the test that leaked; every test reads the known outside leaks
# from tests/lsan.supp.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

phase "configure (asan)" cmake --preset asan
phase "build (asan)" cmake --build --preset asan -j "$jobs"

work="$(mktemp -d)"

# The test programs' lists are read (and written, after a build) when CTest
# starts; reading them once first keeps the two CTest runs below from
# writing the same files at once.
phase "tests: listing" ctest --preset asan -N > /dev/null

# The window tests, each on an X server of its own, run as one line beside
# the rest of the suite; the whole-program runs among them take the longest
# and start first. Their output is shown once they are done.
echo "== tests: window (beside the rest; output follows it)"
window_started=$SECONDS
ctest --preset asan -L window -j "$jobs" > "$work/window.log" 2>&1 &
WINDOW_PID=$!

tests_status=0
phase "tests: unit" ctest --preset asan -LE 'gpu|window' -j "$jobs" || tests_status=1
phase "tests: gpu" ctest --preset asan -L gpu -LE window -j "$jobs" || tests_status=1

# Fuzz targets: build with clang while the window tests go on, and run each
# briefly on a copy of its seed corpus, several at once (SKF_FUZZ_SECONDS=0
# skips this step).
fuzz_seconds="${SKF_FUZZ_SECONDS:-10}"
fuzz_one() {
  local target="$1" name
  name="$(basename "$target")"
  mkdir -p "$work/$name"
  [ -d "fuzz/corpus/$name" ] && cp -r "fuzz/corpus/$name/." "$work/$name/"
  if "$target" -max_total_time="$fuzz_seconds" -print_final_stats=0 "$work/$name" > "$work/$name.log" 2>&1; then
    echo "[fuzz] $name ran ${fuzz_seconds}s"
  else
    tail -40 "$work/$name.log"
    echo "[fuzz] $name found a failure"
    return 1
  fi
}
# A subshell of its own, so `wait -n` waits only for the fuzz runs and never
# for the window tests' line.
run_fuzz() (
  local target failed=0 running=0
  for target in build/fuzz/fuzz/fuzz_*; do
    [ -x "$target" ] || continue
    if [ "$running" -ge "$jobs" ]; then
      wait -n || failed=1
      running=$((running - 1))
    fi
    fuzz_one "$target" &
    running=$((running + 1))
  done
  while [ "$running" -gt 0 ]; do
    wait -n || failed=1
    running=$((running - 1))
  done
  return "$failed"
)
fuzz_status=0
if [ "$fuzz_seconds" -gt 0 ]; then
  configure_fuzz() { cmake --preset fuzz >/dev/null; }
  { phase "configure (fuzz)" configure_fuzz &&
    phase "build (fuzz)" cmake --build --preset fuzz -j "$jobs" &&
    phase "fuzz" run_fuzz; } || fuzz_status=1
fi

window_status=0
wait "$WINDOW_PID" || window_status=$?
WINDOW_PID=""
cat "$work/window.log"
record_phase "tests: window (beside the above)" $((SECONDS - window_started)) "$window_status"
if [ "$tests_status" -ne 0 ] || [ "$window_status" -ne 0 ] || [ "$fuzz_status" -ne 0 ]; then exit 1; fi
