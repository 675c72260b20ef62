# Sourced by the window tests of the standalone program (after set -eu):
# start_standalone PROGRAM DISPLAY_NUMBER makes a private home whose terms are
# accepted, starts Xvfb on that display and the program on it, and sets window
# to the program's window; both processes end with the script. editor_origin
# sets left and top to the screen position of the editor inside that window;
# wait_for_kit waits until the first kit's loops show in their lanes, and
# menu_pixels counts the popup menus' background on the screen.
home="$(mktemp -d)"
xvfb_pid=""
app_pid=""
window=""

cleanup()
{
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$home"
}
trap cleanup EXIT INT TERM

fail() { echo "FAIL: $1"; tail -20 "$home/app.log" 2>/dev/null || true; exit 1; }

start_standalone()
{
    # The terms are accepted, so no overlay covers the window.
    mkdir -p "$home/Tarvonix"
    cat > "$home/Tarvonix/Tarvonix Zovad.settings" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="termsVersion" val="1.0"/>
</PROPERTIES>
XML

    DISPLAY=":$2" xdotool getmouselocation >/dev/null 2>&1 && fail "display :$2 is in use"
    Xvfb ":$2" -screen 0 1920x1200x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    export DISPLAY=":$2"
    for _ in $(seq 100); do
        kill -0 "$xvfb_pid" 2>/dev/null || fail "the X server on :$2 exited (display in use?)"
        xdotool getmouselocation >/dev/null 2>&1 && break
        sleep 0.1
    done
    xdotool getmouselocation >/dev/null 2>&1 || fail "the X server on :$2 did not start"

    # Away from the window, so no hint follows the pointer.
    xdotool mousemove 0 0
    HOME="$home" TARVONIX_LOOPS_LIBRARY="" "$1" >"$home/app.log" 2>&1 &
    app_pid=$!

    for _ in $(seq 300); do
        window="$(xdotool search --onlyvisible --name '^Tarvonix Zovad$' 2>/dev/null | head -1 || true)"
        [ -n "$window" ] && break
        sleep 0.1
    done
    [ -n "$window" ] || fail "no window"
}

# The shell's window has an even border around the 1280 x 800 editor and its
# title bar above.
editor_origin()
{
    eval "$(xdotool getwindowgeometry --shell "$window")"
    border=$(((WIDTH - 1280) / 2))
    left=$((X + border))
    top=$((Y + HEIGHT - border - 800))
}

# Share of light pixels in the loop miniature of a lane (0-based), on a grab of
# the screen: a waveform fills about half of it, the empty lane's and the
# loading lane's captions a few hundredths.
lane_fill() # lane
{
    convert "$home/lanes.png" -crop 270x20+$((left + 540))+$((top + 85 + 40 * $1)) \
        -colorspace Gray -threshold 25% -format "%[fx:int(100*mean)]" info:
}

# The first kit lands on tracks 1 to 4 in the background, resetting their
# patterns and the history; it is in once all four lanes draw their loops.
wait_for_kit()
{
    editor_origin
    for _ in $(seq 300); do
        import -display "$DISPLAY" -window root "$home/lanes.png"
        [ "$(lane_fill 0)" -gt 20 ] && [ "$(lane_fill 1)" -gt 20 ] && [ "$(lane_fill 2)" -gt 20 ] \
            && [ "$(lane_fill 3)" -gt 20 ] && return 0
        kill -0 "$app_pid" 2>/dev/null || fail "the program stopped"
        sleep 0.1
    done
    fail "the first kit's loops did not show within a minute"
}

# Pixels of the popup menu's background colour on the whole screen.
menu_pixels()
{
    import -display "$DISPLAY" -window root "$home/shot.png"
    convert "$home/shot.png" -fill black +opaque "#17171A" -fill white -opaque "#17171A" \
        -format "%[fx:int(mean*w*h+0.5)]" info:
}
