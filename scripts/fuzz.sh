#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer) and
# runs each for the given time, starting from the seed corpus in tests/fuzz/corpus.
# Usage: scripts/fuzz.sh [seconds per target, default 60] [target ...]
# Targets: Xml HostState StateFile MidiMap PadTemplates Settings (default: all, one after another).
# New inputs go to build-fuzz/corpus/<target>, crashes to build-fuzz/artifacts/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${FUZZ_BUILD:-$root/build-fuzz}"
seconds="${1:-60}"
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(Xml HostState StateFile MidiMap PadTemplates Settings)

"$root/scripts/install-deps.sh" clang libclang-rt-14-dev

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKALDRO_FUZZ=ON
cmake --build "$build" -j"$(nproc)" --target $(printf 'kaldro_fuzz_%s ' "${targets[@]}")

home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
mkdir -p "$build/artifacts"
for t in "${targets[@]}"; do
    mkdir -p "$build/corpus/$t"
    echo "== $t: ${seconds} s"
    HOME="$home" XDG_CONFIG_HOME="$home/.config" \
    ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
        "$build/tests/fuzz/kaldro_fuzz_$t" -max_total_time="$seconds" -max_len=262144 -rss_limit_mb=4096 \
        -timeout=20 -print_final_stats=1 -artifact_prefix="$build/artifacts/$t-" \
        "$build/corpus/$t" "$root/tests/fuzz/corpus/$t"
done
