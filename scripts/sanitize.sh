#!/usr/bin/env bash
# The tests under a sanitizer, in a build of their own (too slow for every CI run, so not part
# of scripts/test.sh).
#   scripts/sanitize.sh address [ctest args...]   AddressSanitizer + UndefinedBehaviorSanitizer
#   scripts/sanitize.sh thread  [ctest args...]   ThreadSanitizer (the three-thread stress among them)
# Builds with clang unless CC / CXX say otherwise; JOBS sets the build's parallelism (4).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
kind="${1:-address}"
shift || true

case "$kind" in
    address) sanitizers=address,undefined; build="$root/build-asan" ;;
    thread)  sanitizers=thread;            build="$root/build-tsan" ;;
    *) echo "usage: $0 address|thread [ctest args...]" >&2; exit 2 ;;
esac

"$root/scripts/install-deps.sh" clang libclang-rt-14-dev

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_C_COMPILER="${CC:-clang}" -DCMAKE_CXX_COMPILER="${CXX:-clang++}" \
      -DKALDRO_SANITIZE="$sanitizers" -DKALDRO_BENCH=OFF
# The fuzz targets replay their corpus under the sanitizer too.
cmake --build "$build" -j"${JOBS:-4}" --target kaldro_engine_tests kaldro_plugin_tests kaldro_lv2_tests kaldro_formats_tests kaldro_scale_tests \
    $(printf 'kaldro_fuzz_%s ' Xml HostState StateFile MidiMap PadTemplates Settings)

export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:${TSAN_OPTIONS:-}"

# The engine, plug-in, LV2 host and large-input tests and the fuzz corpus replays are built here (the LV2
# plug-in runs in lilv under the sanitizer); the bundles' own checks run in the normal build.
xvfb-run -a -s "-screen 0 1280x1024x24" \
    ctest --test-dir "$build" --output-on-failure -j"${JOBS:-4}" -E "Lv2BundleCheck|Standalone|Snapshot|PluginExports" "$@"
