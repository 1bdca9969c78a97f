#!/usr/bin/env bash
# Builds the release configuration and runs skf with the given arguments,
# for example: scripts/run.sh path/to/rom.z64
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

bash "$root/scripts/setup.sh"
export CCACHE_DIR="${CCACHE_DIR:-$root/.ccache}"
(cd "$root" && cmake --preset release >/dev/null && cmake --build --preset release -j "$(nproc)" --target skf)
exec "$root/build/release/port/skf" "$@"
