#!/usr/bin/env bash
# Builds the Debian package (installing what the build needs) into build/package, ready for
#   sudo apt-get install ./build/package/noiselife_*.deb
# and, where the MinGW-w64 cross compiler is installed (g++-mingw-w64-x86-64), the Windows
# programs' portable ZIP and 64-bit installer beside it.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-packages.sh build package
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release
rm -rf build/package
cpack -G DEB --config build/release/CPackConfig.cmake -B build/package >/dev/null
ls build/package/noiselife_*.deb

if command -v x86_64-w64-mingw32-g++-posix >/dev/null; then
    scripts/install-packages.sh windows-package
    cmake -S . -B build/windows-release -G Ninja --toolchain cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build build/windows-release
    cpack --config build/windows-release/CPackConfig.cmake -B build/package >/dev/null
    ls build/package/noiselife-*-windows-x64.*
fi
