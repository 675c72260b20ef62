#!/bin/sh
# Types shortcuts into the standalone program's real window under Xvfb, closes
# the window with its close button, and reads the song the program saved in
# its own settings file. Usage: standalone_keys.sh PROGRAM DISPLAY_NUMBER
set -eu
program="$1"
display="$2"
here="$(cd "$(dirname "$0")" && pwd)"

. "$here/standalone_session.sh"
start_standalone "$program" "$display"

# The first kit's loads reset the patterns and the history when they land.
wait_for_kit
xdotool windowfocus --sync "$window"

# The X server hands the keys over in order, and the editor acts on each at once.
keys() { xdotool key --clearmodifiers "$@"; }

# A click on the kit box (its menu closed again) must not leave the arrows to it.
# The box opens its menu a moment after the click, and Escape must reach the menu.
click_kit_box()
{
    closed="$(menu_pixels)"
    xdotool mousemove $((left + 1020)) $((top + 30)) click 1
    for _ in $(seq 100); do
        [ "$(menu_pixels)" -gt $((closed + 5000)) ] && break
        sleep 0.1
    done
    [ "$(menu_pixels)" -gt $((closed + 5000)) ] || fail "the kit box opened no menu"
    xdotool key Escape
    for _ in $(seq 100); do
        [ "$(menu_pixels)" -lt $((closed + 500)) ] && return 0
        sleep 0.1
    done
    fail "Escape did not close the kit box's menu"
}

# Track 3: a variation that stays; track 1: pattern B cleared; track 2: a
# variation undone; play on; track 2 stays selected.
keys 3 v 1
click_kit_box

# The hints at the left of the status line.
hint_line()
{
    import -display "$DISPLAY" -window root "$home/hint.png"
    convert "$home/hint.png" -crop 600x22+$left+$((top + 776)) -format "%#" info:
}

keys Right Delete 2 v ctrl+z space

# Space clicks the play button through a posted message, which the window may
# handle after a close click already queued. The pointer's hint is drawn by a
# repaint posted later still, so once it shows, the transport has been started.
before_hint="$(hint_line)"
xdotool mousemove $((left + 232)) $((top + 29))
for _ in $(seq 100); do
    [ "$(hint_line)" != "$before_hint" ] && break
    sleep 0.1
done
[ "$(hint_line)" != "$before_hint" ] || fail "the play button's hint did not show"

# The shell draws its own title bar; its close button is the last one on the right.
xdotool mousemove $((X + WIDTH - 14)) $((Y + 13)) click 1
for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app_pid" 2>/dev/null && fail "the program did not close"
app_pid=""

state="$(python3 "$here/read_state.py" "$home/.config/Tarvonix Zovad.settings")"

pattern() # track slot
{
    echo "$state" | awk -v t="$1" -v s="$2" '$1 == "track" && $2 == t { for (i = 5; i <= NF; ++i) { split ($i, a, ":"); if (a[1] == s) print a[2] } }'
}
slot() { echo "$state" | awk -v t="$1" '$1 == "track" && $2 == t { print $4 }'; }
wrong() { echo "$state" | cut -c 1-120; fail "$1"; }

echo "$state" | grep -qx "selected 1" || wrong "track 2 is not the selected one"
echo "$state" | grep -qx "play 1\(\.0\)\?" || wrong "space did not start the transport"
echo "$state" | grep -qx "kit 0" || wrong "an arrow key went to the kit box"
[ "$(slot 0)" = 1 ] || wrong "Right did not move track 1 to pattern B"
[ "$(slot 1)" = 0 ] || wrong "track 2 left pattern A"
# A freshly loaded track holds the same pattern in every slot.
[ "$(pattern 2 0)" != "$(pattern 2 1)" ] || wrong "V did not vary track 3"
[ "$(pattern 1 0)" = "$(pattern 1 1)" ] || wrong "Ctrl+Z did not undo the variation of track 2"
[ "$(pattern 0 0)" != "$(pattern 0 1)" ] || wrong "Delete did not clear pattern B of track 1"
echo "$(pattern 0 1)" | python3 -c "
import sys
d = sys.stdin.read().strip()
words = [int(d[i:i + 8], 16) for i in range(0, len(d), 8)]
sys.exit(0 if words and all(w & 1 == 0 for w in words) else 1)" || wrong "pattern B of track 1 still has steps on"
echo "PASS"
