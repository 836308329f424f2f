#!/usr/bin/env bash
# Installs the Debian packages the build needs that are missing, then configures
# and builds PRESET (default: default). Quick when nothing changed.
set -euo pipefail
preset="${1:-default}"
shift || true
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

packages=(g++ cmake ninja-build pkg-config
  libsdl2-dev libsdl2-ttf-dev libsdl2-mixer-dev
  libgl-dev libegl-dev libgl1-mesa-dri libegl-mesa0
  libbox2d-dev libbullet-dev libsqlite3-dev libcurl4-openssl-dev
  nlohmann-json3-dev libpng-dev libgtest-dev libgmock-dev libbenchmark-dev
  fonts-dejavu-core xdg-utils voro++-dev)
# The fuzz preset builds with clang and links libFuzzer from compiler-rt.
if [ "$preset" = fuzz ]; then packages+=(clang libclang-rt-14-dev); fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  if [ "$(id -u)" = 0 ]; then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
  elif command -v sudo >/dev/null 2>&1; then
    sudo apt-get update -qq
    sudo DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
  else
    echo "setup: these packages are missing; install them with:"
    echo "  apt-get install ${missing[*]}"
    exit 1
  fi
fi

if [ ! -f "build/$preset/build.ninja" ]; then
  cmake --preset "$preset" >/dev/null
fi
jobs=$(nproc)
cmake --build --preset "$preset" -j "$jobs" "$@"
