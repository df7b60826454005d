#!/usr/bin/env bash
# Builds the standalone instrument and starts it. Usage: scripts/run.sh [build-dir]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" --target KaldroPlugin_Standalone -j"$(nproc)"
exec "$build/KaldroPlugin_artefacts/Release/Standalone/TESK KALDRO"
