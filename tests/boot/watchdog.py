"""systemd's readiness and watchdog on the booted package: ready once the
dashboard shows a reading; a process stopped whole, its GUI thread alone
or one sensor's thread alone is noticed, named in the journal, and a new
process shows a live readout within the bound; a minute of full load and a
launcher's wait longer than the start timeout restart nothing; a start that
fails for minutes is spaced out, never given up, and the dashboard comes
once the fault is gone."""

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
# A start that fails at once, every time, for this long: a driver or a
# library that comes minutes late, after an update or a slow card. The
# fault goes while the launcher waits its 2 minutes, before the start
# that then succeeds.
FAILING_SEC = 230
PLUGIN_AWAY = "/root/libqeglfs.so"
# The launcher spaces such starts out to at most this apart.
LONGEST_GAP_SEC = 120
# What the journal may take meanwhile, after the first minute's quick
# tries: a few lines a minute, where systemd's own restarts every 5 s wrote
# some 100. Each failed start writes 10 to 12 (Qt's three among them); at
# the gaps of 40 and 80 s in minutes 2 to 4 that came to 6.3 to 8.4 a
# minute, 5 to 6 once the gaps are 2 minutes.
LINES_A_MINUTE = 10
# Starts 10, 20, 40 and 80 s apart: five in 230 s.
FAILED_STARTS = 4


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
    it says it is ready meanwhile, its status line says why it waits, and
    once the screen is let go the same process shows the dashboard."""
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
        # The launcher says the start is done while it waits, so that the
        # boot is not held up by it.
        if (st["ActiveState"] != "active" or st["NRestarts"] != "0" or not status.startswith("Waiting: ")
                or "held by another program" not in status):
            raise Failure(f"held {HELD_SEC} s with a start timeout of {SHORT_START_SEC} s: {st}, status '{status}'")
        t.m.sh(f"systemctl stop {HOLDER}")
        t.check_shown("held screen let go", 60)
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


def stamp(line):
    m = re.match(r"\[\s*([\d.]+)\]", line)
    return float(m.group(1)) if m else None


def eglfs_plugin(t):
    path = t.m.sh("ls /usr/lib/*/qt[56]/plugins/platforms/libqeglfs.so").strip()
    if not path:
        raise Failure("Qt's eglfs plugin is not in the image")
    return path


def failing_start_recovers(t):
    """Qt's eglfs plugin gone for FAILING_SEC, so that every start fails at
    once, then back: the starts space out to a few lines a minute, systemd
    never gives up, and the next start after the fix shows the dashboard
    without anyone restarting it."""
    took = time.monotonic()
    plugin = eglfs_plugin(t)
    t.m.sh(f"systemctl stop {UNIT} && systemctl reset-failed {UNIT}")
    # Read before the first start, whose lines count.
    broken = float(t.m.sh("cut -d' ' -f1 /proc/uptime"))
    since = guest_now(t)
    try:
        # Out of Qt's plugin folder: Qt finds a plugin there under any name.
        t.m.sh(f"mv {plugin} {PLUGIN_AWAY} && systemctl start --no-block {UNIT}")
        time.sleep(FAILING_SEC)
    finally:
        t.m.run(f"[ -e {PLUGIN_AWAY} ] && mv {PLUGIN_AWAY} {plugin}")
    fixed = float(t.m.sh("cut -d' ' -f1 /proc/uptime"))
    try:
        t.wait_state("a start after the fault is gone",
                     lambda s: s["ActiveState"] == "active" and
                     t.m.sh(f"systemctl show -P StatusText {UNIT}").startswith("Showing readings"),
                     LONGEST_GAP_SEC + START_SEC)
        t.check_shown("a start after the fault is gone", 30)
    except Failure as e:
        gave_up = t.m.run(f"journalctl -b -o cat -u {UNIT} --since=@{since - 1:.6f} | "
                          "grep 'Start request repeated too quickly'")[1].strip()
        t.m.run(f"systemctl reset-failed {UNIT}; systemctl restart {UNIT}")
        raise Failure(f"failing starts: systemd gave up: {gave_up}" if gave_up else str(e))
    came = float(t.m.sh("cut -d' ' -f1 /proc/uptime"))
    lines = t.m.sh(f"journalctl -b -o short-monotonic -u {UNIT} --since=@{since - 1:.6f}").splitlines()
    at = starts(lines)
    failing = [line for line in lines if (s := stamp(line)) is not None and broken <= s < fixed]
    gaps = [round(b - a, 1) for a, b in zip(at, at[1:])]
    minutes = [0] * int((fixed - broken) // 60)
    for line in failing:
        minute = int((stamp(line) - broken) // 60)
        if minute < len(minutes):
            minutes[minute] += 1
    # The mean from the end of the first minute to the fix.
    later = len([line for line in failing if stamp(line) >= broken + 60]) / ((fixed - broken - 60) / 60)
    gave_up = [line for line in lines if "Start request repeated too quickly" in line]
    say(f"failing starts: {len([a for a in at if broken <= a < fixed])} starts in {FAILING_SEC} s of a missing eglfs "
        f"plugin, {gaps} s apart; journal lines in each minute {minutes}, {later:.1f} a minute after the first; "
        f"the fault gone, the dashboard was ready {came - fixed:.0f} s later, unasked "
        f"({len(at)} starts in all)")
    failed_starts = len([a for a in at if broken <= a < fixed])
    if failed_starts < FAILED_STARTS:
        raise Failure(f"failing starts: {failed_starts} starts in {FAILING_SEC} s, not the {FAILED_STARTS} "
                      "or more of a start that fails at once:\n  " + "\n  ".join(failing[-20:]))
    if gave_up:
        raise Failure(f"failing starts: systemd gave up: {gave_up[0]}")
    if later > LINES_A_MINUTE:
        raise Failure(f"failing starts: {later:.1f} journal lines a minute after the first minute, "
                      f"more than {LINES_A_MINUTE}:\n  " + "\n  ".join(failing[-20:]))
    # Stopped, so that the next checks' starts are not spaced out: the
    # launcher counts any start within 10 minutes of the last as one more
    # in a row, a restart by hand too, until a stop clears its record.
    t.m.sh(f"systemctl stop {UNIT}")
    say(f"failing starts: took {time.monotonic() - took:.0f} s")


def checks(t, check, release):
    """The checks that restart the service, in one boot, on each release:
    the two boot tests run side by side, and trixie's, which has no
    screen changes, has the time for them."""
    check(full_load, t)
    check(process_stopped, t)
    check(gui_thread_stopped, t)
    check(sensor_thread_stopped, t)
    check(waits_past_start_timeout, t)
    check(failing_start_recovers, t)
