#!/bin/sh
# Runs inside the emulated board (busybox sh). Drives the real blinker
# against the real pinctrl-bcm2835 driver, watches header pin 40 (SoC line
# GPIO21) through debugfs from a second process, and prints the waveform
# and one verdict line: "BOARD-TEST PASS" or "BOARD-TEST FAIL: <why>".

PROBE=/usr/bin/dashboard-board-probe
DASHBOARD=/usr/bin/dashboard
GPIO_DEBUG=/sys/kernel/debug/gpio
LINE=GPIO21
CONSUMER=dashboard
WATCH_SECONDS=8
SECOND_AT=3        # seconds into the watch when the second instance starts
SECOND_WATCH_SECONDS=16
DASHBOARD_SECONDS=11   # the whole program starts in 2 s (Qt 5) to 4 s (Qt 6) here

fail() {
    echo "BOARD-TEST FAIL: $*"
    exit 1
}

now() {
    read -r up _ </proc/uptime
    echo "$up"
}

# Sets state to "<consumer> <direction> <level>" for LINE, or "free" when
# no one holds it. debugfs lists a held line as
#   gpio-479 (GPIO21              |dashboard           ) out hi
line_state() {
    l=$(grep -m 1 -F "($LINE " "$GPIO_DEBUG")
    case $l in
        *"|"*)
            c=${l#*|}
            c=${c%%)*}
            rest=${l##*)}
            # shellcheck disable=SC2086
            set -- $c $rest
            state="$*"
            ;;
        *) state=free ;;
    esac
}

