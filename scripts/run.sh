#!/usr/bin/env bash
# Builds the release configuration and runs skf with the given arguments,
# for example: scripts/run.sh path/to/rom.z64
# There is no launcher to pick the image in: the first run is given it on
# the command line and stores it; later runs need no argument. With neither,
# this says so and stops before it installs, builds or opens a window.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

# The image and the stored copy as skf finds them: an argument ending in
# .z64, .n64 or .v64 (in either case), and the copy in the data folder,
# $SKF_DATA_DIR or skf_data/ under the current folder.
rom_given=""
for arg in "$@"; do
  case "$arg" in
    *.z64 | *.Z64 | *.n64 | *.N64 | *.v64 | *.V64) rom_given=1 ;;
  esac
done
data_dir="${SKF_DATA_DIR:-$PWD/skf_data}"
stored="$data_dir/skf.n64.us.1.0.z64"
if [ -z "$rom_given" ] && [ ! -f "$stored" ]; then
  {
    echo "No ROM image of the game is stored yet, and none was given."
    echo "Give your image (USA revision, .z64, .v64 or .n64) on the command line:"
    echo "    scripts/run.sh path/to/rom.z64"
    echo "It is checked and stored in $data_dir, so later runs need no argument."
  } >&2
  exit 2
fi

bash "$root/scripts/setup.sh"
export CCACHE_DIR="${CCACHE_DIR:-$root/.ccache}"
(cd "$root" && cmake --preset release >/dev/null && cmake --build --preset release -j "$(nproc)" --target skf)
exec "$root/build/release/port/skf" "$@"
