#!/bin/bash
# The real program in a real X server: the window as the user sees it, the
# dials moving on their own, Start changing nothing visible, Close ending
# the process with status 0, promptly, and SIGTERM as cleanly. Stderr may
# hold the blinker's one line per start (e2e_lib.sh); with --blinks, for a
# program on a working GPIO, nothing.
#
# usage: e2e_xvfb.sh path/to/dashboard [--blinks]
set -u

bin=$1
[ "${2:-}" = --blinks ] && gpio_blinks=1
# shellcheck source-path=SCRIPTDIR source=e2e_lib.sh
. "$(dirname "$0")/e2e_lib.sh"

launch() {
    # shellcheck disable=SC2119 # the program takes no arguments here
    start_app
    wid=$(timeout 10 xdotool search --sync --onlyvisible --pid "$app_pid" --name '^MainWindow$' | head -1)
    [ -n "$wid" ] || fail "no window named MainWindow appeared"
}

# Checks a clean exit, and stderr for $2 starts of the blinker.
expect_clean_exit() {
    expect_exit_0 "$1"
    expect_gpio_lines "$1" "$2" "$2"
}

launch

# Nothing here draws with OpenGL, so no GL driver is loaded (a vendor's
# libGLX_*/libEGL_* or a Mesa *_dri.so); libGL itself comes with Qt.
gl=$(grep -Eo '[^/ ]*(libGLX_|libEGL_|_dri\.so)[^/ ]*$' "/proc/$app_pid/maps" | sort -u | tr '\n' ' ')
[ -z "$gl" ] || fail "loaded a GL driver though nothing draws with OpenGL: $gl"

geometry=$(xdotool getwindowgeometry "$wid" | sed -n 's/.*Geometry: //p')
[ "$geometry" = "1280x400" ] || fail "window is $geometry, expected 1280x400"

# Motif hints: flags bit 2 set (decorations given) and decorations 0.
hints=$(xprop -id "$wid" _MOTIF_WM_HINTS)
echo "$hints" | grep -Eq '= 0x2, 0x[0-9a-f]+, 0x0,' || fail "window asks for decorations: $hints"

# On a screen larger than it, an ordinary window: not full screen, and not
# kept on top unless asked (e2e_desktop.sh shows both asked for).
state=$(xprop -id "$wid" _NET_WM_STATE)
echo "$state" | grep -Eq '_NET_WM_STATE_(FULLSCREEN|ABOVE)' && fail "window on a 1600x900 screen asks for $state"

# The dials and readout move on their own.
shot() { xwd -silent -id "$wid" | md5sum | cut -d' ' -f1; }
first=$(shot); sleep 0.5; second=$(shot)
[ "$first" != "$second" ] || fail "the window did not change in 0.5 s: the readings are not shown"

# The form's widgets sit at their own coordinates; the empty menu bar takes
# no height on X11.
xdotool mousemove --window "$wid" 1164 142 click 1
sleep 0.5
kill -0 "$app_pid" 2>/dev/null || fail "Start ended the program"
third=$(shot); sleep 0.5; fourth=$(shot)
[ "$third" != "$fourth" ] || fail "readings stopped after Start"

# The time is taken by xdotool right after it sends the click, so its own
# start-up does not count.
xdotool mousemove --window "$wid" 1164 192 click 1 exec sh -c 'date +%s%N > "$1"' sh "$work/clicked"
expect_clean_exit Close 2
for _ in $(seq 100); do [ -s "$work/clicked" ] && break; sleep 0.01; done
echo "close-to-exit: $(( (end_ns - $(cat "$work/clicked")) / 1000000 )) ms"

# A service manager stops it with SIGTERM: as clean as Close.
launch
kill -TERM "$app_pid"
expect_clean_exit SIGTERM 1
echo "PASS"
