"""Another program holds the screen, as a desktop does: a stand-in
(tests/boot/guest/holdscreen.c) that is DRM master of the screen and
fills it with one colour."""

import time

from context import CLOSE, UNIT, Failure, say

HOLDER = "holdscreen"
HOLDER_PATH = "/usr/local/libexec/boot-test/holdscreen"
STEPPED_ASIDE = "is held by another program"
ASIDE_SECONDS = 20
# What a restart would change.
SAME = ("ActiveState", "MainPID", "NRestarts", "ExecMainStartTimestampMonotonic")


def hold_the_screen(t):
    """Starts the stand-in and waits until it is DRM master."""
    t.m.sh(f"systemd-run --quiet --unit={HOLDER} {HOLDER_PATH}")
    deadline = time.monotonic() + 20
    while "DRM master" not in (held := t.m.sh(f"journalctl -b -o cat -u {HOLDER}")):
        if time.monotonic() > deadline:
            raise Failure(f"{HOLDER} did not take the screen in 20 s: {held.strip()}")
        time.sleep(0.5)
    t.desktop_shown(f"{HOLDER} alone")


def waits_while_held(t):
    """Started while the screen is held, the service waits: one line that
    it steps aside, no CPU to speak of, nothing drawn, no tap acted on.
    Returns its state, its invocation and that line."""
    t.m.sh(f"systemctl start --no-block {UNIT}")
    started = time.monotonic()
    run = t.m.sh(f"systemctl show -P InvocationID {UNIT}").strip()
    deadline = started + 15
    while not (journal := t.journal_of(run)):
        if time.monotonic() > deadline:
            raise Failure(f"held screen: the service said nothing in 15 s; it is {t.state()}")
        time.sleep(0.5)
    # Its line said, the launcher has told systemd the start is done.
    before = t.wait_state("held screen", lambda s: s["ActiveState"] == "active", 5)
    line = journal[0]
    if not line.startswith("with-screen: ") or STEPPED_ASIDE not in line:
        raise Failure(f"held screen: the service's first line is not that it steps aside: {line}")
    # Its cost while it waits, from its line to the end of the wait.
    cpu, since = t.cpu_ns(), time.monotonic()
    time.sleep(max(0.0, started + ASIDE_SECONDS - since))
    percent = (t.cpu_ns() - cpu) / 1e9 / (time.monotonic() - since) * 100
    journal = t.journal_of(run)
    if journal != [line]:
        raise Failure(f"held screen: {len(journal)} lines in {ASIDE_SECONDS} s, expected one:\n  "
                      + "\n  ".join(journal))
    if percent >= 1:
        raise Failure(f"held screen: the waiting service used {percent:.2f} % of a core")
    t.desktop_shown("held screen, the service started")
    t.m.tap(*t.on_screen(CLOSE))
    time.sleep(3)
    t.desktop_shown("held screen, Close tapped")
    st = t.state()
    # Waiting, the launcher has said the start is done.
    if st["ActiveState"] != "active" or any(st[k] != before[k] for k in SAME):
        raise Failure(f"held screen: a tap where Close is changed the service from {before} to {st}")
    say(f"held screen: the service waits with one line in {ASIDE_SECONDS} s, "
        f"{percent:.2f} % of a core; a tap where Close is does nothing")
    say(f"  {line}")
    return before, run, line


def takes_it_when_let_go(t, before, run, line):
    """The holder gone, the same process draws the dashboard, and its
    journal is that one line and the usual ones."""
    t.m.sh(f"systemctl stop {HOLDER}")
    freed = time.monotonic()
    t.wait_dashboard("screen let go", 20)
    took = time.monotonic() - freed
    st = t.wait_state("screen let go", lambda s: s["ActiveState"] == "active", 10)
    if st["ActiveState"] != "active" or any(st[k] != before[k] for k in SAME[1:]):
        raise Failure(f"screen let go: the service was restarted: {before} then {st}")
    t.check_shown("screen let go", 30)
    expected = [line] + t.expected_lines()
    journal = t.journal_of(run)
    if journal != expected:
        raise Failure("screen let go: the service's journal is not that line and the usual ones:\n  "
                      + "\n  ".join(journal))
    say(f"screen let go: the dashboard on it {took:.1f} s later, the same process; "
        f"its journal: that line and the usual {len(expected) - 1}")


def steps_aside(t):
    """The service waits while another program holds the screen and takes
    it without a restart once let go; the service is left stopped."""
    t.m.sh(f"systemctl stop {UNIT}")
    try:
        hold_the_screen(t)
        takes_it_when_let_go(t, *waits_while_held(t))
    finally:
        t.m.run(f"systemctl stop {HOLDER} {UNIT}; systemctl reset-failed {HOLDER}")
