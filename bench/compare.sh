#!/usr/bin/env bash
# Times two builds of the instrument side by side: each build's engine benchmarks and the LV2
# host benchmark on each build's bundle, taken in turns so that both see the same machine load.
# Prints the median real-time factor of each benchmark over the rounds, and after / before.
#
# Usage: bench/compare.sh BEFORE_BUILD_DIR AFTER_BUILD_DIR [ROUNDS]
# Both builds need kaldro_bench and the LV2 bundle built; the LV2 benchmark of AFTER's
# kaldro_bench runs BEFORE's bundle too (BEFORE's kaldro_bench may predate it).
set -euo pipefail

before=$1
after=$2
rounds=${3:-5}
bundle_of() { find "$1" -type d -name '*.lv2' -path '*LV2*' | head -n 1; }
before_bundle=$(bundle_of "$before")
after_bundle=$(bundle_of "$after")
results=$(mktemp)
trap 'rm -f "$results"' EXIT

# Lines "name side realtime" from one kaldro_bench run.
run() {
    local side=$1 binary=$2 filter=$3 bundle=$4
    KALDRO_LV2_BUNDLE="$bundle" "$binary" --benchmark_filter="$filter" --benchmark_min_time=0.5 2>/dev/null |
        awk -v side="$side" '/realtime=/ { for (i = 1; i <= NF; ++i) if ($i ~ /^realtime=/) { v = $i; sub("realtime=", "", v); sub("/s", "", v); print $1, side, v } }'
}

for ((r = 1; r <= rounds; ++r)); do
    run before "$before/bench/kaldro_bench" 'Engine' "" >> "$results"
    run after "$after/bench/kaldro_bench" 'Engine' "" >> "$results"
    run before "$after/bench/kaldro_bench" 'Lv2HostNotePattern' "$before_bundle" >> "$results"
    run after "$after/bench/kaldro_bench" 'Lv2HostNotePattern' "$after_bundle" >> "$results"
done

echo "real-time factor, median of $rounds rounds (48 kHz)"
printf '%-26s %10s %10s %8s\n' benchmark before after ratio
sort -k1,1 -k2,2 -s "$results" | awk '
    { key = $1; side = $2; values[key, side] = values[key, side] " " $3; names[key] = 1 }
    function median(list,    n, a, i, j, t) {
        n = split(list, a, " ")
        for (i = 1; i <= n; ++i) for (j = i + 1; j <= n; ++j) if (a[j] + 0 < a[i] + 0) { t = a[i]; a[i] = a[j]; a[j] = t }
        return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
    }
    END {
        for (key in names) {
            b = median(values[key, "before"]); a = median(values[key, "after"])
            printf "%-26s %10.1f %10.1f %7.2fx\n", key, b, a, (b > 0 ? a / b : 0)
        }
    }' | sort
