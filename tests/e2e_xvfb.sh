#!/bin/bash
# The real program in a real X server: the window as the user sees it, the
# dials moving on their own, Start changing nothing visible, Close ending
# the process with status 0, promptly, and SIGTERM as cleanly. The
# expected-stderr file holds what the program prints at start-up (nothing
# when not given); Start tries the GPIO again and prints it once more.
#
# usage: e2e_xvfb.sh path/to/dashboard [expected-stderr-file]
set -u

bin=$1
expected_stderr=${2:-/dev/null}
work=$(mktemp -d)
xvfb_pid=""
app_pid=""
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
    # Wait for the server, so nothing of the test outlives it.
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; [ -s "$work/stderr" ] && sed 's/^/  stderr: /' "$work/stderr" >&2; exit 1; }

for tool in Xvfb xdotool xprop xwd; do
    command -v "$tool" >/dev/null || fail "$tool is not installed (make deps installs it)"
done

# Let Xvfb pick a free display so parallel runs do not collide.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1600x900x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
[ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$(head -1 "$work/display")"
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY

launch() {
    "$bin" 2>"$work/stderr" &
    app_pid=$!
    wid=$(timeout 10 xdotool search --sync --onlyvisible --pid "$app_pid" --name '^MainWindow$' | head -1)
    [ -n "$wid" ] || fail "no window named MainWindow appeared"
}

# Waits up to a second for the program to end; checks the status, and
# stderr against the expected text once for each of $2 starts.
expect_clean_exit() {
    for _ in $(seq 200); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.005; done
    end_ns=$(date +%s%N)
    kill -0 "$app_pid" 2>/dev/null && fail "still running 1 s after $1"
    wait "$app_pid"
    local status=$?
    app_pid=""
    [ "$status" -eq 0 ] || fail "exit status $status after $1"
    for _ in $(seq "$2"); do cat "$expected_stderr"; done >"$work/expected"
    diff -u "$work/expected" "$work/stderr" >&2 || fail "unexpected stderr after $1"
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
