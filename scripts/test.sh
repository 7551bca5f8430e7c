#!/usr/bin/env bash
# Builds and runs the tests, installing whatever they need. With no part named it runs every
# test, as continuous integration does; a part runs on its own. Tests are chosen by their
# labels (docs/testing.md).
#
#   scripts/test.sh [PART] [CMake options]      e.g. -DNOISELIFE_WERROR=ON, as CI passes
#
#   quick     a GCC release build: the window-free tests and the X11 end-to-end tests
#   windows   the Windows programs cross-built with MinGW-w64: their window-free tests and
#             the end-to-end tests, under Wine
#   clang     a build made with Clang: the window-free tests and a smoke run
#   sanitize  the program built with AddressSanitizer and UBSan: the window-free tests, the
#             hostile surroundings and a smoke run; and the pattern reader's fuzzer, built
#             with Clang, for a minute
#   web       the window-free tests as WebAssembly under Node, with SIMD128 and without,
#             and the page in headless Chromium
#   arm       the window-free tests on aarch64, under qemu-user
#   package   the Debian package and the Windows ZIP and installer: made, checked,
#             installed, their programs put through a smoke run and the screen savers,
#             removed
#   (none)    all of them, with the Wayland tests and the SDL-only build's passes
#
# Each end-to-end scenario runs in full on the GCC build, and again under Wine; the other
# builds run what they can differ in (docs/testing.md).
set -euo pipefail
cd "$(dirname "$0")/.."

part=all
if [[ $# -gt 0 && $1 != -* ]]; then
    part=$1
    shift
fi
case $part in
quick | windows | clang | sanitize | web | arm | package | all) ;;
*) echo "unknown part: $part" >&2; sed -n '/^#   scripts/,/^set /p' "$0" | sed '$d; s/^# \{0,1\}//' >&2; exit 2 ;;
esac

# The compiler goes in through CXX, which CMake reads when a build folder is new: changing
# CMAKE_CXX_COMPILER on an existing one would clear its cache, options and all.
build() {  # compiler, build folder, then CMake options
    local compiler=$1 dir=$2
    shift 2
    local started=$SECONDS
    CXX=$compiler cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
    cmake --build "$dir"
    echo "$dir built: $((SECONDS - started)) s"
}
# Its status is ctest's, so that a failure fails the run even where the caller tests it (an
# if turns off set -e inside the function).
check() {  # build folder, then ctest's selection
    local dir=$1 status=0
    shift
    local started=$SECONDS
    ctest --test-dir "$dir" --output-on-failure -j2 "$@" || status=$?
    echo "$dir ${*:-(every test)}: $((SECONDS - started)) s"
    return $status
}
# What a Clang or sanitizer build can differ in: its window-free tests, and the program as a
# whole in a smoke run (and under the sanitizers, in hostile surroundings too). Those builds
# make only the end-to-end groups they run.
clangTests=(-L 'unit|smoke')
clangBuild=(-DCMAKE_BUILD_TYPE=Release -DNOISELIFE_TESTS=ON -DNOISELIFE_E2E_GROUPS=smoke)
sanitizerTests=(-L 'unit|smoke|hostile')
sanitizerBuild=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DNOISELIFE_SANITIZE=ON "-DNOISELIFE_E2E_GROUPS=smoke;hostile")
# Beside the sanitizer build, the pattern reader's fuzzer, which only Clang makes: a bounded run.
fuzzBuild=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DNOISELIFE_FUZZ=ON -DNOISELIFE_PROGRAM=OFF)

# WebAssembly through Debian's emscripten, whose JavaScript optimizer needs Debian's own Node
# modules. Its tests run under Node, which must not fetch the module as a web page would.
export NODE_PATH=/usr/share/nodejs
buildWeb() {  # build folder, then CMake options
    local dir=$1 started=$SECONDS
    shift
    emcmake cmake -S . -B "$dir" -G Ninja "-DCMAKE_CROSSCOMPILING_EMULATOR=$(command -v node);--no-experimental-fetch" "$@" >/dev/null
    cmake --build "$dir"
    echo "$dir built: $((SECONDS - started)) s"
}
web() {  # build folder, then CMake options
    buildWeb "$@"
    check "$1"
}

# The package tests install the package with apt-get: as root, or with sudo that asks no
# password. Elsewhere they are left out.
packageTests=OFF
if [[ $(id -u) -eq 0 ]] || sudo -n true 2>/dev/null; then packageTests=ON; fi

windows=build/windows
buildWindows() {
    build "" $windows --toolchain cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release -DNOISELIFE_TESTS=ON "$@"
}
# The GCC build, which also runs the Windows programs' end-to-end tests and the packages'.
buildGcc() {
    build g++ build/test -DCMAKE_BUILD_TYPE=Release -DNOISELIFE_TESTS=ON "$@"
}
withWindows=(-DNOISELIFE_WINDOWS_PROGRAM="$PWD/$windows/noiselife.exe")
# The page's run for a seed is compared with the GCC build's desktop program.
withDesktop=(-DNOISELIFE_DESKTOP_PROGRAM="$PWD/build/test/noiselife")

