#!/bin/sh
# Fails when a file includes what its layer may not: a project layer it does not list, or a JUCE
# module or library it does not list. The rules are the layers table of the architecture note
# (docs/ARCHITECTURE.md), its last column naming in backticks what each layer may include beside
# itself; a layer whose entry says "everything" may include anything. Every form of include is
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

    for file in "$root/$layer"/*; do
        [ -f "$file" ] || continue
        # line:target for every include, the target without its quotes or brackets.
        grep -n -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]' "$file" \
            | sed -E 's/^([0-9]+):[[:space:]]*#[[:space:]]*include[[:space:]]*["<]([^">]*)[">].*/\1:\2/' \
            | while IFS=: read -r line target; do
                # What it names: the first folder after any ./ and ../, or the header's own name.
                path=$(printf '%s' "$target" | sed -E 's#^(\./|\.\./)+##')
                case "$path" in
                    */*) name=${path%%/*} ;;
                    *) name=${path%.h} ;;
                esac
                case "$layers" in *" $name "*) kind=layer ;; *)
                    case "$name" in juce_*|expat) kind=library ;; *) kind="" ;; esac ;;
                esac
                [ -n "$kind" ] || continue
                case "$allowed" in *" $name "*) continue ;; esac
                echo "$file:$line: error: $layer/ includes $target, and its layer may not use $name" >&2
                echo bad
            done | grep -q bad && bad=1
    done
done
[ "$bad" = 0 ] || exit 1
touch "$stamp"
