#!/bin/sh
# Installs what is missing, builds the Release program, generates the loop library
# when it is missing, and starts the standalone instrument.
set -eu
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
"$root/scripts/install-library.sh"
exec "$root/build/TarvonixZovad_artefacts/Release/Standalone/Tarvonix Zovad" "$@"
