#!/bin/bash
# The dashboard as a Wayland client of a headless sway, which honours idle
# inhibitors, and swayidle, as Raspberry Pi OS starts it for blanking, with
# a two-second timeout that leaves a mark: the mark comes without the
# dashboard, and with it shown when DASHBOARD_ALLOW_BLANKING=1. It never
# comes while the dashboard is shown, and comes within the timeout once it
# has quit (SIGTERM, as Close) or was killed (SIGKILL). sway refuses to run
# as root; as root, it and swayidle run as nobody.
#
# usage: e2e_idle_wayland.sh path/to/dashboard
set -u

bin=$1
timeout=2
# shellcheck source-path=SCRIPTDIR source=e2e_lib.sh
. "$(dirname "$0")/e2e_lib.sh"

for tool in sway swayidle setpriv; do
    command -v "$tool" >/dev/null || fail "$tool is not installed (make deps installs it)"
done
sway_pid="" idle_pid=""
stop_session() {
    [ -n "$idle_pid" ] && kill "$idle_pid" 2>/dev/null && wait "$idle_pid" 2>/dev/null
    [ -n "$sway_pid" ] && kill "$sway_pid" 2>/dev/null && wait "$sway_pid" 2>/dev/null
    cleanup
}
trap stop_session EXIT

# A command, not a function, so that the pid of a job is the program's.
as_desktop_user=()
[ "$(id -u)" -eq 0 ] && as_desktop_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
session=$work/session
mkdir -m 700 "$session"
if [ "$(id -u)" -eq 0 ]; then
    chmod o+x "$work"
    chown nobody:nogroup "$session"
fi
printf 'xwayland disable\n' >"$work/sway.conf"
"${as_desktop_user[@]}" env -u DISPLAY -u WAYLAND_DISPLAY XDG_RUNTIME_DIR="$session" HOME="$session" \
    WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman sway -c "$work/sway.conf" >"$work/sway.log" 2>&1 &
sway_pid=$!
socket=""
for _ in $(seq 200); do
    socket=$(find "$session" -maxdepth 1 -type s -name 'wayland-*' | head -1)
    [ -n "$socket" ] && break
    sleep 0.05
done
[ -n "$socket" ] || fail "sway did not start: $(cat "$work/sway.log")"
mark=$session/idle

# swayidle counts from its own start, and marks each time the session
# falls idle; without input the session stays idle, so each check starts
# its own.
start_swayidle() {
    [ -n "$idle_pid" ] && kill "$idle_pid" && wait "$idle_pid" 2>/dev/null
    "${as_desktop_user[@]}" rm -f "$mark"
    "${as_desktop_user[@]}" env XDG_RUNTIME_DIR="$session" WAYLAND_DISPLAY="$(basename "$socket")" swayidle -w timeout "$timeout" "echo idle >>'$mark'" >"$work/swayidle.log" 2>&1 &
    idle_pid=$!
}
marked() { [ -s "$mark" ]; }
# Waits for the mark up to the timeout and a second.
comes() {
    for _ in $(seq $(((timeout + 1) * 10))); do marked && return; sleep 0.1; done
    fail "$1: swayidle did not mark the session idle within $((timeout + 1)) s (timeout $timeout s)"
}
# Watches for three timeouts.
never_comes() {
    for _ in $(seq $((timeout * 3 * 10))); do marked && fail "$1: swayidle marked the session idle"; sleep 0.1; done
}

export WAYLAND_DISPLAY=$socket QT_QPA_PLATFORM=wayland
unset DISPLAY DASHBOARD_ALLOW_BLANKING

# Once Qt has shown the window: the surface is there, the inhibitor with it.
shown() {
    for _ in $(seq 100); do
        kill -0 "$app_pid" 2>/dev/null || fail "the dashboard ended"
        "${as_desktop_user[@]}" env SWAYSOCK="$(find "$session" -maxdepth 1 -name 'sway-ipc.*' | head -1)" \
            swaymsg -t get_tree 2>/dev/null | grep -q '"app_id": "dashboard"' && { sleep 0.3; return; }
        sleep 0.1
    done
    fail "no dashboard window in sway's tree"
}

start_swayidle
comes "no dashboard"

DASHBOARD_ALLOW_BLANKING=1 start_app
shown
start_swayidle
comes "shown with DASHBOARD_ALLOW_BLANKING=1"
kill "$app_pid"
expect_exit_0 SIGTERM 2

start_app
shown
start_swayidle
never_comes "shown"
kill "$app_pid"
expect_exit_0 SIGTERM 2
comes "quit"
expect_gpio_lines SIGTERM 1 1

start_app
shown
start_swayidle
never_comes "shown"
kill -KILL "$app_pid"
wait "$app_pid" 2>/dev/null
app_pid=""
comes "killed"
echo "PASS"
