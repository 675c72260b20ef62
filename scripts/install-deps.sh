#!/bin/sh
# Installs the Debian packages the build and the tests need, only those missing.
set -eu

packages="cmake ninja-build g++ pkg-config git
juce-modules-source librubberband-dev
libflac-dev libvorbis-dev libogg-dev
libasound2-dev libjack-jackd2-dev libfreetype-dev libfontconfig1-dev
libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev libxcomposite-dev
libgtest-dev clang-format python3 xvfb xdotool x11-utils imagemagick fonts-noto-core fonts-liberation2"

missing=""
for p in $packages; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done

if [ -n "$missing" ]; then
    echo "Installing:$missing"
    if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
    $sudo apt-get update -q
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends $missing
fi
