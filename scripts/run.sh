#!/bin/sh
# Builds the Release program and starts the standalone instrument.
set -eu
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$root/build" --target TarvonixZovad_Standalone TarvonixZovad_VST3
exec "$root/build/TarvonixZovad_artefacts/Release/Standalone/Tarvonix Zovad" "$@"
