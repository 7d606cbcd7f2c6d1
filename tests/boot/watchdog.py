"""systemd's readiness and watchdog on the booted package: ready once the
dashboard shows a reading; a process stopped whole, its GUI thread alone
or one sensor's thread alone is noticed, named in the journal, and a new
process shows a live readout within the bound; a minute of full load and a
launcher's wait longer than the start timeout restart nothing; a start that
fails every time backs off."""

import re
import time

from context import DROPIN, UNIT, Failure, say
from heldscreen import HOLDER, HOLDER_PATH

WATCHDOG_SEC = 30
ABORT_SEC = 10
RESTART_SEC = 5
SENSOR_SEC = 10
# A start on this emulated machine, to a live readout, with room.
START_SEC = 45
STOP_THREAD = "/usr/local/libexec/boot-test/stopthread"
STOP_LOG = "/run/stopthread.txt"
LOAD_SEC = 60
# The start timeout lowered for the check, and the wait that outlasts it.
SHORT_START_SEC = 10
HELD_SEC = 25
# A start that fails every time: eglfs on a card that is not there.
BROKEN_KMS = "/etc/boot-test-missing-card.json"
BACKOFF_SEC = 150
# Three gaps between starts on trixie, enough to see them grow (some 75 s;
# the fourth alone would add a minute).
BACKOFF_STARTS = 4


def guest_now(t):
    return float(t.m.sh("date +%s.%N").strip())


def lines_since(t, since):
    """The unit's lines, systemd's about it included, since a guest time."""
    return t.m.sh(f"journalctl -b -o cat -u {UNIT} --since=@{since:.6f}").splitlines()


def ready_when_shown(t):
    """Power-on to ready, from systemd's own time stamps, next to power-on
    to the first picture; the status line says what it does."""
    st = dict(line.split("=", 1) for line in t.m.sh(
        f"systemctl show {UNIT} -p ActiveEnterTimestampMonotonic -p ExecMainStartTimestampMonotonic "
        "-p StatusText -p Type -p WatchdogUSec").splitlines())
    # The guest's monotonic clock against the host's power-on.
    offset = t.m.since_power_on() - float(t.m.sh("cut -d' ' -f1 /proc/uptime"))
    ready = int(st["ActiveEnterTimestampMonotonic"]) / 1e6 + offset
    started = int(st["ExecMainStartTimestampMonotonic"]) / 1e6 + offset
    if st["Type"] != "notify" or not st["StatusText"].startswith("Showing readings"):
        raise Failure(f"ready: the unit is {st}")
    if not started < ready:
        raise Failure(f"ready: ready at {ready:.1f} s, before the start at {started:.1f} s")
    say(f"ready: power-on to start {started:.1f} s, to ready {ready:.1f} s (systemctl show); "
        f"to the first picture seen {t.first_picture:.1f} s (looked for once a second); "
        f"status: {st['StatusText']}; watchdog {st['WatchdogUSec']}")


def shown(t, what):
    """The dashboard running and shown, started if it is not: each check
    starts from the last one's process, a restart costs a start."""
    t.m.sh(f"systemctl start {UNIT}")
    t.check_shown(what, 90)


def recover(t, what, stall, causes, bound):
    """Stalls the running dashboard and waits for a new process with a live readout
    within bound; a line starting with each of causes must be in the
    journal once."""
    shown(t, f"{what}: before")
    before = t.state()
    since = guest_now(t)
    stall(before["MainPID"])
    stalled = time.monotonic()
    t.wait_state(f"{what}: a new process",
                 lambda s: s["ActiveState"] == "active" and s["MainPID"] not in ("0", before["MainPID"]), bound)
    t.check_shown(f"{what}: the new process", max(10, bound - (time.monotonic() - stalled)))
    took = time.monotonic() - stalled
    if took > bound:
        raise Failure(f"{what}: a live readout again {took:.0f} s later, over the bound of {bound} s")
    lines = lines_since(t, since)
    named = []
    for cause in causes:
        found = [line for line in lines if line.startswith(cause)]
        if len(found) != 1:
            raise Failure(f"{what}: {len(found)} lines with '{cause}', expected one:\n  " + "\n  ".join(lines))
        named.append(found[0])
    say(f"{what}: a new process with a live readout {took:.0f} s later (bound {bound} s)")
    for line in named:
        say(f"  {line}")


