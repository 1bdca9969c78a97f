#!/usr/bin/env bash
# Runs a command with a private X server of its own:
#   scripts/with_xvfb.sh <program> [args...]
# CTest starts every window test through this, so those tests can run side by
# side without photographing or typing into each other's windows. Without
# Xvfb the command runs as it is (the window tests then skip for want of a
# display). Listing a test program's tests needs no server.
set -uo pipefail

if ! command -v Xvfb >/dev/null 2>&1; then exec "$@"; fi
for arg in "$@"; do
  if [ "$arg" = "--gtest_list_tests" ]; then exec "$@"; fi
done

display_file="$(mktemp)"
xvfb_pid=""
stop_server() {
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
    xvfb_pid=""
  fi
  rm -f "$display_file"
}
trap stop_server EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

# -displayfd takes the first free display (others may be held by servers of
# tests running beside this one) and names it once it accepts clients.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 600); do
  [ -s "$display_file" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || break
  sleep 0.1
done
display="$(tr -d '[:space:]' < "$display_file")"
if [ -z "$display" ]; then
  echo "with_xvfb: Xvfb did not start" >&2
  exit 1
fi

# A time limit kills this script and every process it started at once, the
# server among them, which then cannot remove its socket from the system's
# temporary folder. A watcher outside this script's processes (so that it
# outlives such a kill) removes the socket once the server is gone, unless a
# server listens on it again: another may take the display at once.
(setsid bash -c '
  server=$1 socket=/tmp/.X11-unix/X$2
  while [ -e "/proc/$server" ] && ! grep -q "^[0-9]* ([^)]*) Z" "/proc/$server/stat" 2>/dev/null; do
    sleep 0.5
  done
  grep -q " $socket\$" /proc/net/unix || rm -f "$socket"' with_xvfb "$xvfb_pid" "$display" </dev/null >/dev/null 2>&1 &)

export DISPLAY=":$display"
"$@"
status=$?
stop_server
exit "$status"
