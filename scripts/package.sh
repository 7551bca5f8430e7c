#!/usr/bin/env bash
# Builds the Debian package (installing what the build needs) into build/package, ready for
#   sudo apt-get install ./build/package/noiselife_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-packages.sh g++ cmake ninja-build pkg-config libsdl2-dev libwayland-dev libx11-dev dpkg-dev
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release
rm -rf build/package
cpack -G DEB --config build/release/CPackConfig.cmake -B build/package >/dev/null
ls build/package/noiselife_*.deb
