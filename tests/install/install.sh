#!/bin/sh
# Installs the build into a scratch home and checks what a Linux desktop needs:
# the program, its desktop entry and icon, and a manifest that lists every file
# put there; and that --help and --version print a line and exit without a window.
# Usage: install.sh BUILD_DIR
set -eu
build="$1"
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
fail() { echo "FAIL: $1"; exit 1; }

# A library already in place: the install leaves it alone.
mkdir -p "$home/library"
echo '{ "loops": [] }' > "$home/library/index.json"
HOME="$home" TARVONIX_LOOPS_LIBRARY="$home/library" cmake --install "$build" >"$home/install.log" 2>&1 ||
    { cat "$home/install.log"; fail "cmake --install failed"; }

program="$home/.local/bin/tarvonix-zovad"
entry="$home/.local/share/applications/tarvonix-zovad.desktop"
icon="$home/.local/share/icons/hicolor/scalable/apps/tarvonix-zovad.svg"
manifest="$build/install_manifest.txt"

for f in "$program" "$entry" "$icon" "$home/.vst3/Tarvonix Zovad.vst3/Contents/x86_64-linux/Tarvonix Zovad.so"; do
    [ -f "$f" ] || fail "not installed: $f"
    grep -qxF "$f" "$manifest" || fail "not in the manifest: $f"
done
[ -x "$program" ] || fail "the program is not executable"

# Every file the manifest names is there, and nothing of the library is named.
while IFS= read -r f || [ -n "$f" ]; do
    [ -f "$f" ] || fail "the manifest names a missing file: $f"
done <"$manifest"
grep -q "library" "$manifest" && fail "the manifest names the shared library"

grep -qx 'Type=Application' "$entry" || fail "no application type in the entry"
grep -qxF "Exec=\"$program\"" "$entry" || fail "the entry does not start the installed program"
grep -qx 'Icon=tarvonix-zovad' "$entry" || fail "the entry names no icon"
grep -q '<svg' "$icon" || fail "the icon is no picture"

# Without a display, so a window could not even open.
version="$(env -u DISPLAY "$program" --version)" || fail "--version failed"
[ "$version" = "Tarvonix Zovad 0.1.0" ] || fail "--version printed: $version"
help="$(env -u DISPLAY "$program" --help)" || fail "--help failed"
echo "$help" | grep -q -- "--version" || fail "--help printed: $help"
[ "$(echo "$help" | wc -l)" -eq 1 ] || fail "--help printed more than a line"

# The manifest removes what was installed.
xargs -d '\n' rm -f <"$manifest"
[ -e "$program" ] || [ -e "$entry" ] || [ -e "$icon" ] || { echo "PASS"; exit 0; }
fail "files left after removing the manifest's list"
