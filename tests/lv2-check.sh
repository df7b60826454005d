#!/usr/bin/env bash
# Checks a built LV2 bundle from the outside, as a host would see it:
#   1. every Turtle file parses (sordi);
#   2. the files validate against the LV2 schemas (lv2_validate), without a single error, also
#      read where they lie (the bundle's folder name has nothing lv2_validate splits at);
#   3. lilv finds the plug-in under its URI, as an instrument, with its ports and presets
#      (lv2ls, lv2info);
#   4. the plug-in offers its host parameters as writable and readable LV2 parameters, each
#      typed (switches atom:Bool, choices atom:Int) with its numbers in that type.
#
# Usage: lv2-check.sh BUNDLE.lv2 [URI [NUM_PARAMETERS [NUM_PRESETS]]]
#
# Needs: lv2-dev (lv2_validate), sordi (sordi, sord_validate), lilv-utils (lv2ls, lv2info).
set -euo pipefail

bundle=${1:-}
expected_uri=${2:-}
expected_params=${3:-202}
expected_presets=${4:-50}

fail() { echo "FAIL: $*" >&2; exit 1; }

[ -n "$bundle" ] || { echo "usage: $0 BUNDLE.lv2 [URI [NUM_PARAMETERS [NUM_PRESETS]]]" >&2; exit 2; }
[ -d "$bundle" ] || fail "no bundle at $bundle"
bundle=$(cd "$bundle" && pwd)

for tool in sordi lv2_validate lv2ls lv2info; do
    command -v "$tool" > /dev/null || fail "$tool is missing (Debian packages: lv2-dev sordi lilv-utils)"
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

rdf_type='<http://www.w3.org/1999/02/22-rdf-syntax-ns#type>'
lv2='http://lv2plug.in/ns/lv2core#'
patch='http://lv2plug.in/ns/ext/patch#'

