#!/usr/bin/env bash
# Installs what is missing, builds the sanitizer configuration and runs the
# whole test suite. Exits non-zero on any failure. At the end, failed or not,
# it prints how long each phase took.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs="$(nproc)"

# Phase timing: each phase's name, its wall time and how it ended, printed
# from the exit trap so a failed run still says where its time went.
phase_names=()
phase_times=()
phase_ends=()
run_started=$SECONDS
phase() {
  local name="$1" start=$SECONDS status=0
  shift
  echo "== $name"
  "$@" || status=$?
  phase_names+=("$name")
  phase_times+=($((SECONDS - start)))
  if [ "$status" -eq 0 ]; then phase_ends+=("ok"); else phase_ends+=("failed ($status)"); fi
  return "$status"
}
print_phases() {
  [ "${#phase_names[@]}" -gt 0 ] || return 0
  echo
  echo "Phase times (wall clock, $jobs jobs):"
  local i
  for i in "${!phase_names[@]}"; do
    printf '  %-34s %5d s  %s\n' "${phase_names[$i]}" "${phase_times[$i]}" "${phase_ends[$i]}"
  done
  printf '  %-34s %5d s\n' "total" $((SECONDS - run_started))
}

work=""
XVFB_PID=""
WINDOW_PID=""
cleanup() {
  local status=$?
  if [ -n "$WINDOW_PID" ]; then kill "$WINDOW_PID" 2>/dev/null || true; fi
  if [ -n "$XVFB_PID" ]; then kill "$XVFB_PID" 2>/dev/null || true; fi
  if [ -n "$work" ]; then rm -rf "$work"; fi
  print_phases
  exit "$status"
}
trap cleanup EXIT

phase "setup" bash scripts/setup.sh
# Without an X server the window tests would only skip: a missing Xvfb fails
# the run before the build.
if [ -z "${DISPLAY:-}" ] && ! command -v Xvfb >/dev/null 2>&1; then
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

# Window tests need an X server; start a private one when there is none. It
# takes the first free display (another run may hold one) and names it once
# it accepts clients, so no test starts before the server is up.
if [ -z "${DISPLAY:-}" ]; then
  display_file="$work/display"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
  XVFB_PID=$!
  for _ in $(seq 300); do
    [ -s "$display_file" ] && break
    kill -0 "$XVFB_PID" 2>/dev/null || break
    sleep 0.1
  done
  display="$(tr -d '[:space:]' < "$display_file")"
  if [ -z "$display" ]; then echo "Xvfb did not start"; exit 1; fi
  export DISPLAY=":$display"
fi

# The test programs' lists are read (and written, after a build) when CTest
# starts; reading them once first keeps the two CTest runs below from
# writing the same files at once.
phase "tests: listing" ctest --preset asan -N > /dev/null

# The window tests take the X screen one at a time, so they run as one
# serial line beside the rest of the suite instead of after it; their output
# is shown once they are done.
echo "== tests: window (beside the unit and gpu tests; output follows them)"
window_started=$SECONDS
ctest --preset asan -L window -j "$jobs" > "$work/window.log" 2>&1 &
WINDOW_PID=$!

tests_status=0
phase "tests: unit" ctest --preset asan -LE 'gpu|window' -j "$jobs" || tests_status=1
phase "tests: gpu" ctest --preset asan -L gpu -LE window -j "$jobs" || tests_status=1
window_status=0
wait "$WINDOW_PID" || window_status=$?
WINDOW_PID=""
cat "$work/window.log"
phase_names+=("tests: window (beside the above)")
phase_times+=($((SECONDS - window_started)))
if [ "$window_status" -eq 0 ]; then phase_ends+=("ok"); else phase_ends+=("failed ($window_status)"); fi
if [ "$tests_status" -ne 0 ] || [ "$window_status" -ne 0 ]; then exit 1; fi

# Fuzz targets: build with clang and run each briefly on a copy of its seed
# corpus (SKF_FUZZ_SECONDS=0 skips this step).
fuzz_seconds="${SKF_FUZZ_SECONDS:-10}"
run_fuzz() {
  local target name
  for target in build/fuzz/fuzz/fuzz_*; do
    [ -x "$target" ] || continue
    name="$(basename "$target")"
    mkdir -p "$work/$name"
    [ -d "fuzz/corpus/$name" ] && cp -r "fuzz/corpus/$name/." "$work/$name/"
    echo "[fuzz] $name for ${fuzz_seconds}s"
    "$target" -max_total_time="$fuzz_seconds" -print_final_stats=0 "$work/$name" > "$work/$name.log" 2>&1 ||
      { tail -40 "$work/$name.log"; echo "[fuzz] $name found a failure"; return 1; }
  done
}
if [ "$fuzz_seconds" -gt 0 ]; then
  phase "configure (fuzz)" cmake --preset fuzz >/dev/null
  phase "build (fuzz)" cmake --build --preset fuzz -j "$jobs"
  phase "fuzz" run_fuzz
fi