def stop_thread(t, tid):
    t.m.start_command(f"{STOP_THREAD} {tid} 300 >{STOP_LOG} 2>&1")
    deadline = time.monotonic() + 10
    while t.m.run(f"grep -qx stopped {STOP_LOG}")[0] != 0:
        if time.monotonic() > deadline:
            raise Failure(f"stopthread did not stop thread {tid}: {t.m.run(f'cat {STOP_LOG}')[1]}")
        time.sleep(0.25)


def sensor_thread(t, pid, name):
    tid = t.m.sh(f"for d in /proc/{pid}/task/*; do grep -qx {name} $d/comm && basename $d; done; true").strip()
    if not tid.isdigit():
        raise Failure(f"no thread {name} in the dashboard ({tid})")
    return tid


def process_stopped(t):
    recover(t, "SIGSTOP", lambda pid: t.m.sh(f"kill -STOP {pid}"),
            ["dashboard.service: Watchdog timeout"], WATCHDOG_SEC + ABORT_SEC + RESTART_SEC + START_SEC)


def gui_thread_stopped(t):
    recover(t, "GUI thread stopped", lambda pid: stop_thread(t, pid),
            ["dashboard: the event loop has not turned", "dashboard.service: Watchdog timeout"],
            WATCHDOG_SEC + ABORT_SEC + RESTART_SEC + START_SEC)


def sensor_thread_stopped(t):
    recover(t, "sensor 1's thread stopped", lambda pid: stop_thread(t, sensor_thread(t, pid, "SpeedSensor1")),
            ["dashboard: sensor 1 has given no reading", "dashboard.service: Watchdog request"],
            SENSOR_SEC + 2 + ABORT_SEC + RESTART_SEC + START_SEC)


def full_load(t):
    """Every core busy for a minute: the same process, no line, no restart."""
    shown(t, "full load: before")
    before = t.state()
    since = guest_now(t)
    t.m.start_command(f"for i in $(seq $(nproc)); do timeout {LOAD_SEC} sh -c 'while :; do :; done' & done; wait")
    time.sleep(LOAD_SEC - 5)
    load = t.m.sh("cut -d' ' -f1 /proc/loadavg").strip()
    time.sleep(8)
    t.check_shown("full load: after", 30)
    st = t.state()
    lines = lines_since(t, since)
    if (st["MainPID"], st["NRestarts"]) != (before["MainPID"], before["NRestarts"]) or lines:
        raise Failure(f"full load: the service went from {before} to {st}:\n  " + "\n  ".join(lines))
    say(f"full load: {LOAD_SEC} s of every core busy (load {load}), the same process, "
        "no line in the journal, the readout live")


def waits_past_start_timeout(t):
    """The launcher waits for a held screen longer than the start timeout:
    the start goes on, the status line says why, and once the screen is let
    go the same process is ready."""
    try:
        t.m.sh(f"mkdir -p {DROPIN} && printf '[Service]\\nTimeoutStartSec={SHORT_START_SEC}\\n' "
               f">{DROPIN}/short-start.conf && systemctl daemon-reload && systemctl stop {UNIT}")
        t.m.sh(f"systemd-run --quiet --unit={HOLDER} {HOLDER_PATH}")
        time.sleep(3)
        t.m.sh(f"systemctl start --no-block {UNIT}")
        started = time.monotonic()
        time.sleep(HELD_SEC)
        st = t.state()
        status = t.m.sh(f"systemctl show -P StatusText {UNIT}").strip()
        if st["ActiveState"] != "activating" or st["NRestarts"] != "0" or "held by another program" not in status:
            raise Failure(f"held {HELD_SEC} s with a start timeout of {SHORT_START_SEC} s: {st}, status '{status}'")
        t.m.sh(f"systemctl stop {HOLDER}")
        t.wait_state("held screen let go", lambda s: s["ActiveState"] == "active", 60)
        t.check_shown("held screen let go", 30)
        after = t.state()
        if after["MainPID"] != st["MainPID"]:
            raise Failure(f"held screen let go: a new process {after['MainPID']}, not {st['MainPID']}")
        say(f"launcher's wait: {time.monotonic() - started:.0f} s with a start timeout of {SHORT_START_SEC} s, "
            "no restart, then ready in the same process; its status line was:")
        say(f"  {status}")
    finally:
        t.m.run(f"systemctl stop {HOLDER}; systemctl reset-failed {HOLDER}; rm -f {DROPIN}/short-start.conf; "
                f"systemctl daemon-reload")


