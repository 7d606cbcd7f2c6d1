#!/bin/bash
# The real program as a desktop starts it, on a screen of the window's own
# size (1280 x 400, a bar panel): full screen there, so that it covers the
# desktop's panels, and kept on top with --on-top only. The package's menu
# entry and an entry written by --autostart are checked by
# desktop-file-validate and started by GLib's launcher, as a desktop starts
# them: the autostart one for a copy of the program at a path that needs
# every kind of quoting. --no-autostart removes the entry, and a second
# one finds none. Where labwc is installed the window rule that keeps the
# dashboard on top there comes and goes with the entry.
#
# usage: e2e_desktop.sh path/to/dashboard path/to/dashboard.desktop
set -u

bin=$1
menu_entry=$2
xvfb_screen=1280x400
# shellcheck source-path=SCRIPTDIR source=e2e_lib.sh
. "$(dirname "$0")/e2e_lib.sh"

for tool in desktop-file-validate gio; do
    command -v "$tool" >/dev/null || fail "$tool is not installed (make deps installs it)"
done

# Waits for a window named MainWindow, of $1's process or of any.
find_window() {
    local pid=()
    [ -n "${1:-}" ] && pid=(--pid "$1")
    wid=$(timeout 10 xdotool search --all --sync --onlyvisible "${pid[@]}" --name '^MainWindow$' | head -1)
    [ -n "$wid" ] || fail "no window named MainWindow appeared"
}

# Checks the window $wid as $1 shows it: full screen at 1280x400, and on
# top when $2 is "above".
expect_window() {
    local geometry state
    geometry=$(xdotool getwindowgeometry "$wid" | sed -n 's/.*Geometry: //p')
    [ "$geometry" = "1280x400" ] || fail "$1: window is $geometry, expected 1280x400"
    state=$(xprop -id "$wid" _NET_WM_STATE)
    echo "$state" | grep -q '_NET_WM_STATE_FULLSCREEN' || fail "$1: not full screen on a 1280x400 screen: $state"
    if [ "$2" = above ]; then
        echo "$state" | grep -q '_NET_WM_STATE_ABOVE' || fail "$1: not kept on top: $state"
    else
        echo "$state" | grep -q '_NET_WM_STATE_ABOVE' && fail "$1: kept on top unasked: $state"
    fi
}

close_window() {
    xdotool mousemove --window "$wid" 1164 192 click 1
}

start_app
find_window "$app_pid"
expect_window "no options" not-above
close_window
expect_exit_0 Close 2
expect_gpio_lines Close 1 1

start_app --on-top
find_window "$app_pid"
expect_window --on-top above
kill -TERM "$app_pid"
expect_exit_0 SIGTERM
expect_gpio_lines SIGTERM 1 1

# Started by GLib's launcher the program is not this shell's child: it is
# found by its window, and its status is not seen. The cleanup still ends
# it if a check fails.
# Usage: launch ENTRY DESCRIPTION [PATH]
launch() {
    desktop-file-validate "$1" >"$work/validate" 2>&1 || fail "$2: $(cat "$work/validate")"
    PATH=${3:-$PATH} gio launch "$1" 2>"$work/stderr" || fail "$2: gio launch failed"
    find_window
    launched_pid=$(xdotool getwindowpid "$wid")
    app_pid=$launched_pid
    # Qt takes the session's back end; an entry that set one would make
    # the dashboard an X client under labwc (README, "On a desktop").
    ! tr '\0' '\n' <"/proc/$launched_pid/environ" | grep -q '^QT_QPA_PLATFORM=' ||
        fail "$2: the entry set Qt's back end"
}
# Closes the launched program and waits up to 2 s for it to end.
close_launched() {
    close_window
    for _ in $(seq 400); do kill -0 "$launched_pid" 2>/dev/null || break; sleep 0.005; done
    kill -0 "$launched_pid" 2>/dev/null && fail "$1: still running 2 s after Close"
    app_pid=""
    expect_gpio_lines "$1" 1 1
}

# The menu entry's Exec names the program as installed, found on PATH.
launch "$menu_entry" "menu entry" "$(dirname "$bin"):$PATH"
expect_window "menu entry" not-above
close_launched "menu entry"

# The autostart entry names the program by its own path, here one that
# needs quotes and each of the escapes.
odd="$work/my \$HOME \"quoted\" \`tick\` back\\slash 100%"
mkdir -p "$odd"
cp "$bin" "$odd/dashboard"
export XDG_CONFIG_HOME="$work/config"
entry=$XDG_CONFIG_HOME/autostart/dashboard.desktop
run() {
    "$odd/dashboard" "$@" >"$work/stdout" 2>"$work/stderr"
    status=$?
    [ "$status" -eq 0 ] || fail "$*: status $status"
    [ -s "$work/stderr" ] && fail "$*: stderr is not empty"
    [ "$(grep -c '' "$work/stdout")" -eq 1 ] || fail "$*: expected one line on stdout: $(cat "$work/stdout")"
    grep -q -F "$entry" "$work/stdout" || fail "$*: the line does not name $entry: $(cat "$work/stdout")"
}
run --autostart
grep -q -e '--no-autostart' "$work/stdout" || fail "--autostart: the line does not tell how to undo it"
launch "$entry" "autostart entry"
[ "$(readlink "/proc/$launched_pid/exe")" = "$odd/dashboard" ] ||
    fail "autostart entry started $(readlink "/proc/$launched_pid/exe"), not $odd/dashboard"
expect_window "autostart entry" above
close_launched "autostart entry"

rc=$XDG_CONFIG_HOME/labwc/rc.xml
[ -e "$rc" ] && fail "--autostart without labwc installed wrote $rc"

run --no-autostart
[ -e "$entry" ] && fail "--no-autostart left $entry"
run --no-autostart
grep -q 'nothing to remove' "$work/stdout" || fail "--no-autostart without an entry: $(cat "$work/stdout")"

# Where labwc is installed, the window rule that keeps the dashboard on top
# comes and goes with the entry.
mkdir -p "$work/labwc-bin"
printf '#!/bin/sh\n' >"$work/labwc-bin/labwc"
chmod +x "$work/labwc-bin/labwc"
PATH="$work/labwc-bin:$PATH" run --autostart
grep -q -F "$rc" "$work/stdout" || fail "--autostart under labwc: the line does not name $rc: $(cat "$work/stdout")"
grep -q 'ToggleAlwaysOnTop' "$rc" || fail "--autostart under labwc: no window rule in $rc"
[ -e "$entry" ] || fail "--autostart under labwc: no entry"
PATH="$work/labwc-bin:$PATH" run --no-autostart
[ -e "$rc" ] && fail "--no-autostart left $rc, which held only the rule"
[ -e "$entry" ] && fail "--no-autostart under labwc left $entry"
echo "PASS"