# --- 1. Turtle syntax --------------------------------------------------------------------------
shopt -s nullglob
ttl_files=("$bundle"/*.ttl)
[ ${#ttl_files[@]} -gt 0 ] || fail "no Turtle files in $bundle"
[ -f "$bundle/manifest.ttl" ] || fail "no manifest.ttl in $bundle"

for f in "${ttl_files[@]}"; do
    base="file://$(dirname "$f")/"
    sordi -i turtle -o ntriples "$f" "$base" > "$work/$(basename "$f").nt" 2> "$work/sordi.err" \
        || { cat "$work/sordi.err" >&2; fail "$(basename "$f") is not valid Turtle"; }
done
cat "$work"/*.nt > "$work/all.nt"
echo "ok: ${#ttl_files[@]} Turtle files parse"

# The plug-in URI: the one subject the manifest types as lv2:Plugin.
uris=$(grep -F " $rdf_type <${lv2}Plugin> ." "$work/manifest.ttl.nt" | cut -d' ' -f1 | tr -d '<>' | sort -u)
[ "$(printf '%s\n' "$uris" | grep -c .)" -eq 1 ] || fail "the manifest should name exactly one plug-in, names: $uris"
uri=$uris
if [ -n "$expected_uri" ] && [ "$uri" != "$expected_uri" ]; then
    fail "plug-in URI is $uri, expected $expected_uri"
fi
echo "ok: plug-in $uri"

# The binary the manifest names is in the bundle.
binary=$(grep -F "<$uri> <${lv2}binary> " "$work/manifest.ttl.nt" | head -n1 | cut -d' ' -f3 | tr -d '<>')
[ -n "$binary" ] || fail "the manifest names no binary"
binary_path=$(printf '%b' "$(printf '%s' "${binary#file://}" | sed 's/%\([0-9A-Fa-f][0-9A-Fa-f]\)/\\x\1/g')")
[ -f "$binary_path" ] || fail "binary $binary_path is missing"

# --- 2. Schema validation ---------------------------------------------------------------------
# lv2_validate prints each finding as "error: MESSAGE" (or "warning: ...") followed by indented
# lines: subject, predicate, object. It splits its arguments at spaces, so it reads copies
# under plain names.
mkdir "$work/ttl"
names=()
for f in "${ttl_files[@]}"; do
    name=$(basename "$f" | tr -c 'A-Za-z0-9._\n-' '_')
    cp "$f" "$work/ttl/$name"
    names+=("$name")
done
set +e
(cd "$work/ttl" && lv2_validate "${names[@]}") > "$work/validate.txt" 2>&1
set -e
grep -qE "^Found [0-9]+ error.* among [0-9]+ files" "$work/validate.txt" || { cat "$work/validate.txt" >&2; fail "lv2_validate gave no verdict"; }

awk '
    function flush()
    {
        if (kind == "") return
        if (kind == "error") { errors++; print "schema error: " msg " | " fields > "/dev/stderr" }
        else { warnings++; print "schema warning: " msg " | " fields }
        kind = ""; msg = ""; fields = ""
    }
    /^error: /   { flush(); kind = "error";   msg = substr($0, 8);  next }
    /^warning: / { flush(); kind = "warning"; msg = substr($0, 10); next }
    /^[ \t]+[^ \t]/ && kind != "" { sub(/^[ \t]+/, ""); fields = fields (fields == "" ? "" : " ") $0; next }
    /^Found [0-9]+ error/ { flush(); summary = $0; next }
    END {
        flush()
        if (summary != "") print "lv2_validate: " summary
        exit errors > 0 || summary !~ /^Found 0 errors/ ? 1 : 0
    }
' "$work/validate.txt" || fail "the Turtle files do not validate against the LV2 schemas"
echo "ok: no schema errors"

# The bundle as installed (its folder copied whole): lv2_validate reads its files where they lie
# and finds what it found in the copies. It splits its arguments at spaces, and read nothing of
# a bundle whose folder name held one, reporting no error.
set +e
lv2_validate "$bundle"/*.ttl > "$work/in-place.txt" 2>&1
set -e
copies=$(grep -E "^Found [0-9]+ error" "$work/validate.txt")
in_place=$(grep -E "^Found [0-9]+ error" "$work/in-place.txt" || true)
[ "$in_place" = "$copies" ] || { cat "$work/in-place.txt" >&2; fail "lv2_validate on the bundle where it lies: '$in_place', on copies: '$copies'"; }
echo "ok: lv2_validate reads the bundle where it lies"

# --- 3. What lilv, and so a host, finds --------------------------------------------------------
# Only this bundle and the LV2 core bundles (for the plug-in classes) are on the path.
mkdir "$work/path"
ln -s "$bundle" "$work/path/$(basename "$bundle")"
export LV2_PATH="$work/path:/usr/lib/lv2"

lv2ls | grep -qxF "$uri" || fail "lv2ls does not list $uri"
lv2info "$uri" > "$work/info.txt" 2>&1 || { cat "$work/info.txt" >&2; fail "lv2info cannot describe $uri"; }

grep -qE "^[[:space:]]*Bundle:[[:space:]]+file://$work/path/" "$work/info.txt" \
    || fail "lilv took the plug-in from another bundle: $(grep -m1 Bundle: "$work/info.txt")"
grep -qE "^[[:space:]]*Class:[[:space:]]+Instrument( Plugin)?$" "$work/info.txt" \
    || fail "the plug-in is not classed as an instrument: $(grep -m1 Class: "$work/info.txt")"

# An empty address would resolve to the description file itself.
if grep -qE "^[[:space:]]*Author Email:[[:space:]]+file://" "$work/info.txt"; then
    fail "the maker's e-mail is a file: $(grep -m1 'Author Email:' "$work/info.txt" | awk '{ print $3 }')"
fi

num_ports=$(grep -cE "^[[:space:]]*Port [0-9]+:$" "$work/info.txt" || true)
symbols=$(awk '/^[ \t]*Symbol:/ { print $2 }' "$work/info.txt")
num_audio_out=$(printf '%s\n' "$symbols" | grep -c '^audio_out_[0-9]*$' || true)

# Main stereo plus eight stereo drum outputs, MIDI and parameter events in and out, latency,
# free-wheeling and enabled.
for s in in out latency freeWheeling enabled; do
    printf '%s\n' "$symbols" | grep -qxF "$s" || fail "no port with symbol $s"
done
[ "$num_audio_out" -eq 18 ] || fail "expected 18 audio outputs, found $num_audio_out"
[ "$num_ports" -eq 23 ] || fail "expected 23 ports, found $num_ports"
grep -q "http://lv2plug.in/ns/ext/midi#MidiEvent" "$work/dsp.ttl.nt" || fail "the event input takes no MIDI"
echo "ok: lilv lists the instrument with $num_ports ports ($num_audio_out audio outputs)"

# The factory programs, as presets lilv can load.
num_presets=$(awk '/^[ \t]*Presets:/ { on = 1; sub(/^[ \t]*Presets:/, ""); n += NF > 0; next } on && NF == 0 { exit } on { n++ } END { print n + 0 }' "$work/info.txt")
[ "$num_presets" -eq "$expected_presets" ] || fail "expected $expected_presets presets, lilv finds $num_presets"
echo "ok: lilv finds $num_presets presets"

# --- 4. The host parameters (LV2 parameters, set and read through patch messages) --------------
count_objects() { grep -F "<$uri> <${patch}$1> " "$work/all.nt" | cut -d' ' -f3 | sort -u | grep -c . || true; }
num_writable=$(count_objects writable)
num_readable=$(count_objects readable)
num_declared=$(grep -F " $rdf_type <${lv2}Parameter> ." "$work/all.nt" | cut -d' ' -f1 | sort -u | grep -c . || true)

[ "$num_writable" -eq "$expected_params" ] || fail "expected $expected_params writable parameters, found $num_writable"
[ "$num_readable" -eq "$expected_params" ] || fail "expected $expected_params readable parameters, found $num_readable"
[ "$num_declared" -eq "$expected_params" ] || fail "expected $expected_params declared parameters, found $num_declared"

# Each has a name and a range that holds its default.
awk -v lv2="$lv2" '
    $2 == "<" lv2 "default>" { d[$1] = $3 } $2 == "<" lv2 "minimum>" { lo[$1] = $3 } $2 == "<" lv2 "maximum>" { hi[$1] = $3 }
    $2 == "<http://www.w3.org/2000/01/rdf-schema#label>" { named[$1] = 1 }
    $2 == "<http://www.w3.org/1999/02/22-rdf-syntax-ns#type>" && $3 == "<" lv2 "Parameter>" { p[$1] = 1 }
    function num(x) { gsub(/^"|"(\^\^<[^>]*>)?$/, "", x); return x + 0 }
    END {
        for (k in p) {
            if (!(k in named) || !(k in d) || !(k in lo) || !(k in hi)) { print "incomplete parameter " k > "/dev/stderr"; bad++ }
            else if (num(lo[k]) > num(d[k]) || num(d[k]) > num(hi[k])) { print "default outside range: " k > "/dev/stderr"; bad++ }
        }
        exit bad > 0 ? 1 : 0
    }
' "$work/all.nt" || fail "parameters without a name or a sound range"

# Hosts read a switch from atom:Bool and a whole number from atom:Int (lv2:portProperty is for
# ports only); a real's numbers carry a point, a whole's none.
atom='http://lv2plug.in/ns/ext/atom#'
awk -v lv2="$lv2" -v atom="$atom" '
    $2 == "<http://www.w3.org/2000/01/rdf-schema#range>" { range[$1] = $3 }
    $2 == "<" lv2 "default>" || $2 == "<" lv2 "minimum>" || $2 == "<" lv2 "maximum>" { n[$1] = n[$1] " " $3 }
    $2 == "<" lv2 "portProperty>" { port[$1] = 1 }
    $2 == "<http://www.w3.org/1999/02/22-rdf-syntax-ns#type>" && $3 == "<" lv2 "Parameter>" { p[$1] = 1 }
    END {
        for (k in p) {
            r = range[k]
            if (k in port) { print "lv2:portProperty on parameter " k > "/dev/stderr"; bad++ }
            if (r == "<" atom "Float>") { if (n[k] ~ /#integer>/) { print "a real written as an integer: " k n[k] > "/dev/stderr"; bad++ } }
            else if (r == "<" atom "Int>" || r == "<" atom "Bool>") { if (n[k] !~ /#integer>/ || n[k] ~ /#(decimal|double)>/) { print "a whole number written as a real: " k n[k] > "/dev/stderr"; bad++ } }
            else { print "parameter " k " has the type " r > "/dev/stderr"; bad++ }
        }
        exit bad > 0 ? 1 : 0
    }
' "$work/all.nt" || fail "parameters whose type or numbers hosts cannot read"

type_of() { grep -F "<$uri:$1> <http://www.w3.org/2000/01/rdf-schema#range> " "$work/all.nt" | cut -d' ' -f3; }
for pair in seqOn:Bool kickSolo:Bool play:Int rate:Int kickModel:Int tempo:Float kickTune:Float padX:Float; do
    [ "$(type_of "${pair%%:*}")" = "<${atom}${pair#*:}>" ] || fail "${pair%%:*} is typed $(type_of "${pair%%:*}"), expected atom:${pair#*:}"
done
echo "ok: switches are atom:Bool, choices atom:Int, the rest atom:Float, each with numbers of its type"

for id in tempo kickTune metalSolo padX padY padZ padW; do
    grep -qF "<$uri> <${patch}writable> <$uri:$id> ." "$work/all.nt" || fail "parameter $id is not offered"
done
echo "ok: $num_writable host parameters, writable and readable, each named with a sound range"

echo "lv2-check: all checks passed for $bundle"
