#!/usr/bin/env bash
# Writes pictures of the editor in every skin, with and without panels, into build/snapshots/.
# Usage: scripts/snapshots.sh [build-dir] [extra kaldro_snapshot options]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
shift || true
cmake --build "$build" --target kaldro_snapshot -j"$(nproc)"
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
for playing in "" "--playing"; do
    HOME="$home" XDG_CONFIG_HOME="$home/.config" xvfb-run -a -s "-screen 0 1280x1024x24" \
        "$build/tests/kaldro_snapshot" "$build/snapshots" --panels none,boxes,song,random,reset,pad,history,credits,save,replace,audio $playing "$@"
done
