#!/bin/bash
# One bounded fuzzing run: the fuzzer, the project's corpus (left as it is), and a folder
# for what this run finds. The seed is said first, so that a failure can be run again with
# NOISELIFE_FUZZ_SEED.
set -euo pipefail
fuzzer=$1 corpus=$2 found=$3
seed=${NOISELIFE_FUZZ_SEED:-$(( $(date +%s) % 2147483647 ))}
echo "fuzz seed: $seed (NOISELIFE_FUZZ_SEED=$seed replays it)"
rm -rf "$found"
mkdir -p "$found"
# Inputs up to 64 KB reach every reader's paths; the 16 MB limit is the tests' to check.
exec "$fuzzer" -seed="$seed" -max_total_time="${NOISELIFE_FUZZ_SECONDS:-60}" -max_len=65536 -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$found/" "$found" "$corpus"
