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
DASHBOARD_SECONDS=6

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

# Samples the line for $1 seconds and logs each change as "<uptime> <state>".
# The log ends with "<uptime> end <samples>" so the judge knows the window.
watch_line() {
    end=$(awk -v a="$(now)" -v b="$1" 'BEGIN { printf "%.2f", a + b }')
    last=
    n=0
    while :; do
        read -r t _ </proc/uptime
        line_state
        n=$((n + 1))
        if [ "$state" != "$last" ]; then
            echo "$t $state"
            last=$state
        fi
        # Plain string compare would misorder 9.99 and 10.00.
        [ "${t%.*}${t#*.}" -ge "${end%.*}${end#*.}" ] && break
    done
    echo "$t end $n"
}

chip_of_line() {
    awk -v line="($LINE " '
        /^gpiochip/ { chip = $0 }
        index($0, line) { print chip; exit }' "$GPIO_DEBUG"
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

watch_line "$WATCH_SECONDS" >/tmp/waveform &
watcher=$!
# The watcher must see the line free first, or "high at once" is unproven.
while [ ! -s /tmp/waveform ]; do :; done
"$PROBE" 2>/tmp/first.err &
first=$!

sleep "$SECOND_AT"
echo "board: starting a second instance while the first holds the line"
# It must give up on its own; a hang is a fault too.
timeout -s KILL 10 "$PROBE" 2>/tmp/second.err
second_status=$?

wait "$watcher"
first_alive=yes
kill -0 "$first" 2>/dev/null || first_alive=no
kill -TERM "$first" 2>/dev/null
# The shell would report a death by signal on the console.
{ wait "$first"; } 2>/dev/null

echo "board: second instance: exit status $second_status, stderr:"
sed 's/^/board:   | /' /tmp/second.err
echo "board: first instance: stderr:"
sed 's/^/board:   | /' /tmp/first.err

awk -v consumer="$CONSUMER" -f /board/waveform.awk /tmp/waveform >/tmp/judged
judged=$?
cat /tmp/judged
[ $judged -eq 0 ] || fail "$(sed -n 's/^board: FAULT: //p' /tmp/judged)"

[ "$first_alive" = yes ] || fail "the first instance ended during the watch"
[ -s /tmp/first.err ] && fail "the first instance wrote to stderr"
[ "$second_status" -ge 128 ] && fail "the second instance was killed by signal $((second_status - 128)) (a crash, or it hung past 10 s)"
[ "$second_status" -eq 0 ] && fail "the second instance exited with status 0 although the line was busy"
[ "$(wc -l </tmp/second.err)" -eq 1 ] || fail "the second instance wrote $(wc -l </tmp/second.err) lines on stderr, not one"
grep -qi 'busy\|held\|in use' /tmp/second.err || fail "the second instance's message does not say the line is busy"

echo "BOARD-TEST PASS"
