"""How soon after power-on the board shows the dashboard, next to how soon
the same machine shows a login prompt with the dashboard disabled.

Times are the guest's monotonic clock, which starts with the kernel, read
from systemd's own time stamps; the first picture seen is put on that
clock through /proc/uptime read beside the host's. QEMU's wall clock
(from its start, the firmware and the kernel's loading included) is
printed beside them."""

import time

from context import UNIT, Failure, say

LOGIN = "getty@tty1.service"
PANEL = "boot-touchpanel.service"


def monotonic(t, unit, *props):
    """The unit's time stamps, in seconds since the kernel started; None for one not reached."""
    out = t.m.sh(f"systemctl show {unit} " + " ".join(f"-p {p}" for p in props))
    values = dict(line.split("=", 1) for line in out.splitlines() if "=" in line)
    return [int(values[p]) / 1e6 if values.get(p, "0") not in ("", "0") else None for p in props]


def kernel_offset(t):
    """QEMU's wall clock minus the guest's monotonic clock: the firmware's
    and the kernel's loading, before the guest's clock starts."""
    before = t.m.since_power_on()
    uptime = float(t.m.sh("cut -d' ' -f1 /proc/uptime"))
    return (before + t.m.since_power_on()) / 2 - uptime


def finished(t):
    """systemd-analyze's line that the boot is done; the boot's job queue empty."""
    status, out = t.m.run("systemd-analyze time", 30)
    if status != 0:
        out = "boot not finished; jobs: " + t.m.run("systemctl list-jobs --no-legend", 30)[1].strip().replace("\n", "; ")
    return out.strip().replace("\n", "; ")


def dashboard_boot(t):
    """The main boot: power-on to the unit's start, to ready, to the first
    live frame seen, to multi-user.target; the unit's start waits for
    sysinit.target alone, and the test's touchscreen is not in its chain."""
    took = time.monotonic()
    offset = kernel_offset(t)
    sysinit, = monotonic(t, "sysinit.target", "ActiveEnterTimestampMonotonic")
    start, main, ready = monotonic(t, UNIT, "InactiveExitTimestampMonotonic", "ExecMainStartTimestampMonotonic",
                                   "ActiveEnterTimestampMonotonic")
    deadline = time.monotonic() + 120
    while (multi := monotonic(t, "multi-user.target", "ActiveEnterTimestampMonotonic")[0]) is None:
        if time.monotonic() > deadline:
            raise Failure(f"boot timing: multi-user.target not active {t.m.since_power_on():.0f} s after power-on")
        time.sleep(1)
    chain = t.m.sh(f"systemd-analyze critical-chain {UNIT}", 60)
    frame = t.first_picture - offset
    t.timing = {"frame": frame, "offset": offset}
    say(f"boot timing (kernel's clock; QEMU's wall clock adds {offset:.1f} s): sysinit.target {sysinit:.1f} s, "
        f"the unit's start {start:.1f} s (its main process {main:.1f} s), ready {ready:.1f} s, "
        f"first live frame seen {frame:.1f} s (wall {t.first_picture:.1f} s), multi-user.target {multi:.1f} s")
    say(f"  {finished(t)}")
    for line in chain.strip().splitlines():
        say(f"  {line}")
    if PANEL in chain:
        raise Failure(f"boot timing: the test's own {PANEL} stands in the dashboard's chain")
    # What the start waited for last: sysinit.target alone, not the rest of
    # the boot (the user sessions, basic.target), whatever the machine's
    # load does to the seconds between.
    lines = [line.strip() for line in chain.splitlines() if line.strip()]
    waited = next((b for a, b in zip(lines, lines[1:]) if a.startswith(UNIT)), "nothing")
    if not waited.lstrip("└─").startswith("sysinit.target"):
        raise Failure(f"boot timing: the unit's start waited for {waited}, not sysinit.target alone "
                      f"({start - sysinit:.1f} s after sysinit.target)")
    say(f"boot timing: took {time.monotonic() - took:.0f} s")


def login_prompt(t):
    """Powered off and on with the dashboard disabled, to the login prompt
    on tty1; the dashboard's first live frame (the image's first boot)
    against it. The dashboard is enabled and started again after."""
    took = time.monotonic()
    frame = t.timing["frame"] if hasattr(t, "timing") else None
    t.m.sh(f"systemctl disable {UNIT}")
    # From cold, as the main boot: a reboot's kernel took 14 s where a
    # power-on's took 1.4 s.
    t.m.power_cycle()
    t.m.agent.sync(240)
    deadline = time.monotonic() + 120
    while (login := monotonic(t, LOGIN, "ActiveEnterTimestampMonotonic")[0]) is None:
        if time.monotonic() > deadline:
            raise Failure(f"login prompt: {LOGIN} not active within 120 s of the guest agent")
        time.sleep(1)
    multi, = monotonic(t, "multi-user.target", "ActiveEnterTimestampMonotonic")
    state = t.m.run(f"systemctl is-active {UNIT}")[1].strip()
    if state != "inactive":
        raise Failure(f"login prompt: the disabled dashboard is {state}")
    ratio = f", the dashboard's first live frame (the image's first boot) {frame / login:.2f} times that" if frame else ""
    say(f"login prompt (dashboard disabled, from power-on): {LOGIN} ready {login:.1f} s after the kernel started, "
        f"multi-user.target {multi:.1f} s{ratio}")
    say(f"  {finished(t)}")
    t.m.sh(f"systemctl enable --now {UNIT}")
    t.check_shown("enabled again", 90)
    say(f"login prompt: took {time.monotonic() - took:.0f} s")
