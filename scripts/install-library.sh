#!/bin/sh
# Generates the full loop library where the program looks for it by default (or
# where TARVONIX_LOOPS_LIBRARY points), when it is not there yet. Needs build/.
set -eu
root="$(cd "$(dirname "$0")/.." && pwd)"
dest="${TARVONIX_LOOPS_LIBRARY:-/opt/Tarvonix/Zovad Library}"

if [ -f "$dest/index.json" ]; then
    exit 0
fi

echo "Generating the loop library into $dest"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
(cd "$root" && "$root/build/tools/make_builtin_loops" --library "$work/library")

if mkdir -p "$dest" 2>/dev/null && [ -w "$dest" ]; then
    cp -R "$work/library/." "$dest/"
else
    # The default folder is shared by every user of the machine.
    sudo mkdir -p "$dest"
    sudo cp -R "$work/library/." "$dest/"
    sudo chmod -R a+rX "$dest"
fi
