#!/usr/bin/env bash
# Builds and runs every test (installing what they need): the unit, loop and end-to-end
# tests and a short benchmark run in a release build, then the window-free tests again
# under AddressSanitizer and UndefinedBehaviorSanitizer.
#
#   scripts/test.sh [CMake options]     e.g. -DNOISELIFE_WERROR=ON, as continuous integration does
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-packages.sh g++ cmake ninja-build libsdl2-dev libx11-dev \
    libgtest-dev libbenchmark-dev xvfb libxtst-dev openbox

cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Release -DNOISELIFE_TESTS=ON "$@" >/dev/null
cmake --build build/test
ctest --test-dir build/test --output-on-failure -j2

cmake -S . -B build/sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNOISELIFE_SANITIZE=ON "$@" >/dev/null
cmake --build build/sanitize
ctest --test-dir build/sanitize --output-on-failure -j2