def starts(lines):
    """The monotonic times of the unit's starts in journalctl's short-monotonic lines."""
    return [float(m.group(1)) for line in lines
            if (m := re.match(r"\[\s*([\d.]+)\].*: Starting (dashboard\.service|Instrument dashboard)", line))]


def failing_starts_back_off(t):
    """A start that fails every time: the restarts back off (trixie) or
    stop (bookworm), and the journal holds a few lines a minute."""
    release = t.release()
    try:
        t.m.sh(f"echo '{{ \"device\": \"/dev/dri/card9\" }}' >{BROKEN_KMS} && mkdir -p {DROPIN} && "
               f"printf '[Service]\\nEnvironment=QT_QPA_EGLFS_KMS_CONFIG={BROKEN_KMS}\\n' >{DROPIN}/broken.conf && "
               f"systemctl daemon-reload && systemctl stop {UNIT} && systemctl reset-failed {UNIT} && "
               f"systemctl start --no-block {UNIT}")
        since = guest_now(t)
        deadline = time.monotonic() + BACKOFF_SEC
        # Until it shows: systemd gave up (bookworm) or enough starts for
        # their gaps to grow (trixie).
        while True:
            time.sleep(5)
            st = t.state()
            lines = t.m.sh(f"journalctl -b -o short-monotonic -u {UNIT} --since=@{since - 1:.6f}").splitlines()
            at = starts(lines)
            shown_it = st["ActiveState"] == "failed" if release == "bookworm" else len(at) >= BACKOFF_STARTS
            if shown_it or time.monotonic() > deadline:
                break
        gaps = [round(b - a, 1) for a, b in zip(at, at[1:])]
        last = float(t.m.sh("cut -d' ' -f1 /proc/uptime")) - 60
        late = [line for line in lines if (m := re.match(r"\[\s*([\d.]+)\]", line)) and float(m.group(1)) > last]
        gave_up = [line for line in lines if "Start request repeated too quickly" in line]
        if release == "bookworm":
            if st["ActiveState"] != "failed" or len(gave_up) != 1 or len(at) != 12:
                raise Failure(f"failing starts on bookworm: {len(at)} starts, {len(gave_up)} lines that systemd "
                              f"gave up, the service {st}")
        elif len(gaps) < 3 or any(b <= a for a, b in zip(gaps, gaps[1:])) or gave_up:
            raise Failure(f"failing starts on {release}: the gaps between starts do not grow: {gaps}")
        say(f"failing starts, {release}: {len(at)} starts in {at[-1] - at[0] if at else 0:.0f} s, {gaps} s apart; "
            f"{len(lines)} journal lines in all, {len(late)} in the last minute; the service is "
            f"{st['ActiveState']} ({st['Result']})")
    finally:
        t.m.run(f"rm -f {DROPIN}/broken.conf {BROKEN_KMS}; systemctl daemon-reload; systemctl reset-failed {UNIT}")
    t.m.sh(f"systemctl restart {UNIT}")
    t.check_shown("after the failing starts", 60)


def checks(t, check, release):
    """The checks that restart the service, in one boot, on each release:
    the two boot tests run side by side, and trixie's, which has no
    screen changes, has the time for them."""
    check(full_load, t)
    check(process_stopped, t)
    check(gui_thread_stopped, t)
    check(sensor_thread_stopped, t)
    check(waits_past_start_timeout, t)
    check(failing_starts_back_off, t)