case $part in
quick)
    scripts/install-packages.sh build x11-tests
    buildGcc "$@"
    check build/test -L 'unit|e2e' -LE 'wine|wayland|web|package|slow'
    ;;
windows)
    scripts/install-packages.sh build x11-tests windows
    buildWindows "$@"
    check $windows
    buildGcc "${withWindows[@]}" "$@"
    check build/test -L wine -LE package
    ;;
clang)
    scripts/install-packages.sh build x11-tests wayland-tests clang
    build clang++ build/clang "${clangBuild[@]}" "$@"
    check build/clang "${clangTests[@]}"
    ;;
sanitize)
    scripts/install-packages.sh build x11-tests clang
    build g++ build/sanitize "${sanitizerBuild[@]}" "$@"
    build clang++ build/fuzz "${fuzzBuild[@]}" "$@"
    check build/sanitize "${sanitizerTests[@]}"
    check build/fuzz -L fuzz
    ;;
web)
    scripts/install-packages.sh build x11-tests web web-tests measure
    CXX=g++ cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Release -DNOISELIFE_TESTS=ON "$@" >/dev/null
    cmake --build build/test --target noiselife
    web build/web -DCMAKE_BUILD_TYPE=Release -DNOISELIFE_TESTS=ON "${withDesktop[@]}" "$@"
    web build/web-portable -DCMAKE_BUILD_TYPE=Release -DNOISELIFE_WASM_SIMD=OFF -DNOISELIFE_PROGRAM=OFF -DNOISELIFE_TESTS=ON "$@"
    ;;
arm)
    scripts/install-packages.sh build unit-tests arm
    build "" build/aarch64 --toolchain cmake/aarch64-linux-gnu.cmake -DCMAKE_BUILD_TYPE=Release -DNOISELIFE_PROGRAM=OFF \
        -DNOISELIFE_TESTS=ON "$@"
    check build/aarch64
    ;;
package)
    [[ $packageTests == ON ]] || { echo "The package tests need root, or sudo that asks no password" >&2; exit 1; }
    scripts/install-packages.sh build x11-tests windows windows-package package
    buildWindows "$@"
    buildGcc "${withWindows[@]}" -DNOISELIFE_PACKAGE_TESTS=ON "$@"
    NOISELIFE_INSTALL_TESTS=1 check build/test -L package
    ;;
all)
    scripts/install-packages.sh build run unit-tests x11-tests wayland-tests clang windows windows-package package arm web web-tests \
        measure
    buildWindows "$@"
    check $windows
    buildGcc "${withWindows[@]}" -DNOISELIFE_PACKAGE_TESTS=$packageTests "$@"
    # The GCC build's tests take longest, and mostly wait on X servers and Wine: the other
    # builds are made meanwhile, at the lowest priority, so that the tests have the
    # processors whenever they want them, and are tested once both are done.
    others=build/other-builds.log
    (
        renice -n 19 $BASHPID >/dev/null
        build clang++ build/clang "${clangBuild[@]}" "$@"
        build g++ build/sanitize "${sanitizerBuild[@]}" "$@"
        build clang++ build/fuzz "${fuzzBuild[@]}" "$@"
        # Every processor family's own vector code: aarch64's NEON under qemu-user,
        # WebAssembly's SIMD128 and its portable code under Node, and the page in Chromium.
        build "" build/aarch64 --toolchain cmake/aarch64-linux-gnu.cmake -DCMAKE_BUILD_TYPE=Release -DNOISELIFE_PROGRAM=OFF \
            -DNOISELIFE_TESTS=ON "$@"
        buildWeb build/web -DCMAKE_BUILD_TYPE=Release -DNOISELIFE_TESTS=ON "${withDesktop[@]}" "$@"
        buildWeb build/web-portable -DCMAKE_BUILD_TYPE=Release -DNOISELIFE_WASM_SIMD=OFF -DNOISELIFE_PROGRAM=OFF -DNOISELIFE_TESTS=ON "$@"
    ) >$others 2>&1 &
    building=$!
    if ! NOISELIFE_INSTALL_TESTS=1 check build/test; then
        wait $building || true
        exit 1
    fi
    wait $building || { cat $others; echo "the other builds failed" >&2; exit 1; }
    grep ' built: ' $others
    # The fuzzer keeps one processor for its minute, beside the other builds' tests.
    fuzzing=build/fuzz.log
    check build/fuzz -L fuzz >$fuzzing 2>&1 &
    fuzzer=$!
    check build/clang "${clangTests[@]}"
    check build/sanitize "${sanitizerTests[@]}"
    check build/aarch64
    check build/web
    check build/web-portable
    wait $fuzzer || { cat $fuzzing; echo "the fuzzer failed" >&2; exit 1; }
    tail -1 $fuzzing
    ;;
esac
