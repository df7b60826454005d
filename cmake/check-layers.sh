#!/bin/sh
# Fails when a file includes what its layer may not: a project layer it does not list, or a JUCE
# module or library it does not list. The rules are the layers table of the architecture note
# (docs/ARCHITECTURE.md), its last column naming in backticks what each layer may include beside
# itself (a layer, a module, or one header of a layer: `processor/EditorModel.h`); a layer whose
# entry says "everything" may include anything. Every form of include is
# seen: "layer/x.h", <layer/x.h>, "../layer/x.h", <juce_module/...>, <expat.h>. The build runs
# it before compiling.
# usage: check-layers.sh <root> <note> <stamp> <layer>...
set -eu
root=$1; note=$2; stamp=$3; shift 3
layers=" $* "
bad=0

# The allowed names of a layer: the backticked words of the last column of its row.
allowed_of() {
    grep -E "^\| *\`$1/\` *\|" "$note" | awk -F'|' '{ print $(NF-1) }' | head -n 1
}

for layer in "$@"; do
    rule=$(allowed_of "$layer")
    if [ -z "$rule" ]; then
        echo "$note: error: the layers table has no row for $layer/" >&2
        bad=1
        continue
    fi
    case "$rule" in *everything*) continue ;; esac
    allowed=" $layer $(printf '%s\n' "$rule" | grep -o '`[^`]*`' | tr -d '`' | tr '\n' ' ') "

    files=$(find "$root/$layer" -maxdepth 1 -type f | sort)
    [ -n "$files" ] || continue
    # One pass over the layer's files: what each include names is the first folder after any
    # ./ and ../, or the header's own name.
    if ! printf '%s\n' "$files" | tr '\n' '\0' | xargs -0 awk -v layer="$layer" -v layers="$layers" -v allowed="$allowed" '
        /^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]/ {
            target = $0
            sub (/^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]/, "", target)
            sub (/[">].*$/, "", target)
            path = target
            while (path ~ /^\.\.?\//) sub (/^\.\.?\//, "", path)
            if (index (path, "/") > 0) name = substr (path, 1, index (path, "/") - 1)
            else { name = path; sub (/\.h$/, "", name) }
            known = index (layers, " " name " ") > 0 || name ~ /^juce_/ || name == "expat"
            if (known && index (allowed, " " name " ") == 0 && index (allowed, " " path " ") == 0) {
                printf "%s:%d: error: %s/ includes %s, and its layer may not use %s\n", FILENAME, FNR, layer, target, name > "/dev/stderr"
                failed = 1
            }
        }
        END { exit failed }'; then
        bad=1
    fi
done
[ "$bad" = 0 ] || exit 1
touch "$stamp"
