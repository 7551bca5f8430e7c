#!/usr/bin/env bash
# Measures the running program as a user would leave it: idle in its window under Xvfb at
# 60 frames per second. Prints the share of one core it used over the sampling time (from
# /proc, user plus system time) and its peak resident memory. With --windows it measures the
# Windows build under Wine instead, adding the CPU time of Wine's server, which every Windows
# call that reaches the window system goes through.
#
# With --paused it presses P first and measures the paused program, which shows nothing new.
#
# With --fullscreen WxH it measures the program full screen on a screen of that size, and
# the X server's CPU time beside it, which then carries most of the picture. Options after
# -- go to the program, such as --world fill --scale 4.
#
# Then it holds Space for as long again and reports the generations a second from the
# statistics printed: the honest rate check, which belongs on a quiet machine, not in a test.
#
#   scripts/measure-idle.sh [--windows] [--paused] [--fullscreen WxH] [seconds] [-- program options]
#                                                                      (default 20 seconds)
set -euo pipefail
cd "$(dirname "$0")/.."
windows=false full=false paused=false screen=1024x768 arguments=()
while [[ ${1:-} == --* && $1 != -- ]]; do
    case $1 in
    --windows) windows=true; shift ;;
    --paused) paused=true; shift ;;
    --fullscreen) screen=$2; full=true; arguments=(--fullscreen); shift 2 ;;
    *) echo "usage: $0 [--windows] [--paused] [--fullscreen WxH] [seconds] [-- program options]" >&2; exit 2 ;;
    esac
done
seconds=20
if [[ $# -gt 0 && $1 != -- ]]; then seconds=$1; shift; fi
[[ ${1:-} == -- ]] && shift
arguments+=("$@")

server='' program='' prefix=''
output=$(mktemp)
trap '[[ -n $program ]] && kill "$program" 2>/dev/null; [[ -n $server ]] && kill "$server" 2>/dev/null; wait 2>/dev/null
      rm -f "$output"; [[ -n $prefix ]] && tests/wine/prefix.sh remove "$prefix/wine" && rmdir "$prefix"' EXIT

if $windows; then
    scripts/install-packages.sh build windows measure
    cmake -S . -B build/windows-release -G Ninja --toolchain cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build build/windows-release --target noiselife >/dev/null
    prefix=$(mktemp -d)
    tests/wine/prefix.sh create "$prefix/wine" >/dev/null 2>&1
    command=(env WINEPREFIX="$prefix/wine" WINEDEBUG=-all wine build/windows-release/noiselife.exe)
else
    scripts/install-packages.sh build measure
    cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build build/release --target noiselife >/dev/null
    command=(build/release/noiselife)
fi

exec {displayfd}<> <(:)
Xvfb -displayfd "$displayfd" -screen 0 "${screen}x24" -nolisten tcp >/dev/null 2>&1 &
server=$!
read -r -t 10 number <&"$displayfd" || { echo "Xvfb did not start" >&2; exit 1; }

DISPLAY=":$number" "${command[@]}" "${arguments[@]}" >"$output" 2>/dev/null &
program=$!
sleep 2  # past start-up, into the steady frame loop
if $paused; then
    window=$(DISPLAY=":$number" xdotool search --sync --name "Orvanta Application" | head -1)
    DISPLAY=":$number" xdotool windowfocus --sync "$window" key p
    sleep 1
fi
# Wine runs the program in the process it was started as, and starts its server beside it.
measured=("$program")
if $windows; then
    wineserver=$(pgrep -n "^wineserver") || { echo "no Wine server is running" >&2; exit 1; }
    measured+=("$wineserver")
fi

ticks() {
    local total=0 pid
    for pid in "$@"; do total=$((total + $(awk '{ print $14 + $15 }' "/proc/$pid/stat"))); done
    echo "$total"
}
hertz=$(getconf CLK_TCK)
before=$(ticks "${measured[@]}") serverBefore=$(ticks "$server")
start=$(date +%s.%N)
sleep "$seconds"
after=$(ticks "${measured[@]}") serverAfter=$(ticks "$server")
end=$(date +%s.%N)
peak=$(awk '/^VmHWM/ { print $2 }' "/proc/$program/status")
serverPeak=$($windows && awk '/^VmHWM/ { print $2 }' "/proc/$wineserver/status" || echo 0)

awk -v full="$full" -v used="$((after - before))" -v x="$((serverAfter - serverBefore))" -v hz="$hertz" \
    -v s0="$start" -v s1="$end" -v peak="$peak" -v server="$serverPeak" 'BEGIN {
    printf "CPU: %.2f %% of one core over %.1f s%s\n", 100 * used / hz / (s1 - s0), s1 - s0, server ? ", Wine server included" : ""
    if (full == "true") printf "X server CPU: %.2f %% of one core\n", 100 * x / hz / (s1 - s0)
    printf "Peak resident memory: %.1f MB\n", peak / 1024
    if (server) printf "Peak resident memory of the Wine server: %.1f MB\n", server / 1024
}'

$paused && exit 0  # a paused world prints nothing

# Then Space held in the program's window (it has the keyboard on a bare server) for as long
# again: the generations a second, from the cycle counts printed at both ends.
lastCycle() { tr -d '\r' <"$output" | awk '/^Cycles: / { cycle = $2 } END { print cycle + 0 }'; }
window=$(DISPLAY=":$number" xdotool search --sync --name "Orvanta Application" | head -1)
DISPLAY=":$number" xdotool windowfocus --sync "$window" keydown space
sleep 1
first=$(lastCycle)
start=$(date +%s.%N)
sleep "$seconds"
last=$(lastCycle)
end=$(date +%s.%N)
DISPLAY=":$number" xdotool keyup space
awk -v c0="$first" -v c1="$last" -v s0="$start" -v s1="$end" 'BEGIN {
    if (c1 > c0) printf "Generations: %.1f a second (cycles %d to %d in %.1f s)\n", (c1 - c0) / (s1 - s0), c0, c1, s1 - s0
    else print "Generations: none printed while Space was held"
}'
