#!/bin/sh
# Runs a test program against its own X server. Usage: run-under-xvfb.sh DISPLAY_NUMBER PROGRAM [ARGS...]
# TVL_XVFB_SCREEN sets the screen (default 1280x800x24).
set -eu
display=":$1"
shift

xvfb_pid=""
cleanup()
{
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT INT TERM

Xvfb "$display" -noreset -screen 0 "${TVL_XVFB_SCREEN:-1280x800x24}" -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY="$display"
for _ in $(seq 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done

# With no window manager nobody has named these atoms (and the server forgets
# them when its last client leaves, unless told not to); a program outside
# a JUCE application shell has no handler for the errors that causes.
for atom in WM_PROTOCOLS WM_TAKE_FOCUS WM_DELETE_WINDOW WM_CHANGE_STATE WM_STATE _NET_WM_PING \
            _NET_WM_WINDOW_TYPE _NET_WM_WINDOW_TYPE_NORMAL _NET_WM_WINDOW_TYPE_COMBO _NET_WM_STATE _NET_WM_STATE_HIDDEN; do
    xprop -root -f TVL_NAMED_ATOM 32a -set TVL_NAMED_ATOM "$atom"
done

"$@"
