#!/usr/bin/env bash
# Builds the program (installing what the build needs) and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-packages.sh build run
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release --target noiselife
exec build/release/noiselife
