# Judges the pin-40 waveform that checks.sh's watcher logged, one change a
# line: "<seen> <before> <state>", where <seen> is the uptime of the first
# sample showing the new state, <before> that of the sample just before it,
# and <state> is "free" or "<consumer> <direction> <level>"; last comes
# "<uptime> end <samples> <longest gap in ms>". Prints the transitions with
# their times, then exits 0 when the blinker held the line under a label
# naming the program, drove it high at once and then alternated 1 s high /
# 1 s low, each period starting high.
#
# A change happened somewhere between <before> and <seen>, so each interval
# is known only within bounds that widen with the watcher's sampling gaps;
# it passes when 1 s (2 s for a period) lies within those bounds widened by
# TOL. The guest's clock counts emulated instructions (QEMU's -icount), so
# how busy the host is does not matter; TOL covers how late the blinker's
# thread runs inside the guest, on the one guest CPU it shares with the
# watcher and, in the dashboard run, the GUI and sensor threads. In about
# 60 intervals, with the host idle and with its cores saturated, no change
# fell outside its bounds; 0.1 s leaves room for a slower guest and still
# fails halves of 0.8 s or 1.2 s, a period starting low, a missing toggle
# and a blinker that stops.
#
# Variable: consumer, a substring the label must hold.

BEGIN {
    TOL = 0.1
    MIN_HALVES = 6
    n = 0; held = 0; bad = ""
}

function fault(msg) { if (bad == "") bad = msg }

# Is want within [lo - TOL, hi + TOL]?
function fits(want, lo, hi) { return want >= lo - TOL && want <= hi + TOL }

NR == 1 {
    start = $1
    if ($3 != "free") fault("the line was already held when the watch began, so its first level is unknown")
}

$2 == "end" { stop = $1; samples = $3; gap = $4; next }

$3 == "free" {
    if (held) fault(sprintf("the line was released at +%.2f s", $1 - start))
    next
}

# Trixie's kernel marks a line requested a moment before it sets its label
# and direction, and debugfs shows it so: "(null)", its old level. That is
# the request under way, not yet the blinker's hold.
$3 ~ /^\(null/ { next }

{
    if (!held) {
        held = 1
        label = $3
        if (index(label, consumer) == 0)
            fault("the line is held as \"" label "\", a label that does not name " consumer)
        if ($4 != "out") fault("the line was requested as " $4 ", not as an output")
        if ($5 != "hi") fault("the line was " $5 " when first seen held, not driven high at once")
    } else {
        if ($3 != label) fault(sprintf("the holder changed to \"%s\" at +%.2f s", $3, $1 - start))
        if ($4 != "out") fault(sprintf("the line turned %s at +%.2f s", $4, $1 - start))
    }
    n++; seen[n] = $1; before[n] = $2; level[n] = $5
}

END {
    if (stop == "") { print "board: the watcher log has no end"; exit 1 }
    printf "board: pin 40 (GPIO21) as the watcher saw it: %d samples in %.2f s, one every %.0f ms, longest gap %s ms\n", \
        samples, stop - start, 1000 * (stop - start) / (samples > 0 ? samples : 1), gap == "" ? "?" : gap
    if (n == 0) { print "board:   never held"; print "board: FAULT: the blinker never held the line"; exit 1 }
    printf "board:   +%5.2f s  %s  first seen held, by \"%s\"\n", seen[1] - start, level[1], label
    for (i = 2; i <= n; i++)
        printf "board:   +%5.2f s  %s  after %.2f s (between %.2f and %.2f)\n", seen[i] - start, level[i], \
            seen[i] - seen[i - 1], before[i] - seen[i - 1], seen[i] - before[i - 1]
    printf "board:   +%5.2f s  end of watch, %s for %.2f s\n", stop - start, level[n], stop - seen[n]

    for (i = 2; i <= n; i++) {
        if (level[i] == level[i - 1]) fault(sprintf("two %s in a row at +%.2f s", level[i], seen[i] - start))
        if (!fits(1, before[i] - seen[i - 1], seen[i] - before[i - 1]))
            fault(sprintf("%s lasted %.2f s from +%.2f s, not 1 s (+-%.2f)", level[i - 1], \
                seen[i] - seen[i - 1], seen[i - 1] - start, TOL))
    }
    for (i = 3; i <= n; i += 2)
        if (!fits(2, before[i] - seen[i - 2], seen[i] - before[i - 2]))
            fault(sprintf("the period from +%.2f s lasted %.2f s, not 2 s (+-%.2f)", seen[i - 2] - start, \
                seen[i] - seen[i - 2], TOL))
    if (stop - seen[n] > 1 + TOL)
        fault(sprintf("no change for the last %.2f s of the watch: the blinker stopped", stop - seen[n]))
    if (n - 1 < MIN_HALVES)
        fault(sprintf("only %d whole half periods seen, %d needed", n - 1, MIN_HALVES))

    if (bad != "") { print "board: FAULT: " bad; exit 1 }
    printf "board: waveform ok: %d half periods of 1 s, each period starting high (tolerance %.2f s beyond sampling)\n", n - 1, TOL
}
