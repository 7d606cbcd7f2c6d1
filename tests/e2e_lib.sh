# shellcheck shell=bash
# Sourced by the end-to-end scripts: a private Xvfb, the program launched
# in it, and what its stderr may hold on this machine.
#
# The GPIO line is decided at run time. Without /dev/gpiochip* every start
# of the blinker prints the no-chip line. With chips the pin may blink (a
# Raspberry Pi) and nothing is printed, or the chips are not a Pi header,
# or not the user's to open, and every start prints the same one line.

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

# Let Xvfb pick a free display so parallel runs do not collide. A screen
# larger than the window unless the script sets xvfb_screen; more of the
# server's options in xvfb_options.
exec 3>"$work/display"
# shellcheck disable=SC2086 # one word an option
Xvfb -displayfd 3 -screen 0 "${xvfb_screen:-1600x900}x24" -nolisten tcp ${xvfb_options:-} >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
[ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$(head -1 "$work/display")"
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
# A Wayland session's XDG_SESSION_TYPE would have Qt try Wayland first.
unset QT_QPA_PLATFORM WAYLAND_DISPLAY XDG_SESSION_TYPE

# Starts the program in the background with the arguments given, stderr
# to $work/stderr.
start_app() {
    "$bin" "$@" 2>"$work/stderr" &
    app_pid=$!
}

# Waits up to $2 seconds (1 if not given) for the program to end and
# checks its status.
expect_exit_0() {
    local seconds=${2:-1}
    for _ in $(seq $((seconds * 200))); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.005; done
    end_ns=$(date +%s%N)
    kill -0 "$app_pid" 2>/dev/null && fail "still running $seconds s after $1"
    wait "$app_pid"
    local status=$?
    app_pid=""
    [ "$status" -eq 0 ] || fail "exit status $status after $1"
}

# Checks that stderr holds the blinker's line for between $2 and $3 of its
# starts and nothing else; a blinking pin ($gpio_blinks, or a machine whose
# chips serve it) prints none at all.
expect_gpio_lines() {
    local lines prefix="dashboard: cannot blink header pin 40: "
    lines=$(grep -c '' "$work/stderr")
    if [ "${gpio_blinks:-}" = 1 ]; then
        [ "$lines" -eq 0 ] || fail "stderr is not empty after $1"
        return
    fi
    if ls /dev/gpiochip* >/dev/null 2>&1; then
        [ "$lines" -eq 0 ] && return
        grep -v -x -F "$(head -1 "$work/stderr")" "$work/stderr" >&2 && fail "differing lines on stderr after $1"
        head -1 "$work/stderr" | grep -q -F "$prefix" || fail "unexpected stderr after $1"
    else
        grep -v -x -F -f "$no_chip_line" "$work/stderr" >&2 && fail "unexpected stderr after $1"
    fi
    if [ "$lines" -lt "$2" ] || [ "$lines" -gt "$3" ]; then
        fail "$lines GPIO lines on stderr after $1, expected $2 to $3"
    fi
}
no_chip_line="$(dirname "$0")/e2e_stderr_no_gpio.txt"
