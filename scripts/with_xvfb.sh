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
keeper_pid=""
stop_server() {
  if [ -n "$keeper_pid" ]; then
    exec 4>&-
    wait "$keeper_pid" 2>/dev/null
    keeper_pid=""
  fi
  rm -f "$display_file"
}
trap stop_server EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

# The server runs under a keeper in a session of its own, which ends it with
# SIGTERM, so that it removes its socket and lock file from the system's
# temporary folder, once this script ends, however it ends: a time limit
# kills this script and its process group at once, which the keeper is not
# in. The keeper reads a pipe that only this script writes to and learns of
# its end from the pipe's end; it also ends when the server does.
# -displayfd takes the first free display
# (others may be held by servers of tests running beside this one) and names
# it once it accepts clients.
exec 4> >(exec setsid bash -c '
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$1" </dev/null >/dev/null 2>&1 &
  server=$!
  cat <&0 >/dev/null &
  wait -n
  kill -TERM "$server" "$!" 2>/dev/null
  wait "$server"' with_xvfb "$display_file")
keeper_pid=$!
for _ in $(seq 600); do
  [ -s "$display_file" ] && break
  kill -0 "$keeper_pid" 2>/dev/null || break
  sleep 0.1
done
display="$(tr -d '[:space:]' < "$display_file")"
if [ -z "$display" ]; then
  echo "with_xvfb: Xvfb did not start" >&2
  exit 1
fi
export DISPLAY=":$display"
"$@" 4>&-
status=$?
stop_server
exit "$status"
