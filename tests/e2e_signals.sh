#!/bin/bash
# A stop signal is clean from the first instruction of main: SIGTERM, and
# now and then SIGINT, at random moments in the first 400 ms, and a few
# later, each ends the program with status 0 and nothing on stderr but the
# blinker's line (e2e_lib.sh); a "QThread: Destroyed" would show there too.
#
# The moments count from main's start, which shows as SIGTERM and SIGINT
# blocked in /proc/PID/status. Before it the dynamic loader is still
# loading Qt, where no program can catch a signal.
#
# usage: e2e_signals.sh path/to/dashboard
set -u

bin=$1
# shellcheck source-path=SCRIPTDIR source=e2e_lib.sh
. "$(dirname "$0")/e2e_lib.sh"

# A pipe that never has data: reading it with a timeout is a sleep that
# forks nothing.
mkfifo "$work/nap"
exec {nap}<>"$work/nap"

# Waits, polling every millisecond, until the program (not the shell that
# forks it) has blocked SIGTERM (bit 15) and SIGINT (bit 2); up to 10 s.
wait_for_main() {
    local key value start=${EPOCHREALTIME/./}
    while (( ${EPOCHREALTIME/./} - start < 10000000 )); do
        read -r -t 0.001 -u "$nap"
        [ "/proc/$app_pid/exe" -ef "$bin" ] && while read -r key value; do
            [ "$key" = SigBlk: ] && (( (16#$value & 0x4002) == 0x4002 )) && return
        done <"/proc/$app_pid/status" 2>/dev/null
        kill -0 "$app_pid" 2>/dev/null || fail "the program ended before its first signal"
    done
    fail "SIGTERM and SIGINT are not blocked 10 s after the launch"
}

# delay in ms and signal name, one per run: the first instant, 30 random
# moments in the first 400 ms, then some after the window is up.
runs=("0 TERM")
for i in $(seq 30); do
    runs+=("$((RANDOM % 401)) $([ $((i % 5)) -eq 0 ] && echo INT || echo TERM)")
done
runs+=("800 TERM" "1500 TERM" "2500 TERM")

for run in "${runs[@]}"; do
    read -r delay sig <<<"$run"
    start_app
    wait_for_main
    [ "$delay" -gt 0 ] && sleep "$((delay / 1000)).$(printf %03d $((delay % 1000)))"
    kill -"$sig" "$app_pid"
    expect_exit_0 "SIG$sig at $delay ms" 10
    expect_gpio_lines "SIG$sig at $delay ms" 0 1
    echo "SIG$sig at $delay ms: status 0"
done
echo "PASS"
