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
11.12 dashboard-board-probe out lo
12.20 dashboard-board-probe out hi
13.15 dashboard-board-probe out lo
14.20 dashboard-board-probe out hi
15.28 dashboard-board-probe out lo
16.20 dashboard-board-probe out hi
17.20 dashboard-board-probe out lo
18.00 end 300
L

# Samples 0.3 and 0.4 s apart around the first two changes (true times
# 10.35, 11.35, 12.35): the blinker is not blamed for the watcher's
# lateness, though the seen intervals are 1.20 s and 0.67 s.
check "a late sample widens the bounds" "" <<'L'
10.00 10.00 free
10.50 10.20 dashboard out hi
11.70 11.30 dashboard out lo
12.37 dashboard out hi
13.37 dashboard out lo
14.37 dashboard out hi
15.37 dashboard out lo
16.37 dashboard out hi
17.37 dashboard out lo
18.00 end 300 400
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

check "half periods of 1.2 s" "lasted 1.20 s" <<'L'
10.00 free
10.20 dashboard out hi
11.40 dashboard out lo
12.60 dashboard out hi
13.80 dashboard out lo
15.00 dashboard out hi
16.20 dashboard out lo
17.40 dashboard out hi
18.60 dashboard out lo
19.00 end 300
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
11.28 dashboard out lo
12.36 dashboard out hi
13.44 dashboard out lo
14.52 dashboard out hi
15.60 dashboard out lo
16.68 dashboard out hi
17.76 dashboard out lo
18.50 end 300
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

# As trixie's kernel showed it once: requested, not yet labelled or driven.
check "a request seen half done" "" <<'L'
10.00 free
10.15 (null out lo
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
