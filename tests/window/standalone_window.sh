#!/bin/sh
# Opens the standalone program on a private X server, checks that its window
# appears, stays up and shows something, then closes it through its own close
# button and expects a clean exit. Usage: standalone_window.sh PROGRAM [DISPLAY]
set -u

program="$1"
display="${2:-:91}"
work=$(mktemp -d)
xvfb_pid=""
app_pid=""

cleanup()
{
    if [ -n "$app_pid" ] && kill -0 "$app_pid" 2>/dev/null; then
        kill "$app_pid" 2>/dev/null
        for _ in $(seq 20); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
        kill -9 "$app_pid" 2>/dev/null
    fi
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null
        wait "$xvfb_pid" 2>/dev/null
    fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 2' INT TERM HUP

fail()
{
    echo "FAIL: $*"
    [ -f "$work/app.log" ] && tail -n 20 "$work/app.log"
    exit 1
}

[ -x "$program" ] || fail "no program at $program"

Xvfb "$display" -screen 0 2600x1700x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
export DISPLAY="$display"

tries=0
until xdpyinfo >/dev/null 2>&1 || xdotool getmouselocation >/dev/null 2>&1; do
    tries=$((tries + 1))
    [ $tries -gt 50 ] && fail "the X server on $display did not start"
    kill -0 "$xvfb_pid" 2>/dev/null || fail "the X server on $display exited (display in use?)"
    sleep 0.1
done

# A fresh home: no terms record, no saved window position or audio settings.
mkdir -p "$work/home"
export HOME="$work/home"
unset TARVONIX_SNAPSHOT_DIR
# Keep the pointer out of the window so no hover changes the picture.
xdotool mousemove 0 0

"$program" >"$work/app.log" 2>&1 &
app_pid=$!

window=""
tries=0
while [ -z "$window" ]; do
    tries=$((tries + 1))
    [ $tries -gt 300 ] && fail "no window within 30 s"
    kill -0 "$app_pid" 2>/dev/null || fail "the program exited before showing its window"
    window=$(xdotool search --onlyvisible --name "^Tarvonix Zovad$" 2>/dev/null | head -n 1)
    sleep 0.1
done

# A mapped window may not have drawn yet: grab it until it shows something.
colours=0
spread=0
tries=0
until [ "$colours" -gt 200 ] && [ "$spread" -gt 20 ]; do
    tries=$((tries + 1))
    [ $tries -gt 300 ] && fail "the window looks blank ($colours colours, spread $spread)"
    kill -0 "$app_pid" 2>/dev/null || fail "the program died after showing its window"
    sleep 0.1
    import -window "$window" "$work/shot.png" || continue
    colours=$(convert "$work/shot.png" -format "%k" info:)
    spread=$(convert "$work/shot.png" -colorspace Gray -format "%[fx:int(1000*standard_deviation)]" info:)
done
echo "screenshot: $colours colours, spread $spread"

# The window draws its own title bar; its close button sits at the top right.
width=$(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: \([0-9]*\)x.*/\1/p')
xdotool mousemove --window "$window" $((width - 20)) 15 click 1

tries=0
while kill -0 "$app_pid" 2>/dev/null; do
    tries=$((tries + 1))
    [ $tries -gt 150 ] && fail "the program did not quit within 15 s of the close click"
    sleep 0.1
done

wait "$app_pid"
status=$?
app_pid=""
[ "$status" -eq 0 ] || fail "exit status $status"
echo "PASS"
