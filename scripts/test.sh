#!/usr/bin/env bash
# Builds and runs every test (installing what they need): the unit, loop and end-to-end
# tests and a short benchmark run in a release build, once with GCC and once with Clang,
# then the window-free tests again under AddressSanitizer and UndefinedBehaviorSanitizer.
#
#   scripts/test.sh [CMake options]     e.g. -DNOISELIFE_WERROR=ON, as continuous integration does
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-packages.sh g++ clang cmake ninja-build libsdl2-dev libx11-dev libdecor-0-plugin-1-cairo \
    libgtest-dev libbenchmark-dev xvfb libxtst-dev openbox weston

run() {  # build directory, then CMake options
    local dir=$1
    shift
    cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
    cmake --build "$dir"
    ctest --test-dir "$dir" --output-on-failure -j2
}

run build/test -DCMAKE_BUILD_TYPE=Release -DNOISELIFE_TESTS=ON -DCMAKE_CXX_COMPILER=g++ "$@"
run build/clang -DCMAKE_BUILD_TYPE=Release -DNOISELIFE_TESTS=ON -DCMAKE_CXX_COMPILER=clang++ "$@"
run build/sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNOISELIFE_SANITIZE=ON -DCMAKE_CXX_COMPILER=g++ "$@"
