#!/bin/bash
# The X server's screen saver, read through its extension, under openbox
# (Raspberry Pi OS's X11 window manager) with a one-second timeout and no
# input: it comes on without the dashboard, and also with it shown when
# DASHBOARD_ALLOW_BLANKING=1. It stays off while the dashboard is shown,
# and comes on once it is minimized, closed or killed (SIGKILL). With
# --no-extension the server lacks the extension: one line, and the
# dashboard runs as before.
#
# usage: e2e_idle_x11.sh path/to/dashboard path/to/x11_saver_state [--no-extension]
set -u

bin=$1
saver_state=$2
no_extension=${3:-}
# Xvfb goes back to its defaults, the saver's timeout too, whenever its
# last client leaves, as xset does.
xvfb_options=-noreset
[ "$no_extension" = --no-extension ] && xvfb_options="-noreset -extension MIT-SCREEN-SAVER"
# shellcheck source-path=SCRIPTDIR source=e2e_lib.sh
. "$(dirname "$0")/e2e_lib.sh"

for tool in openbox xset; do
    command -v "$tool" >/dev/null || fail "$tool is not installed (make deps installs it)"
done
export HOME="$work/home" XDG_CONFIG_HOME="$work/config"
mkdir -p "$HOME"
unset DASHBOARD_ALLOW_BLANKING

wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
openbox --sm-disable >"$work/openbox.log" 2>&1 &
for _ in $(seq 200); do wm_running && break; sleep 0.05; done
wm_running || fail "openbox did not start: $(cat "$work/openbox.log")"

window_of() {
    local wid
    wid=$(timeout 10 xdotool search --all --sync --onlyvisible --pid "$1" --name '^MainWindow$' | head -1)
    [ -n "$wid" ] || fail "no window of process $1 appeared"
    echo "$wid"
}

if [ "$no_extension" = --no-extension ]; then
    start_app
    wid=$(window_of "$app_pid")
    sleep 0.5
    line="dashboard: this X server has no screen saver extension (MIT-SCREEN-SAVER 1.1), so it may blank the screen over the dashboard; turn its screen saver off (xset s off -dpms) to keep it on"
    [ "$(grep -c -x -F "$line" "$work/stderr")" -eq 1 ] || fail "not the one line on the missing extension"
    grep -v -x -F "$line" "$work/stderr" >"$work/stderr.rest"
    mv "$work/stderr.rest" "$work/stderr"
    xdotool mousemove --window "$wid" 1164 192 click 1
    expect_exit_0 Close 2
    expect_gpio_lines Close 1 1
    echo "PASS"
    exit 0
fi

# Asks openbox to show window $1 again, and waits until it is mapped.
restore() {
    xdotool windowactivate "$1"
    for _ in $(seq 100); do
        xwininfo -id "$1" | grep -q 'Map State: IsViewable' && return
        sleep 0.05
    done
    fail "the window was not shown again"
}

xset s 1 0
# Waits up to 3 s for the saver to come on.
comes_on() {
    local state
    for _ in $(seq 30); do
        state=$("$saver_state") || fail "cannot read the saver's state"
        [ "$state" = on ] && return
        sleep 0.1
    done
    fail "$1: the screen saver did not come on within 3 s (timeout 1 s; it is $state)"
}
# Ends the saver and any idle time, as a key would, then watches it for
# 3 s, three timeouts.
stays_off() {
    local state
    xset s reset
    for _ in $(seq 15); do
        sleep 0.2
        state=$("$saver_state") || fail "cannot read the saver's state"
        [ "$state" = on ] && fail "$1: the screen saver came on"
    done
}

xset s reset
comes_on "no dashboard"

DASHBOARD_ALLOW_BLANKING=1 start_app
wid=$(window_of "$app_pid")
xset s reset
comes_on "shown with DASHBOARD_ALLOW_BLANKING=1"
kill "$app_pid"
expect_exit_0 SIGTERM 2

start_app
wid=$(window_of "$app_pid")
stays_off "shown"
xdotool windowminimize --sync "$wid"
comes_on "minimized"
restore "$wid"
stays_off "shown again"
xdotool windowminimize --sync "$wid"
comes_on "minimized again"
restore "$wid"
stays_off "shown once more"
xdotool mousemove --window "$wid" 1164 192 click 1
expect_exit_0 Close 2
comes_on "closed"
expect_gpio_lines Close 1 1

start_app
wid=$(window_of "$app_pid")
stays_off "shown"
kill -KILL "$app_pid"
wait "$app_pid" 2>/dev/null
app_pid=""
comes_on "killed"
echo "PASS"
