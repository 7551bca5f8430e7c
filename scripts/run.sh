#!/usr/bin/env bash
# Builds the program (installing what the build needs) and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

# The libdecor plugin draws the window's title bar and close box on Wayland.
scripts/install-packages.sh g++ cmake ninja-build pkg-config libsdl2-dev libwayland-dev libx11-dev libdecor-0-plugin-1-cairo
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release --target noiselife
exec build/release/noiselife
