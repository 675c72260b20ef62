#!/bin/sh
# Builds the Release program, the plug-in and the resource generators in build/.
set -eu
root="$(cd "$(dirname "$0")/.." && pwd)"
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$root/build" --target TarvonixZovad_Standalone TarvonixZovad_VST3 make_builtin_loops
