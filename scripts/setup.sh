#!/usr/bin/env bash
# Installs every Debian package the project builds, tests and runs with.
# Idempotent: when everything is present it only checks and returns.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config clang lld
  libclang-rt-14-dev libfuzzer-14-dev
  # libraries
  libsdl2-dev libimgui-dev nlohmann-json3-dev libfmt-dev libstb-dev
  libxxhash-dev libconcurrentqueue-dev libzip-dev libzstd-dev liblzo2-dev
  libasmjit-dev libvulkan-volk-dev libvulkan-dev mesa-vulkan-drivers
  vulkan-validationlayers glslang-tools glslang-dev libshaderc-dev spirv-tools spirv-headers libx11-dev
  libvkd3d-dev libvkd3d-utils1 libvkd3d-headers libvkd3d-shader1
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  # fixtures and reference tools
  gcc-mips-linux-gnu binutils-mips-linux-gnu qemu-user
  xxhash imagemagick zip unzip
  # the synthetic cartridge's fonts (public-domain bitmap fonts, converted at build time)
  xfonts-base pcf2bdf
  # browser and window tests
  chromium xvfb xauth x11-utils xdotool
  # the CPU load the screen check runs under (scripts/screens_under_load.sh)
  stress-ng
  # fuzzing
  afl++
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "[setup] installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then
    SUDO="sudo"
  else
    echo "[setup] not root and no sudo: install these packages by hand: ${missing[*]}" >&2
    exit 1
  fi
fi

export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
