# Judges the pin-40 waveform that checks.sh's watcher logged, one change a
# line: "<uptime> free", "<uptime> <consumer> <direction> <level>", and last
# "<uptime> end <samples>". Prints the transitions with their times, then
# exits 0 when the blinker held the line under a label naming the program,
# drove it high at once and then alternated 1 s high / 1 s low.
#
# Tolerance: each half period and each whole period may be off by TOL
# seconds. The error of one measured interval is the watcher's sampling gap
# at both ends (20-50 ms under TCG, printed below) plus how late the
# emulated CPU gets to the blinker's wake-up when the host's two cores are
# busy with other work (seen up to 0.17 s). 0.3 s stays clear of that
# while still failing the faults that matter: halves of 0.5 s or 2 s, a
# period starting low, a missing toggle, a blinker that stops.
#
# Variables: consumer (required substring of the label), min_halves.

BEGIN {
    TOL = 0.3
    if (min_halves == "") min_halves = 6
    n = 0; held = 0; bad = ""
}

function fault(msg) { if (bad == "") bad = msg }
function abs(x) { return x < 0 ? -x : x }

NR == 1 {
    start = $1
    if ($2 != "free") fault("the line was already held when the watch began, so its first level is unknown")
}

$2 == "end" { stop = $1; samples = $3; next }

$2 == "free" {
    if (held) fault(sprintf("the line was released at +%.2f s", $1 - start))
    next
}

{
    if (!held) {
        held = 1
        label = $2
        if (index(label, consumer) == 0)
            fault("the line is held as \"" label "\", a label that does not name " consumer)
        if ($3 != "out") fault("the line was requested as " $3 ", not as an output")
        if ($4 != "hi") fault("the line was " $4 " when first seen held, not driven high at once")
    } else {
        if ($2 != label) fault(sprintf("the holder changed to \"%s\" at +%.2f s", $2, $1 - start))
        if ($3 != "out") fault(sprintf("the line turned %s at +%.2f s", $3, $1 - start))
    }
    n++; t[n] = $1; level[n] = $4
}

END {
    if (stop == "") { print "board: the watcher log has no end"; exit 1 }
    printf "board: pin 40 (GPIO21) as the watcher saw it, %d samples in %.2f s (one every %.0f ms):\n", \
        samples, stop - start, 1000 * (stop - start) / (samples > 0 ? samples : 1)
    if (n == 0) { print "board:   never held"; print "board: FAULT: the blinker never held the line"; exit 1 }
    printf "board:   +%5.2f s  %s  (first seen held, by \"%s\")\n", t[1] - start, level[1], label
    for (i = 2; i <= n; i++)
        printf "board:   +%5.2f s  %s  (after %.2f s)\n", t[i] - start, level[i], t[i] - t[i - 1]
    printf "board:   +%5.2f s  end of watch (%s for %.2f s)\n", stop - start, level[n], stop - t[n]

    for (i = 2; i <= n; i++) {
        if (level[i] == level[i - 1]) fault(sprintf("two %s in a row at +%.2f s", level[i], t[i] - start))
        d = t[i] - t[i - 1]
        if (abs(d - 1) > TOL)
            fault(sprintf("%s lasted %.2f s from +%.2f s, not 1 s (+-%.2f)", level[i - 1], d, t[i - 1] - start, TOL))
    }
    for (i = 3; i <= n; i += 2)
        if (abs(t[i] - t[i - 2] - 2) > TOL)
            fault(sprintf("the period from +%.2f s lasted %.2f s, not 2 s (+-%.2f)", t[i - 2] - start, t[i] - t[i - 2], TOL))
    if (stop - t[n] > 1 + TOL)
        fault(sprintf("no change for the last %.2f s of the watch: the blinker stopped", stop - t[n]))
    if (n - 1 < min_halves)
        fault(sprintf("only %d whole half periods seen, %d needed", n - 1, min_halves))

    if (bad != "") { print "board: FAULT: " bad; exit 1 }
    printf "board: waveform ok: %d half periods of 1 s +-%.2f s, each period starting high\n", n - 1, TOL
}
