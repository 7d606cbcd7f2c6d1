"""The dashboard follows its screen while it runs. QEMU's display gets a VNC
server, through which vnc.py asks for another screen size as a viewer's
window resize does, 0 x 0 being no screen at all: the guest's virtio GPU
then reports the new mode, or none, and the kernel announces a hotplug on
the card, as vc4 does when a board's HDMI cable is plugged or pulled.

On the main boot's machine, rebooted with no screen: one LATE_SECONDS
after power-on; another mode and back, and a tap on Close where it is
drawn then; the screen gone for GONE_SECONDS and back."""

import os
import time

import picture
import touch
import vnc
from context import BOOT_TIMEOUT, UNIT, Failure, say

# An HDMI monitor switched on after the board. People report minutes; the
# launcher once gave up after one, and past that its wait is the same loop
# (a look on each DRM uevent and every 5 s), so 100 s shows it.
LATE_SECONDS = int(os.environ.get("BOOT_HOTPLUG_LATE", "100"))
# The service's own wait is watched this long at least.
WAIT_WATCHED = 60
# The boot done while the service waits for a screen: its job queue empty,
# systemd-analyze's "Startup finished". Some 30 s on this emulated machine.
BOOT_DONE_SECONDS = 90
GONE_SECONDS = 30
# From the change to the dashboard fitted to it. Emulated, with a software
# renderer, Qt's own start takes several seconds of it.
FOLLOW_SECONDS = 30
PANEL = (1280, 400)
OTHER = (1024, 600)
WAITS = "with-screen: no screen ready yet"
CONNECTOR = "/sys/class/drm/card0-Virtual-1/status"


def resize(t, width, height):
    """QEMU's display asked for width x height, 0 x 0 for no screen."""
    vnc.set_desktop_size(t.m.vnc, width, height)
    if width:
        t.m.width, t.m.height = width, height
        t.fit = picture.Fit(width, height)


def own_lines(t):
    """What the service itself has written since boot."""
    return t.m.sh(f"journalctl -b -o cat _SYSTEMD_UNIT={UNIT}").splitlines()


def same_process(t, what, before):
    st = t.state()
    keys = ("MainPID", "NRestarts")
    if st["ActiveState"] != "active" or any(st[k] != before[k] for k in keys):
        raise Failure(f"{what}: the service was restarted or ended: {before} then {st}{t.recent_journal()}")


def wait_line(t, what, lines, timeout):
    """Waits for the service's one line that it waits for a screen,
    after the first lines of its journal; returns when it came."""
    deadline = time.monotonic() + timeout
    while True:
        new = own_lines(t)[lines:]
        if any(line.startswith(WAITS) for line in new):
            return time.monotonic()
        if time.monotonic() > deadline:
            raise Failure(f"{what}: the service did not let go of the screen and wait within {timeout} s; "
                          f"it wrote {new}; it is {t.state()}")
        time.sleep(0.5)


def boot_done_without_screen(t):
    """While the service waits for a screen the boot still ends: every
    job done, systemd running (degraded only for a unit other than the
    dashboard), multi-user.target active, and the service itself active
    with its status line saying what it waits for."""
    took = time.monotonic()
    deadline = t.m.powered_on + BOOT_DONE_SECONDS
    while True:
        state = t.m.run("systemctl is-system-running", 30)[1].strip()
        if state not in ("initializing", "starting") or time.monotonic() > deadline:
            break
        time.sleep(1)
    done = t.m.since_power_on()
    failed = t.m.sh("systemctl list-units --state=failed --plain --no-legend | cut -d' ' -f1").split()
    jobs = t.m.sh("systemctl list-jobs --no-legend").strip()
    analyze = t.m.run("systemd-analyze time", 30)[1].strip()
    multi = t.m.run("systemctl is-active multi-user.target")[1].strip()
    st = t.state()
    status = t.m.sh(f"systemctl show -P StatusText {UNIT}").strip()
    if state not in ("running", "degraded") or UNIT in failed:
        raise Failure(f"no screen at power-on: the system is '{state}' {done:.0f} s after power-on "
                      f"(bound {BOOT_DONE_SECONDS} s), failed units {failed}; jobs left:\n  {jobs}")
    if "Startup finished" not in analyze or multi != "active":
        raise Failure(f"no screen at power-on: multi-user.target is {multi}; systemd-analyze says: {analyze}")
    if st["ActiveState"] != "active" or not status.startswith("Waiting: "):
        raise Failure(f"no screen at power-on: the service is {st['ActiveState']}, its status '{status}'")
    say(f"no screen at power-on: the system {state} {done:.0f} s after power-on (bound {BOOT_DONE_SECONDS} s)"
        f"{', failed: ' + ' '.join(failed) if failed else ''}; multi-user.target {multi}; the service "
        f"{st['ActiveState']}, '{status}'")
    say(f"  {analyze.splitlines()[0]}")
    say(f"no screen at power-on, the boot's end: took {time.monotonic() - took:.0f} s")


