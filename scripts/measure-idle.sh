#!/usr/bin/env bash
# Measures the running program as a user would leave it: idle in its window under Xvfb at
# 60 frames per second. Prints the share of one core it used over the sampling time (from
# /proc, user plus system time) and its peak resident memory.
#
#   scripts/measure-idle.sh [seconds]      (default 20)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}

scripts/install-packages.sh g++ cmake ninja-build libsdl2-dev libx11-dev xvfb
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release --target noiselife >/dev/null

server='' program=''
trap '[[ -n $program ]] && kill "$program" 2>/dev/null; [[ -n $server ]] && kill "$server" 2>/dev/null; wait 2>/dev/null' EXIT

exec {displayfd}<> <(:)
Xvfb -displayfd "$displayfd" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
server=$!
read -r -t 10 number <&"$displayfd" || { echo "Xvfb did not start" >&2; exit 1; }

DISPLAY=":$number" build/release/noiselife >/dev/null &
program=$!
sleep 2  # past start-up, into the steady frame loop

ticks() { awk '{ print $14 + $15 }' "/proc/$program/stat"; }
hertz=$(getconf CLK_TCK)
before=$(ticks)
start=$(date +%s.%N)
sleep "$seconds"
after=$(ticks)
end=$(date +%s.%N)
peak=$(awk '/^VmHWM/ { print $2 }' "/proc/$program/status")

awk -v used="$((after - before))" -v hz="$hertz" -v s0="$start" -v s1="$end" -v peak="$peak" 'BEGIN {
    printf "CPU: %.2f %% of one core over %.1f s\n", 100 * used / hz / (s1 - s0), s1 - s0
    printf "Peak resident memory: %.1f MB\n", peak / 1024
}'
