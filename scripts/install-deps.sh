#!/usr/bin/env bash
# Installs what building, testing and running the instrument need on Debian, and any further
# packages named on the command line (the fuzzing and sanitizer builds' clang).
set -euo pipefail
packages=(
    build-essential cmake ninja-build pkg-config
    juce-modules-source
    libasound2-dev libjack-jackd2-dev libfreetype-dev libfontconfig1-dev
    libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxcomposite-dev libxext-dev libxcb1-dev libgl-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xauth x11-utils twm xdotool imagemagick fonts-dejavu-core fonts-wqy-microhei jalv jackd2 libgtk2.0-dev libsuil-dev
    lv2-dev sordi lilv-utils liblilv-dev patch
    libexpat1-dev libicu-dev python3
    "$@"
)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