# Samples the line for $1 seconds and logs each change as
# "<uptime> <uptime of the sample before> <state>". The log ends with
# "<uptime> end <samples> <longest gap in ms>" so the judge knows the window
# and the resolution.
watch_line() {
    read -r t _ </proc/uptime
    end=$(( ${t%.*}${t#*.} + $1 * 100 ))
    last=
    n=0
    gap=0
    prev=$t
    while :; do
        read -r t _ </proc/uptime
        line_state
        n=$((n + 1))
        if [ "$state" != "$last" ]; then
            echo "$t $prev $state"
            last=$state
        fi
        cs=${t%.*}${t#*.}
        pcs=${prev%.*}${prev#*.}
        [ $((cs - pcs)) -gt $gap ] && gap=$((cs - pcs))
        prev=$t
        [ "$cs" -ge "$end" ] && break
        # A short idle lets the emulator run the other guest CPUs; a
        # spinning watcher would delay the very blinker it times.
        # shellcheck disable=SC3045 # busybox's read takes fractions
        read -r -t 0.02 _ <>/tmp/tick
    done
    echo "$t end $n $((gap * 10))"
}

chip_of_line() {
    awk -v line="($LINE " '
        /^gpiochip/ { chip = $0 }
        index($0, line) { print chip; exit }' "$GPIO_DEBUG"
}

# Starts a watcher of $2 seconds logging to $1, and returns once it has
# seen the line free, so that the blinker's first level is on record.
start_watch() {
    watch_line "$2" >"$1" &
    watcher=$!
    while [ ! -s "$1" ]; do :; done
}

# Prints the waveform in $1 and fails with the judge's reason, prefixed $2.
judge() {
    awk -v consumer="$CONSUMER" -f /board/waveform.awk "$1" >/tmp/judged
    judged=$?
    cat /tmp/judged
    [ $judged -eq 0 ] || fail "$2$(sed -n 's/^board: FAULT: //p' /tmp/judged)"
}

# Sends SIGTERM to $1 and waits for it, killing it after 10 s; sets status
# and quit_ms.
terminate() {
    asked=$(now)
    kill -TERM "$1" 2>/dev/null
    ( sleep 10; kill -KILL "$1" 2>/dev/null ) &
    guard=$!
    # The shell would report a death by signal on the console.
    { wait "$1"; } 2>/dev/null
    status=$?
    { kill "$guard"; wait "$guard"; } 2>/dev/null
    quit_ms=$(awk -v a="$asked" -v b="$(now)" 'BEGIN { printf "%.0f", (b - a) * 1000 }')
}

[ -r "$GPIO_DEBUG" ] || fail "no $GPIO_DEBUG: debugfs is not mounted or the kernel lacks it"
[ -x "$PROBE" ] || fail "no $PROBE in the initramfs"

echo "board: GPIO chips:"
grep '^gpiochip' "$GPIO_DEBUG" | sed 's/^/board:   /'
chip=$(chip_of_line)
case $chip in
    *pinctrl-bcm2835*) ;;
    *) fail "line $LINE is not on pinctrl-bcm2835 (found: ${chip:-nowhere})" ;;
esac
line_state
[ "$state" = free ] || fail "line $LINE is held before the blinker starts: $state"
mkfifo /tmp/tick

# The probe: the real blinker without the window. A second one starts while
# the first holds the line.
start_watch /tmp/waveform "$WATCH_SECONDS"
"$PROBE" 2>/tmp/first.err &
first=$!
sleep "$SECOND_AT"
echo "board: starting a second instance while the first holds the line"
"$PROBE" 2>/tmp/second.err &
second=$!
wait "$watcher"
first_alive=yes
kill -0 "$first" 2>/dev/null || first_alive=no
second_waited=yes
kill -0 "$second" 2>/dev/null || second_waited=no
# Watched from before the first ends, so that however soon the second
# takes the line after it is free, its first level is on record; judged
# from the moment the line is free. The second's tries come 1, 2, 4, 8 s
# apart, so it takes the line at most 8 s after.
start_watch /tmp/second-watch "$SECOND_WATCH_SECONDS"
terminate "$first"
first_status=$status
echo "board: the first instance ended; the second must take the line by itself"
wait "$watcher"
awk 'free || $3 == "free" || $2 == "end" { free = 1; print }' /tmp/second-watch >/tmp/second-waveform
terminate "$second"
second_status=$status

echo "board: first instance: exit status $first_status, $quit_ms ms after SIGTERM; stderr:"
sed 's/^/board:   | /' /tmp/first.err
echo "board: second instance: exit status $second_status on SIGTERM; stderr:"
sed 's/^/board:   | /' /tmp/second.err
judge /tmp/waveform ""
[ "$first_alive" = yes ] || fail "the first instance ended during the watch"
[ -s /tmp/first.err ] && fail "the first instance wrote to stderr"
[ "$first_status" -eq 0 ] || fail "the first instance exited with status $first_status on SIGTERM, not 0"
[ "$second_waited" = yes ] || fail "the second instance ended while the line was busy, instead of waiting for it"
echo "board: the second instance, once the line was free:"
judge /tmp/second-waveform "the second instance, once the line was free: "
[ "$second_status" -eq 0 ] || fail "the second instance exited with status $second_status on SIGTERM, not 0"
[ "$(wc -l </tmp/second.err)" -eq 2 ] || fail "the second instance wrote $(wc -l </tmp/second.err) lines on stderr, not two"
head -n 1 /tmp/second.err | grep -qi 'busy\|held\|in use' || fail "the second instance's first line does not say the line is busy"
tail -n 1 /tmp/second.err | grep -q 'blinks again' || fail "the second instance's last line does not say it blinks again"

# The whole program: start-up, the blinker's place in the form, and a clean
# exit on SIGTERM.
if [ -x "$DASHBOARD" ]; then
    echo "board: the whole dashboard on the offscreen platform, watched for $DASHBOARD_SECONDS s, then SIGTERM"
    mkdir -m 700 /tmp/runtime
    start_watch /tmp/dash-waveform "$DASHBOARD_SECONDS"
    HOME=/tmp XDG_RUNTIME_DIR=/tmp/runtime QT_QPA_PLATFORM=offscreen "$DASHBOARD" 2>/tmp/dash.err &
    dash=$!
    wait "$watcher"
    dash_alive=yes
    kill -0 "$dash" 2>/dev/null || dash_alive=no
    terminate "$dash"
    echo "board: dashboard: exit status $status, $quit_ms ms after SIGTERM; stderr:"
    sed 's/^/board:   | /' /tmp/dash.err
    judge /tmp/dash-waveform "dashboard: "
    [ "$dash_alive" = yes ] || fail "the dashboard ended by itself before SIGTERM (status $status)"
    [ "$status" -eq 0 ] || fail "the dashboard exited with status $status on SIGTERM, not 0"
    # Qt's offscreen platform says this of any window with a fixed size;
    # the board's own back ends do not.
    grep -vx 'This plugin does not support propagateSizeHints()' /tmp/dash.err >/tmp/dash.own
    [ -s /tmp/dash.own ] && fail "the dashboard wrote on stderr: $(head -n 1 /tmp/dash.own)"
fi

echo "BOARD-TEST PASS"
