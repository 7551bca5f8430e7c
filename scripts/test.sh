#!/usr/bin/env bash
# Builds and runs every test (installing what they need): the Windows program, cross-built
# with MinGW-w64, with its window-free tests under Wine; the unit, loop and end-to-end tests
# and a short benchmark run in a release build, once with GCC and once with Clang; then the
# whole program built with AddressSanitizer and UndefinedBehaviorSanitizer, through the
# window-free and the X11 end-to-end tests; the window-free tests on aarch64 under qemu-user
# and as WebAssembly under Node, and the page in headless Chromium. The GCC run
# also puts the Windows programs through the end-to-end tests under Wine; builds and checks
# their ZIP and installer, installs them in a Wine prefix of their own, runs the window tests
# against the installed programs and uninstalls them; and does the same with the Debian
# package, installed and removed with apt-get.
#
#   scripts/test.sh [CMake options]     e.g. -DNOISELIFE_WERROR=ON, as continuous integration does
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-packages.sh g++ clang cmake ninja-build pkg-config libsdl2-dev libwayland-dev libx11-dev libdecor-0-plugin-1-cairo \
    libgtest-dev libbenchmark-dev xvfb libxtst-dev openbox weston xscreensaver g++-mingw-w64-x86-64 wine wine64 \
    python3 icoutils nsis unzip dpkg-dev lintian desktop-file-utils appstream man-db \
    g++-aarch64-linux-gnu qemu-user emscripten chromium python3-websocket

# The compiler goes in through CXX, which CMake reads when a build folder is new: changing
# CMAKE_CXX_COMPILER on an existing one would clear its cache, options and all.
run() {  # compiler, build folder, then CMake options
    local compiler=$1 dir=$2
    shift 2
    CXX=$compiler cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
    cmake --build "$dir"
    ctest --test-dir "$dir" --output-on-failure -j2
}

# WebAssembly through Debian's emscripten, whose JavaScript optimizer needs Debian's own Node
# modules. Its tests run under Node, which must not fetch the module as a web page would.
export NODE_PATH=/usr/share/nodejs
web() {  # build folder, then CMake options
    local dir=$1
    shift
    emcmake cmake -S . -B "$dir" -G Ninja "-DCMAKE_CROSSCOMPILING_EMULATOR=$(command -v node);--no-experimental-fetch" "$@" >/dev/null
    cmake --build "$dir"
    ctest --test-dir "$dir" --output-on-failure -j2
}

# The package tests install the package with apt-get: as root, or with sudo that asks no
# password. Elsewhere they are left out.
packageTests=OFF
if [[ $(id -u) -eq 0 ]] || sudo -n true 2>/dev/null; then packageTests=ON; fi

windows=build/windows
run "" $windows --toolchain cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release -DNOISELIFE_TESTS=ON "$@"
run g++ build/test -DNOISELIFE_WINDOWS_PROGRAM="$PWD/$windows/noiselife.exe" -DNOISELIFE_PACKAGE_TESTS=$packageTests -DCMAKE_BUILD_TYPE=Release -DNOISELIFE_TESTS=ON "$@"
run clang++ build/clang -DCMAKE_BUILD_TYPE=Release -DNOISELIFE_TESTS=ON "$@"
run g++ build/sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNOISELIFE_SANITIZE=ON "$@"
# Every processor family's own vector code: aarch64's NEON under qemu-user, WebAssembly's
# SIMD128 and its portable code under Node, and the page in headless Chromium.
run "" build/aarch64 --toolchain cmake/aarch64-linux-gnu.cmake -DCMAKE_BUILD_TYPE=Release -DNOISELIFE_PROGRAM=OFF \
    -DNOISELIFE_TESTS=ON "$@"
web build/web -DCMAKE_BUILD_TYPE=Release -DNOISELIFE_TESTS=ON "$@"
web build/web-portable -DCMAKE_BUILD_TYPE=Release -DNOISELIFE_WASM_SIMD=OFF -DNOISELIFE_PROGRAM=OFF -DNOISELIFE_TESTS=ON "$@"
