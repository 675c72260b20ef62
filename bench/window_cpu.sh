#!/bin/sh
# The standalone window's cost as a user sees it, figures only: it never fails.
# On a private X server (Xvfb) it prints the program's CPU (user + system, in % of
# one core) and the window's paints a second (counted with gdb, where it is
# installed) while the song plays, while it is stopped and while the window is
# unmapped or iconified (stopped and unmapped too, for what is the program's without the
# window). Without a sound card the program plays through a JACK server on its
# dummy driver (package jackd2), which keeps real time as a device would.
# Usage: bench/window_cpu.sh [PROGRAM] [DISPLAY] [SECONDS]
root="$(cd "$(dirname "$0")/.." && pwd)"
program="${1:-$root/build/TarvonixZovad_artefacts/Release/Standalone/Tarvonix Zovad}"
display="${2:-:99}"
seconds="${3:-10}"
work=$(mktemp -d)
xvfb_pid=""
jack_pid=""
app_pid=""

cleanup()
{
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null
    [ -n "$jack_pid" ] && kill "$jack_pid" 2>/dev/null && wait "$jack_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 0' INT TERM HUP

say() { echo "$*"; }
give_up() { say "not measured: $*"; exit 0; }

[ -x "$program" ] || give_up "no program at $program"
command -v Xvfb >/dev/null && command -v xdotool >/dev/null || give_up "needs Xvfb and xdotool"

say "program: $program"
say "load average: $(cat /proc/loadavg)"

# The window sits in the top left corner of a larger screen, away from the pointer
# (which stays in the screen's centre), so no hover changes what is drawn.
Xvfb "$display" -screen 0 2600x1700x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
export DISPLAY="$display"
tries=0
until xdotool getmouselocation >/dev/null 2>&1; do
    tries=$((tries + 1))
    [ $tries -gt 50 ] && give_up "the X server on $display did not start"
    sleep 0.1
done

export HOME="$work/home"
mkdir -p "$HOME/.config" "$HOME/Tarvonix"
# Terms accepted, so the meters move as they do for a user.
printf '<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n  <VALUE name="termsVersion" val="1.0"/>\n</PROPERTIES>\n' \
    >"$HOME/Tarvonix/Tarvonix Zovad.settings"
printf '<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n  <VALUE name="windowX" val="0"/>\n  <VALUE name="windowY" val="0"/>\n</PROPERTIES>\n' \
    >"$HOME/.config/Tarvonix Zovad.settings"
unset TARVONIX_SNAPSHOT_DIR

audio="none (stopped only)"
if command -v jackd >/dev/null; then
    JACK_NO_AUDIO_RESERVATION=1 jackd --no-realtime -d dummy -r 48000 -p 512 >"$work/jack.log" 2>&1 &
    jack_pid=$!
    sleep 1
    kill -0 "$jack_pid" 2>/dev/null && audio="JACK dummy driver, 48 kHz, 512 frames"
fi
say "audio: $audio"

# A window manager would have made the WM_STATE atom before any program starts, and
# JUCE looks it up only once, at start (-noreset keeps the atom once this client has gone).
wm_state()
{
    python3 - "$@" <<'PY'
import ctypes, sys
x = ctypes.cdll.LoadLibrary ("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                              ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
x.XCloseDisplay.argtypes = [ctypes.c_void_p]
d = x.XOpenDisplay (None)
state = x.XInternAtom (d, b"WM_STATE", 0)
if len (sys.argv) > 1:
    data = (ctypes.c_long * 2) (3, 0)  # IconicState, no icon window
    x.XChangeProperty (d, int (sys.argv[1]), state, state, 32, 0, data, 2)
x.XCloseDisplay (d)
PY
}
wm_state || say "(python3 missing: iconifying will not be seen)"

"$program" >"$work/app.log" 2>&1 &
app_pid=$!

window=""
for _ in $(seq 100); do
    window=$(xdotool search --onlyvisible --name "^Tarvonix Zovad$" 2>/dev/null | head -n 1)
    [ -n "$window" ] && break
    sleep 0.1
done
[ -n "$window" ] || give_up "no window appeared"
say "window: $(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p')"
# Time for the first kit to load and the window to settle.
sleep 4

# Time on a CPU in nanoseconds from the scheduler where it keeps it: the user and system
# times of /proc/PID/stat are sampled at the clock tick and miss most of the short wake-ups
# a timer thread makes (a third of the stopped figure here). Ticks where it is missing.
if [ -r "/proc/$app_pid/task/$app_pid/schedstat" ]; then
    ticks() { cat /proc/"$app_pid"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { printf "%.0f", s }'; }
    # The message thread alone (the main thread), which paints: the audio thread's share aside.
    window_ticks() { awk '{ print $1 }' "/proc/$app_pid/task/$app_pid/schedstat"; }
    hz=1000000000
else
    ticks() { awk '{ print $14 + $15 }' "/proc/$app_pid/stat"; }
    window_ticks() { awk '{ print $14 + $15 }' "/proc/$app_pid/task/$app_pid/stat"; }
    hz=$(getconf CLK_TCK)
fi

# Paints a second: a breakpoint on the peer's paint entry, hit counts read after.
paints()
{
    command -v gdb >/dev/null || { echo "-"; return; }
    timeout -s INT "$1" gdb -p "$app_pid" -batch -nx \
        -ex "set pagination off" -ex "break juce::ComponentPeer::handlePaint" -ex "ignore 1 100000000" \
        -ex "continue" -ex "info breakpoints" 2>/dev/null \
        | sed -n 's/.*already hit \([0-9]*\) time.*/\1/p' | awk -v s="$1" '{ n = $1 } END { printf "%.1f", n / s }'
}

measure()
{
    before=$(ticks)
    window_before=$(window_ticks)
    sleep "$seconds"
    after=$(ticks)
    window_after=$(window_ticks)
    cpu=$(awk -v a="$before" -v b="$after" -v hz="$hz" -v s="$seconds" 'BEGIN { printf "%.2f", (b - a) * 100 / hz / s }')
    window_cpu=$(awk -v a="$window_before" -v b="$window_after" -v hz="$hz" -v s="$seconds" \
        'BEGIN { printf "%.2f", (b - a) * 100 / hz / s }')
    p=$(paints 3)
    printf "%-18s %8s %% of a core (message thread %5s %%)   %8s paints/s\n" "$1" "$cpu" "$window_cpu" "$p"
}

xdotool windowfocus --sync "$window" 2>/dev/null
measure "stopped"

# The same with nothing drawn: what is left is the program's, not the window's.
xdotool windowunmap --sync "$window" 2>/dev/null
sleep 1
measure "stopped, unmapped"
xdotool windowmap --sync "$window" 2>/dev/null
xdotool windowfocus --sync "$window" 2>/dev/null
sleep 1

if [ -n "$jack_pid" ]; then
    xdotool key --window "$window" space
    sleep 1
    measure "playing"
fi

# Unmapped with no window manager to say why: JUCE still counts the window as showing.
xdotool windowunmap --sync "$window" 2>/dev/null
sleep 1
measure "playing, unmapped"

# Iconified as a window manager does it (there is none here): the window is
# unmapped and its WM_STATE property says iconic.
wm_state "$window"
sleep 1
measure "playing, iconified"
exit 0
