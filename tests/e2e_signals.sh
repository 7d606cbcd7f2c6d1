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
# Given the launcher, the program starts through it as the unit starts it.
# The launcher blocks both signals first thing and the block outlives its
# exec, so the moments count from then (the launcher's block, or the
# program's exec if the launcher was quicker than the poll), two in three
# in the first 60 ms, while the loader may still be loading Qt. The
# loader's log (LD_DEBUG, to a file) tells which signals came before it
# was done: it hands control over twice, to the launcher and then to the
# program. Read just after the signal, the log errs towards later.
#
# usage: e2e_signals.sh path/to/dashboard [path/to/with-screen]
set -u

bin=$1
launcher=${2:-}
# shellcheck source-path=SCRIPTDIR source=e2e_lib.sh
. "$(dirname "$0")/e2e_lib.sh"

# A pipe that never has data: reading it with a timeout is a sleep that
# forks nothing.
mkfifo "$work/nap"
exec {nap}<>"$work/nap"

start() {
    if [ -n "$launcher" ]; then
        LD_DEBUG=files LD_DEBUG_OUTPUT="$work/ld" "$launcher" "$bin" 2>"$work/stderr" &
        app_pid=$!
    else
        start_app
    fi
}

# Waits, polling every millisecond, until the program (not the shell that
# forks it) or the launcher has blocked SIGTERM (bit 15) and SIGINT
# (bit 2), or the launcher has run the program; up to 10 s.
wait_for_block() {
    local key value exe="/proc/$app_pid/exe" start=${EPOCHREALTIME/./}
    while (( ${EPOCHREALTIME/./} - start < 10000000 )); do
        read -r -t 0.001 -u "$nap"
        [ -n "$launcher" ] && [ "$exe" -ef "$bin" ] && return
        [ "$exe" -ef "${launcher:-$bin}" ] && while read -r key value; do
            [ "$key" = SigBlk: ] && (( (16#$value & 0x4002) == 0x4002 )) && return
        done <"/proc/$app_pid/status" 2>/dev/null
        kill -0 "$app_pid" 2>/dev/null || fail "the program ended before its first signal"
    done
    fail "SIGTERM and SIGINT are not blocked 10 s after the launch"
}

# Where the signal just sent came, at the latest: in the launcher, while
# the loader loaded the program, or after (the libraries' initialisers,
# then main). mapfile reads the log without a fork, so the loader has
# little time to finish meanwhile.
landing() {
    local log line handovers=0
    if [ "/proc/$app_pid/exe" -ef "$launcher" ]; then
        landed="in the launcher"
        return
    fi
    mapfile -t log <"$work/ld.$app_pid" || fail "the loader wrote no log"
    for line in "${log[@]}"; do
        [[ $line == *"transferring control:"* ]] && handovers=$((handovers + 1))
    done
    if [ "$handovers" -lt 2 ]; then
        landed="while the loader ran"
    else
        landed="after the loader"
    fi
}

# delay in ms and signal name, one per run: the first instant, 30 random
# moments in the first 400 ms (through the launcher two in three in the
# first 60, half of those in the first 10), then some after the window is
# up.
runs=("0 TERM")
for i in $(seq 30); do
    span=401
    [ -n "$launcher" ] && [ $((i % 3)) -eq 1 ] && span=61
    [ -n "$launcher" ] && [ $((i % 3)) -eq 2 ] && span=11
    runs+=("$((RANDOM % span)) $([ $((i % 5)) -eq 0 ] && echo INT || echo TERM)")
done
runs+=("800 TERM" "1500 TERM" "2500 TERM")

declare -A count
for run in "${runs[@]}"; do
    read -r delay sig <<<"$run"
    start
    wait_for_block
    [ "$delay" -gt 0 ] && read -r -t "$((delay / 1000)).$(printf %03d $((delay % 1000)))" -u "$nap"
    kill -"$sig" "$app_pid"
    landed="after main's start"
    [ -n "$launcher" ] && landing
    count[$landed]=$(( ${count[$landed]:-0} + 1 ))
    expect_exit_0 "SIG$sig at $delay ms, $landed" 10
    expect_gpio_lines "SIG$sig at $delay ms, $landed" 0 1
    echo "SIG$sig at $delay ms, $landed: status 0"
done
for landed in "${!count[@]}"; do
    echo "${count[$landed]} of ${#runs[@]} signals $landed"
done
# Else the run never tried what the launcher is for.
[ -n "$launcher" ] && [ "${count["while the loader ran"]:-0}" -eq 0 ] && fail "no signal came while the loader ran"
echo "PASS"
