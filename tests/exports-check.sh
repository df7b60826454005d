#!/usr/bin/env bash
# A plug-in binary exports its format's entry points and nothing else.
# Usage: exports-check.sh <binary> <entry point>...
set -euo pipefail
binary="$1"
shift
expected="$(printf '%s\n' "$@" | sort)"
actual="$(nm -D --defined-only "$binary" | awk '{print $3}' | sort)"
if [ "$actual" != "$expected" ]; then
    echo "$binary exports:"
    nm -D --defined-only -C "$binary" | awk '{$1=""; print}'
    echo "expected only: $*"
    exit 1
fi
echo "$(basename "$binary"): $(echo "$actual" | wc -l) entry points, nothing else"
