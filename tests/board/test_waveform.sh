#!/bin/sh
# The waveform judge of the emulated board test, fed watcher logs with
# known faults: each must fail with its own reason, and a good waveform
# with emulation jitter must pass.
set -u
JUDGE=$(dirname "$0")/waveform.awk
failures=0
cases=0

# check NAME EXPECTED-SUBSTRING (empty: must pass), log on stdin. Log lines
# are "<seen> <state>" or "<seen> <before> <state>"; a missing <before> is
# taken as 20 ms before <seen>, a typical sampling gap.
check() {
    cases=$((cases + 1))
    out=$(awk '$2 == "end" || $2 ~ /^[0-9.]+$/ { print; next }
               { $1 = $1 " " sprintf("%.2f", $1 - 0.02); print }' |
          awk -v consumer=dashboard -f "$JUDGE" 2>&1)
    status=$?
    if [ -z "$2" ]; then
        [ $status -eq 0 ] && return
        echo "FAIL $1: expected a pass, got:"
    else
        [ $status -ne 0 ] && echo "$out" | grep -qF "$2" && return
        echo "FAIL $1: expected a failure saying \"$2\", got status $status:"
    fi
    echo "$out" | sed 's/^/    /'
    failures=$((failures + 1))
}

check "steady blinking" "" <<'L'
10.00 free
10.20 dashboard out hi
11.20 dashboard out lo
12.20 dashboard out hi
13.20 dashboard out lo
14.20 dashboard out hi
15.20 dashboard out lo
16.20 dashboard out hi
17.20 dashboard out lo
18.00 end 300
L

check "jitter within tolerance" "" <<'L'
10.00 free
10.20 dashboard-board-probe out hi
10.95 dashboard-board-probe out lo
12.20 dashboard-board-probe out hi
13.15 dashboard-board-probe out lo
14.20 dashboard-board-probe out hi
15.25 dashboard-board-probe out lo
16.20 dashboard-board-probe out hi
17.20 dashboard-board-probe out lo
18.00 end 300
L

# Samples 0.3 s apart around the first change: the blinker is not blamed
# for the watcher's lateness.
check "a late sample widens the bounds" "" <<'L'
10.00 10.00 free
10.50 10.20 dashboard out hi
11.85 11.50 dashboard out lo
12.70 dashboard out hi
13.70 dashboard out lo
14.70 dashboard out hi
15.70 dashboard out lo
16.70 dashboard out hi
17.70 dashboard out lo
18.00 end 300 300
L

check "first level low" "not driven high at once" <<'L'
10.00 free
10.20 dashboard out lo
11.20 dashboard out hi
12.20 dashboard out lo
13.20 dashboard out hi
14.20 dashboard out lo
15.20 dashboard out hi
16.20 dashboard out lo
17.20 dashboard out hi
18.00 end 300
L

check "half periods of 0.5 s" "lasted 0.50 s" <<'L'
10.00 free
10.20 dashboard out hi
10.70 dashboard out lo
11.20 dashboard out hi
11.70 dashboard out lo
12.20 dashboard out hi
12.70 dashboard out lo
13.20 dashboard out hi
13.70 dashboard out lo
14.00 end 300
L

check "high 2 s, low 1 s" "hi lasted 2.00 s" <<'L'
10.00 free
10.20 dashboard out hi
12.20 dashboard out lo
13.20 dashboard out hi
15.20 dashboard out lo
16.20 dashboard out hi
18.20 dashboard out lo
19.20 dashboard out hi
21.20 dashboard out lo
22.00 end 300
L

check "period too long although each half fits" "period from" <<'L'
10.00 free
10.20 dashboard out hi
11.45 dashboard out lo
12.70 dashboard out hi
13.95 dashboard out lo
15.20 dashboard out hi
16.45 dashboard out lo
17.70 dashboard out hi
18.95 dashboard out lo
19.50 end 300
L

check "stops after the second instance" "the blinker stopped" <<'L'
10.00 free
10.20 dashboard out hi
11.20 dashboard out lo
12.20 dashboard out hi
13.20 dashboard out lo
14.20 dashboard out hi
15.20 dashboard out lo
16.20 dashboard out hi
17.20 dashboard out lo
20.00 end 300
L

check "too short a watch" "whole half periods" <<'L'
10.00 free
10.20 dashboard out hi
11.20 dashboard out lo
12.20 dashboard out hi
12.90 end 100
L

check "label not naming the program" "does not name dashboard" <<'L'
10.00 free
10.20 gpioset out hi
11.20 gpioset out lo
12.20 gpioset out hi
13.20 gpioset out lo
14.20 gpioset out hi
15.20 gpioset out lo
16.20 gpioset out hi
17.20 gpioset out lo
18.00 end 300
L

check "requested as input" "not as an output" <<'L'
10.00 free
10.20 dashboard in hi
11.20 dashboard in lo
12.20 dashboard in hi
13.20 dashboard in lo
14.20 dashboard in hi
15.20 dashboard in lo
16.20 dashboard in hi
17.20 dashboard in lo
18.00 end 300
L

check "released and taken again" "released at +3.00 s" <<'L'
10.00 free
10.20 dashboard out hi
11.20 dashboard out lo
12.20 dashboard out hi
13.00 free
13.01 dashboard out hi
14.20 dashboard out lo
15.20 dashboard out hi
16.20 dashboard out lo
17.20 dashboard out hi
18.00 end 300
L

check "held before the watch began" "already held" <<'L'
10.00 dashboard out hi
11.20 dashboard out lo
12.20 dashboard out hi
13.20 dashboard out lo
14.20 dashboard out hi
15.20 dashboard out lo
16.20 dashboard out hi
17.20 dashboard out lo
18.00 end 300
L

check "never held" "never held" <<'L'
10.00 free
18.00 end 300
L

echo "waveform judge: $((cases - failures)) passed, $failures failed"
[ $failures -eq 0 ]
