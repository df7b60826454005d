#!/usr/bin/env bash
# Instructions per sample of the engine in each scene and block length, counted by callgrind
# (only the engine's own blocks; the warm-up is not counted).
#
# Usage: bench/callgrind.sh [BUILD_DIR] [SCENES] [BLOCKS]
#   e.g. bench/callgrind.sh build "silence one sparse eight" "16 32 128"
set -euo pipefail

build=${1:-build}
scenes=${2:-silence one sparse eight}
blocks=${3:-16 32 128}
profile="$build/bench/kaldro_engine_profile"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

printf '%-8s' scene
for n in $blocks; do printf '%10s' "$n"; done
echo
for scene in $scenes; do
    printf '%-8s' "$scene"
    for n in $blocks; do
        samples=$(valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file="$out/cg.out" \
                      "$profile" "$scene" "$n" 1 2>/dev/null | awk '/^samples/ { print $2 }')
        total=$(awk '/^summary:|^totals:/ { print $2; exit }' "$out/cg.out")
        printf '%10.1f' "$(echo "$total / $samples" | bc -l)"
    done
    echo
done
