#!/bin/sh
# Fails when a file includes from a layer above its own. The layers are folders, lowest first; a
# file may include from its own folder and the ones below it. The build runs it before compiling.
# usage: check-layers.sh <root> <stamp> <layer>...
set -eu
root=$1; stamp=$2; shift 2
bad=0
for layer in "$@"; do
    above=""
    seen=0
    for other in "$@"; do
        [ "$seen" = 1 ] && above="${above:+$above|}$other"
        [ "$other" = "$layer" ] && seen=1
    done
    [ -n "$above" ] || continue
    for file in "$root/$layer"/*; do
        [ -f "$file" ] || continue
        hits=$(grep -n -E "^[[:space:]]*#[[:space:]]*include[[:space:]]*\"($above)/" "$file" || true)
        [ -n "$hits" ] || continue
        echo "$hits" | while IFS= read -r hit; do
            echo "$file:$hit: error: $layer/ includes from a layer above it" >&2
        done
        bad=1
    done
done
[ "$bad" = 0 ] || exit 1
touch "$stamp"
