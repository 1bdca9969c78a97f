#!/usr/bin/env bash
# Installs what is missing, builds the sanitizer configuration and runs the
# whole test suite. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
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

cmake --preset asan
cmake --build --preset asan -j "$(nproc)"

work=""
XVFB_PID=""
cleanup() {
  if [ -n "$XVFB_PID" ]; then kill "$XVFB_PID" 2>/dev/null || true; fi
  if [ -n "$work" ]; then rm -rf "$work"; fi
}
trap cleanup EXIT

# Window tests need an X server; start a private one when there is none. It
# takes the first free display (another run may hold one) and names it once
# it accepts clients, so no test starts before the server is up.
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

ctest --preset asan -j "$(nproc)"

# Fuzz targets: build with clang and run each briefly on a copy of its seed
# corpus (SKF_FUZZ_SECONDS=0 skips this step).
fuzz_seconds="${SKF_FUZZ_SECONDS:-10}"
if [ "$fuzz_seconds" -gt 0 ]; then
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz -j "$(nproc)"
  work="$(mktemp -d)"
  for target in build/fuzz/fuzz/fuzz_*; do
    [ -x "$target" ] || continue
    name="$(basename "$target")"
    mkdir -p "$work/$name"
    [ -d "fuzz/corpus/$name" ] && cp -r "fuzz/corpus/$name/." "$work/$name/"
    echo "[fuzz] $name for ${fuzz_seconds}s"
    "$target" -max_total_time="$fuzz_seconds" -print_final_stats=0 "$work/$name" > "$work/$name.log" 2>&1 ||
      { tail -40 "$work/$name.log"; echo "[fuzz] $name found a failure"; exit 1; }
  done
fi
