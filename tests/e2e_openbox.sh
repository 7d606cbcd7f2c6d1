#!/bin/bash
# The real program under openbox, the window manager of Raspberry Pi OS's
# X11 session, on a screen larger than the window: an undecorated
# 1280 x 400 window. A window opened later goes above it, unless it was
# started with --on-top, as the autostart entry starts it; Close still
# ends it with status 0.
#
# usage: e2e_openbox.sh path/to/dashboard
set -u

bin=$1
xvfb_screen=1920x1080
# shellcheck source-path=SCRIPTDIR source=e2e_lib.sh
. "$(dirname "$0")/e2e_lib.sh"

command -v openbox >/dev/null || fail "openbox is not installed (make deps installs it)"

# Its own configuration only: none of the user's.
export HOME="$work/home" XDG_CONFIG_HOME="$work/config"
mkdir -p "$HOME"
# It once failed to open a display that Xvfb served; tried three times.
wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
for _ in 1 2 3; do
    openbox --sm-disable >"$work/openbox.log" 2>&1 &
    wm_pid=$!
    for _ in $(seq 200); do
        wm_running && break
        kill -0 "$wm_pid" 2>/dev/null || break
        sleep 0.05
    done
    wm_running && break
done
wm_running || fail "openbox did not start: $(cat "$work/openbox.log")"

# Another program's window, to be opened later: the dashboard's own under
# another name.
ln -s "$(realpath "$bin")" "$work/later"

# Waits for the window named MainWindow of process $1; prints its id.
window_of() {
    local wid
    wid=$(timeout 10 xdotool search --all --sync --onlyvisible --pid "$1" --name '^MainWindow$' | head -1)
    [ -n "$wid" ] || fail "no window of process $1 appeared"
    echo "$wid"
}

# Prints where window $1 is in openbox's stacking order, bottom first.
stacking_place() {
    xprop -root _NET_CLIENT_LIST_STACKING | sed 's/^[^#]*# //' | tr ',' '\n' | tr -d ' ' |
        grep -n -x "$(printf '0x%x' "$1")" | cut -d: -f1
}

# Usage: check OPTION... ; expects the later window above unless --on-top.
check() {
    local what=${1:-"no options"} wid later_pid later_wid extents ours theirs
    start_app "$@"
    wid=$(window_of "$app_pid")
    [ "$(xdotool getwindowgeometry "$wid" | sed -n 's/.*Geometry: //p')" = 1280x400 ] ||
        fail "$what: window is not 1280x400: $(xdotool getwindowgeometry "$wid")"
    # openbox sets the extents once it has framed the window.
    for _ in $(seq 100); do
        extents=$(xprop -id "$wid" _NET_FRAME_EXTENTS)
        echo "$extents" | grep -q '=' && break
        sleep 0.05
    done
    [ "$extents" = "_NET_FRAME_EXTENTS(CARDINAL) = 0, 0, 0, 0" ] || fail "$what: openbox decorates it: $extents"

    "$work/later" 2>"$work/later.stderr" &
    later_pid=$!
    later_wid=$(window_of "$later_pid")
    sleep 0.5
    ours=$(stacking_place "$wid")
    theirs=$(stacking_place "$later_wid")
    if [ -z "$ours" ] || [ -z "$theirs" ]; then
        fail "$what: not both in openbox's stacking list: $(xprop -root _NET_CLIENT_LIST_STACKING)"
    fi
    if [ "$what" = --on-top ]; then
        [ "$ours" -gt "$theirs" ] || fail "$what: a window opened later went above it"
    else
        [ "$theirs" -gt "$ours" ] || fail "$what: a window opened later stayed below it, unasked"
    fi
    kill "$later_pid"
    wait "$later_pid" 2>/dev/null

    xdotool mousemove --window "$wid" 1164 192 click 1
    expect_exit_0 "$what: Close" 2
    expect_gpio_lines "$what: Close" 1 1
}

check
check --on-top
echo "PASS"
