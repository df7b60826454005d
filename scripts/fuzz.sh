#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer) and
# runs each for the given time, starting from the seed corpus in tests/fuzz/corpus.
# Usage: scripts/fuzz.sh [--large] [seconds per target, default 60] [target ...]
# Targets: Xml HostState StateFile MidiMap PadTemplates Settings (default: all, one after another).
# --large: inputs up to the readers' 4 MiB limit, seeded also with documents near it in the
# shapes that cost a careless reader the square of its input; an input slower than 10 s is a
# failure, and every unit slower than 1 s is reported.
# New inputs go to build-fuzz/corpus/<target>, crashes to build-fuzz/artifacts/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${FUZZ_BUILD:-$root/build-fuzz}"
large=0
if [ "${1:-}" = "--large" ]; then large=1; shift; fi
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

# times N TEXT: TEXT N times over, with "#" replaced by the copy's number.
times() { perl -e 'my ($n, $t) = @ARGV; for my $i (0 .. $n - 1) { (my $s = $t) =~ s/#/$i/g; print $s }' "$1" "$2"; }

# Documents near the size limit under ROOT, into FOLDER.
large_seeds() {
    local folder="$1" root="$2"
    mkdir -p "$folder"
    { printf '<%s>' "$root"; times 1000000 '<a/>'; printf '</%s>' "$root"; } > "$folder/siblings"
    { printf '<%s' "$root"; times 300000 ' a#=""'; printf '/>'; } > "$folder/attributes"
    { printf '<%s>' "$root"; times 200000 '<e#/>'; printf '</%s>' "$root"; } > "$folder/names"
    { printf '<%s>' "$root"; times 400000 '&#65;&#1;'; printf '</%s>' "$root"; } > "$folder/references"
    { printf '<%s>' "$root"; times 60000 '<PARAM id="tempo" value="99"/>'; printf '</%s>' "$root"; } > "$folder/same-parameter"
    { printf '<%s>' "$root"; times 120000 '<VALUE name="k#" val="v"/>'; printf '</%s>' "$root"; } > "$folder/values"
    { printf '<%s>' "$root"; times 400000 '<VALUE name="k" val="v"'; } > "$folder/unended-values"
}

options=(-max_len=262144 -timeout=20)
if [ "$large" = 1 ]; then
    options=(-max_len=4194304 -timeout=10 -report_slow_units=1 -len_control=0)
fi

for t in "${targets[@]}"; do
    mkdir -p "$build/corpus/$t"
    seeds=()
    if [ "$large" = 1 ]; then
        case "$t" in
            MidiMap) r=MIDI_MAP ;; PadTemplates) r=PADTEMPLATES ;; Settings) r=PROPERTIES ;; *) r=TESK_KALDRO ;;
        esac
        large_seeds "$build/large-seeds/$t" "$r"
        seeds=("$build/large-seeds/$t")
    fi
    echo "== $t: ${seconds} s"
    HOME="$home" XDG_CONFIG_HOME="$home/.config" \
    ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
        "$build/tests/fuzz/kaldro_fuzz_$t" -max_total_time="$seconds" "${options[@]}" -rss_limit_mb=8192 \
        -print_final_stats=1 -artifact_prefix="$build/artifacts/$t-" \
        "$build/corpus/$t" "$root/tests/fuzz/corpus/$t" "${seeds[@]}"
done