def late_screen(t):
    """No screen at power-on: the service waits, one line, next to no
    CPU; a screen LATE_SECONDS later gets the dashboard within seconds,
    from the same process, no restart."""
    waited = wait_line(t, "no screen at power-on", 0, BOOT_TIMEOUT)
    status = t.m.sh(f"cat {CONNECTOR}").strip()
    if status != "disconnected":
        raise Failure(f"no screen at power-on: the connector is {status}")
    before = t.state()
    cpu, since = t.cpu_ns(), time.monotonic()
    boot_done_without_screen(t)
    time.sleep(max(0.0, since + max(WAIT_WATCHED, LATE_SECONDS - (since - t.m.powered_on)) - time.monotonic()))
    percent = (t.cpu_ns() - cpu) / 1e9 / (time.monotonic() - since) * 100
    lines = own_lines(t)
    if len(lines) != 1:
        raise Failure(f"no screen at power-on: {len(lines)} lines in {t.m.since_power_on():.0f} s, "
                      "expected one:\n  " + "\n  ".join(lines))
    if percent >= 1:
        raise Failure(f"no screen at power-on: the waiting service used {percent:.2f} % of a core")
    resize(t, *PANEL)
    plugged = time.monotonic()
    t.wait_dashboard("a screen switched on late", FOLLOW_SECONDS)
    took = time.monotonic() - plugged
    same_process(t, "a screen switched on late", before)
    t.check_shown("a screen switched on late", 30)
    say(f"no screen at power-on: the service waited {plugged - waited:.0f} s with one line, "
        f"{percent:.2f} % of a core; a screen {t.m.since_power_on() - (time.monotonic() - plugged):.0f} s "
        f"after power-on had the dashboard {took:.1f} s later, the same process")
    say(f"  {lines[0]}")


def mode_change(t, sizes=(OTHER, PANEL, OTHER)):
    """Another mode, then the panel's again, then the other once more (or
    the sizes given): the picture fitted to each within seconds, the same
    process; a tap on Close where it is drawn on the last ends it with 0."""
    before = t.state()
    figures = []
    for i, size in enumerate(sizes):
        what = f"mode changed to {size[0]} x {size[1]}"
        resize(t, *size)
        changed = time.monotonic()
        pic = t.wait_dashboard(what, FOLLOW_SECONDS)
        figures.append(f"{size[0]} x {size[1]} in {time.monotonic() - changed:.1f} s")
        same_process(t, what, before)
        t.check_shown(what, 30)
        if i == 0:
            png = os.path.join(t.work, f"hotplug-{size[0]}x{size[1]}.png")
            picture.write_png(pic, png)
    say(f"mode changes: the dashboard fitted to {', then '.join(figures)}; the same process")
    touch.close_ends_it(t, f"after the mode changes, {t.fit}", restart=False, stays_down=False)
    resize(t, *PANEL)
    t.m.sh(f"systemctl start {UNIT}")
    t.check_shown("started again", 90)


def gone_and_back(t):
    """The screen gone for GONE_SECONDS: the program lets go of it, the
    service waits with one line and next to no CPU, and the dashboard
    is back within seconds when the screen is."""
    before = t.state()
    lines = len(own_lines(t))
    resize(t, 0, 0)
    gone = time.monotonic()
    waited = wait_line(t, "screen gone", lines, FOLLOW_SECONDS)
    cpu, since = t.cpu_ns(), time.monotonic()
    time.sleep(max(0.0, gone + GONE_SECONDS - since))
    percent = (t.cpu_ns() - cpu) / 1e9 / (time.monotonic() - since) * 100
    new = own_lines(t)[lines:]
    if len(new) != 1:
        raise Failure(f"screen gone: {len(new)} lines in {GONE_SECONDS} s, expected one:\n  " + "\n  ".join(new))
    if percent >= 1:
        raise Failure(f"screen gone: the waiting service used {percent:.2f} % of a core")
    same_process(t, "screen gone", before)
    resize(t, *PANEL)
    back = time.monotonic()
    t.wait_dashboard("screen back", FOLLOW_SECONDS)
    took = time.monotonic() - back
    same_process(t, "screen back", before)
    t.check_shown("screen back", 30)
    say(f"screen gone {GONE_SECONDS} s: the program let go of it in {waited - gone:.1f} s, one line, "
        f"{percent:.2f} % of a core while gone; the dashboard back {took:.1f} s after the screen, the same process")


def check_hotplug(t, failed):
    """On the running machine: its screen taken away, then a reboot, so
    that the guest comes up with no screen at all."""
    # QEMU keeps the display's last size over the guest's reboot, 0 x 0
    # too, and drops a request for the size it was last asked for, none
    # (0 x 0) on a machine that was asked for none yet.
    resize(t, *PANEL)
    resize(t, 0, 0)
    # The test's touchscreen, which sizes itself to the screen, would hold
    # the boot's job queue for its minute of waiting for one; these checks
    # tap through the tablet.
    t.m.sh(f"systemctl disable {touch.TOUCHPANEL}")
    t.reboot()
    t.m.agent.sync(BOOT_TIMEOUT)
    for step in (late_screen, mode_change, gone_and_back):
        try:
            step(t)
        except (Failure, vnc.VncError) as e:
            say(f"FAIL: {e}")
            failed.append(str(e))
            try:
                print(t.m.run(f"journalctl -b --no-pager -n 30 -u {UNIT}", 30)[1])
                # The next check starts from the panel and a running dashboard.
                resize(t, *PANEL)
                t.m.sh(f"systemctl restart {UNIT}")
                t.wait_dashboard("after a failed check", 90)
            except (Failure, vnc.VncError):
                pass
    t.m.run(f"systemctl enable {touch.TOUCHPANEL}")
