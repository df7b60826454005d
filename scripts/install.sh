#!/usr/bin/env bash
# Builds the VST3 and LV2 plug-ins and installs them for the current user, in the folders hosts
# search: ~/.vst3 and ~/.lv2. Usage: scripts/install.sh [build-dir]
# JOBS=n limits the build to n parallel jobs (default: one per core).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" --target KaldroPlugin_VST3 KaldroPlugin_LV2 -j"${JOBS:-$(nproc)}"

artefacts="$build/KaldroPlugin_artefacts/Release"

# Replaces the bundle as a whole: files an older build left behind never mix with the new ones.
install_bundle()
{
    local bundle="$1" folder="$2"
    mkdir -p "$folder"
    rm -rf "${folder:?}/$(basename "$bundle")"
    cp -R "$bundle" "$folder/"
    echo "installed $folder/$(basename "$bundle")"
}

install_bundle "$artefacts/VST3/TESK KALDRO.vst3" "$HOME/.vst3"

# Earlier builds named the LV2 bundle "TESK KALDRO.lv2": left beside the new one, hosts would find
# the plug-in's URI twice.
old_lv2="$HOME/.lv2/TESK KALDRO.lv2"
if grep -qsF "<https://pavikor.example/plugins/tesk-kaldro>" "$old_lv2/manifest.ttl"; then
    rm -rf "$old_lv2"
    echo "removed $old_lv2"
fi
install_bundle "$artefacts/LV2/tesk-kaldro.lv2" "$HOME/.lv2"
