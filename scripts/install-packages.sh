#!/usr/bin/env bash
# Installs the Debian packages that the named purposes need, whichever are missing; does
# nothing when all are there. The one list of what every script installs.
#
#   scripts/install-packages.sh PURPOSE...      e.g. build x11-tests
set -euo pipefail

packages_for() {
    case $1 in
    build) echo g++ cmake ninja-build pkg-config libsdl2-dev libwayland-dev libx11-dev libstb-dev zlib1g-dev ;;
    # The libdecor plugin draws the window's title bar and close box on Wayland.
    run) echo libdecor-0-plugin-1-cairo ;;
    # The pattern collection and its own simulator, which the collection test runs beside ours.
    unit-tests) echo libgtest-dev libbenchmark-dev golly ;;
    # The end-to-end tests drive the program through their own X servers, some with a window
    # manager, run the screen saver daemon, read the clipboard (xclip) and decode the pictures
    # the program saves (stb_image).
    x11-tests) echo libgtest-dev libbenchmark-dev libxtst-dev libxfixes-dev libxdamage-dev libstb-dev xvfb openbox xscreensaver xclip ;;
    wayland-tests) echo weston libdecor-0-plugin-1-cairo ;;
    clang) echo clang libclang-rt-14-dev ;;
    # The Windows programs, cross-built, and Wine to run them; their icon is drawn in Python.
    windows) echo g++-mingw-w64-x86-64 libz-mingw-w64-dev wine wine64 python3 ;;
    windows-package) echo python3 nsis icoutils unzip ;;
    package) echo dpkg-dev lintian desktop-file-utils appstream man-db ;;
    arm) echo g++-aarch64-linux-gnu qemu-user ;;
    web) echo emscripten python3 ;;
    web-tests) echo chromium python3-websocket ;;
    # Holding Space in the running program, for the measured rate of generations; bgolly, beside
    # which the life library is timed.
    measure) echo xvfb xdotool golly ;;
    *) echo "unknown purpose: $1" >&2; return 1 ;;
    esac
}

wanted=()
for purpose in "$@"; do
    list=$(packages_for "$purpose") || exit 2
    read -ra names <<<"$list"
    wanted+=("${names[@]}")
done

# Asked by architecture: with a foreign architecture's copy also installed, a bare name
# answers once per copy. Packages that fit every architecture are filed under "all".
architecture=$(dpkg --print-architecture)
missing=()
for package in $(printf '%s\n' "${wanted[@]}" | sort -u); do
    status=$(dpkg-query -W -f='${Status}\n' "$package:$architecture" "$package:all" 2>/dev/null || true)
    grep -qx "install ok installed" <<<"$status" || missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing ${missing[*]}"
run_as_root=()
if [[ $(id -u) -ne 0 ]]; then
    command -v sudo >/dev/null || { echo "Please install as root: ${missing[*]}" >&2; exit 1; }
    run_as_root=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${run_as_root[@]}" apt-get update -qq
"${run_as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
