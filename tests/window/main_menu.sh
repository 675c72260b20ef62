#!/bin/sh
# Opens the main menu from its button in the standalone program's real window
# under Xvfb, checks on screen grabs that the menu shows and that Escape closes
# it, and that the program is still running. Usage: main_menu.sh PROGRAM DISPLAY_NUMBER
# The grab with the menu open is kept as main-menu-open.png in the working folder.
set -eu
program="$1"
display=":$2"

home="$(mktemp -d)"
xvfb_pid=""
app_pid=""
cleanup()
{
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$home"
}
trap cleanup EXIT INT TERM
fail() { echo "FAIL: $1"; cat "$home/app.log" 2>/dev/null | tail -20; exit 1; }

# The terms are accepted, so no overlay covers the menu button.
mkdir -p "$home/Tarvonix"
cat > "$home/Tarvonix/Tarvonix Zovad.settings" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="termsVersion" val="1.0"/>
</PROPERTIES>
XML

Xvfb "$display" -screen 0 1920x1200x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY="$display"
for _ in $(seq 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done

xdotool mousemove 0 0
HOME="$home" TARVONIX_LOOPS_LIBRARY="" "$program" >"$home/app.log" 2>&1 &
app_pid=$!

window=""
for _ in $(seq 300); do
    window="$(xdotool search --onlyvisible --name '^Tarvonix Zovad$' 2>/dev/null | head -1 || true)"
    [ -n "$window" ] && break
    sleep 0.1
done
[ -n "$window" ] || fail "no window"
sleep 2

# Pixels of the popup menu's background colour on the whole screen.
menu_pixels()
{
    import -display "$display" -window root "$home/shot.png"
    convert "$home/shot.png" -fill black +opaque "#17171A" -fill white -opaque "#17171A" \
        -format "%[fx:int(mean*w*h+0.5)]" info:
}

before="$(menu_pixels)"

# The shell's window has an even border around the editor and its title bar
# above; the menu button sits 1250, 30 from the editor's top left at the default size.
eval "$(xdotool getwindowgeometry --shell "$window")"
border=$(((WIDTH - 1280) / 2))
left=$((X + border))
top=$((Y + HEIGHT - border - 800))
xdotool mousemove $((left + 1250)) $((top + 30)) click 1
sleep 1
open="$(menu_pixels)"
cp "$home/shot.png" main-menu-open.png

xdotool key Escape
sleep 1
closed="$(menu_pixels)"

echo "menu-coloured pixels: before $before, open $open, after Escape $closed"
[ "$open" -gt $((before + 20000)) ] || fail "the menu did not show"
[ "$closed" -lt $((before + 2000)) ] || fail "Escape did not close the menu"
kill -0 "$app_pid" 2>/dev/null || fail "the program stopped"
echo "PASS"
