#!/bin/sh
# Opens the main menu from its button in the standalone program's real window
# under Xvfb, checks on screen grabs that the menu shows and that Escape closes
# it, and that the program is still running. Usage: main_menu.sh PROGRAM DISPLAY_NUMBER
# The grab with the menu open is kept as main-menu-open.png in the working folder.
set -eu
program="$1"

here="$(cd "$(dirname "$0")" && pwd)"
. "$here/standalone_session.sh"
start_standalone "$program" "$2"
wait_for_kit

before="$(menu_pixels)"

# The menu button sits 1250, 30 from the editor's top left at the default size.
# A busy machine may still be starting up when the first click arrives, or take
# a while to draw: look for the menu for a few seconds, and click again if need be.
open="$before"
for _ in 1 2 3; do
    xdotool mousemove $((left + 1250)) $((top + 30)) click 1
    for _ in $(seq 15); do
        sleep 0.2
        open="$(menu_pixels)"
        [ "$open" -gt $((before + 20000)) ] && break 2
    done
done
cp "$home/shot.png" main-menu-open.png

xdotool key Escape
for _ in $(seq 50); do
    sleep 0.2
    closed="$(menu_pixels)"
    [ "$closed" -lt $((before + 2000)) ] && break
done

echo "menu-coloured pixels: before $before, open $open, after Escape $closed"
[ "$open" -gt $((before + 20000)) ] || fail "the menu did not show"
[ "$closed" -lt $((before + 2000)) ] || fail "Escape did not close the menu"
kill -0 "$app_pid" 2>/dev/null || fail "the program stopped"
echo "PASS"
