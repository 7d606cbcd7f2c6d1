"""The power pulled, as a vehicle's ignition or a kiosk's plug does, at
moments spread over the boot, on one disk: its first boot (while the
dashboard writes its caches for the first time), early in the kernel,
while udev takes the devices in, as the unit starts, and while the
dashboard runs. After each cut the next boot must reach the dashboard:
its picture on the screen with a live readout, the service active, its
journal the usual lines. Once, the caches are damaged (files cut short or
zero-filled) before the cut, and the next boot must still draw the
dashboard with its fonts right (the picture checks' labels).

A machine of its own on a copy of the disk made before the main boot, so
that its first boot is the image's first."""

import os
import re
import time

import service
from context import BOOT_TIMEOUT, UNIT, Context, Failure, say
from machine import Machine

CACHE = "/var/cache/dashboard"
EARLY_SEC = 3
UDEV = "Coldplug All udev Devices"
UNIT_START = re.compile(r"Starting .*(dashboard\.service|Instrument dashboard)")
ANSI = re.compile(r"\x1b\[[0-9;]*m")


def console_shows(m, pattern, timeout):
    """Waits for a line of systemd's status on the serial console."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        with open(m.console, errors="replace") as f:
            text = ANSI.sub("", f.read())
        if re.search(pattern, text):
            return
        time.sleep(0.05)
    raise Failure(f"the console did not show '{pattern}' within {timeout} s of power-on")


def caches_being_written(m):
    """The first start on a fresh image: cut as its first cache file appears."""
    m.agent.sync(BOOT_TIMEOUT)
    deadline = time.monotonic() + BOOT_TIMEOUT
    while time.monotonic() < deadline:
        files = m.run(f"find {CACHE} -type f", 10)[1].split()
        if files:
            state = m.run(f"systemctl show -P ActiveState {UNIT}; systemctl show -P StatusText {UNIT}", 10)[1]
            return f"{len(files)} cache files there, the service {' / '.join(state.split(chr(10))[:2])}"
        time.sleep(0.1)
    raise Failure(f"the first start wrote nothing into {CACHE} within {BOOT_TIMEOUT} s")


def damage_caches(m):
    """Every cache file cut to nothing or zero-filled, in turn; fontconfig's
    must be among them."""
    files = m.sh(f"find {CACHE} -type f").split()
    if not any("/fontconfig/" in f for f in files):
        raise Failure(f"no fontconfig cache in {CACHE} to damage: {files}")
    m.sh(f"i=0; for f in $(find {CACHE} -type f); do "
         "if [ $((i % 2)) = 0 ]; then : >\"$f\"; "
         "else head -c \"$(stat -c %s \"$f\")\" /dev/zero | dd of=\"$f\" conv=notrunc status=none; fi; "
         "i=$((i + 1)); done; sync")
    kinds = sorted({f[len(CACHE) + 1:].split("/")[0] for f in files})
    return f"{len(files)} cache files damaged ({', '.join(kinds)})"


def reaches_dashboard(t, what):
    """The boot after a cut: the dashboard shown, live, its journal as usual."""
    t.boot(what)
    recovered = t.m.run("dmesg | grep -c 'recovery complete'")[1].strip()
    service.runs_as_its_user(t)
    say(f"{what}: the dashboard {t.first_picture:.1f} s after power-on (the kernel replayed ext4's journal "
        f"{recovered} time(s))")


def check_power_cuts(machine_files, fresh, work, expected, failed):
    """fresh: the copy of the disk before its first boot (deleted after)."""
    took = time.monotonic()
    work = os.path.join(work, "powercut")
    os.makedirs(work, exist_ok=True)
    kernel, initrd = machine_files[:2]
    cuts = []

    def boot():
        return Context(Machine(kernel, initrd, fresh, work), work, expected)

    def cut(t, moment, detail=""):
        at = t.m.since_power_on()
        t.m.pull_power()
        cuts.append(f"{moment} at {at:.1f} s")
        say(f"power cut {len(cuts)}: {moment}, {at:.1f} s after power-on{'; ' + detail if detail else ''}")

    # Each early moment is followed by a boot to the dashboard, which is
    # cut in turn while the dashboard runs.
    early = [("early in the kernel", lambda m: time.sleep(max(0.0, EARLY_SEC - m.since_power_on()))),
             ("udev taking the devices in", lambda m: console_shows(m, UDEV, BOOT_TIMEOUT)),
             ("the unit's start", lambda m: console_shows(m, UNIT_START.pattern, BOOT_TIMEOUT))]
    t = None
    try:
        t = boot()
        cut(t, "the first boot, the dashboard writing its caches", caches_being_written(t.m))
        for i, (moment, wait) in enumerate(early + [(None, None)]):
            t = boot()
            reaches_dashboard(t, f"after power cut {len(cuts)}")
            damaged = damage_caches(t.m) if moment is None else ""
            time.sleep(5)
            cut(t, "the dashboard running" + (", its caches damaged" if damaged else ""), damaged)
            if moment is None:
                break
            t = boot()
            wait(t.m)
            cut(t, moment)
        t = boot()
        reaches_dashboard(t, f"after power cut {len(cuts)}, the caches damaged")
        t.m.power_off()
        say(f"power cuts: {len(cuts)} cuts on one disk, each followed by a boot to the dashboard: "
            f"{'; '.join(cuts)}; took {time.monotonic() - took:.0f} s")
    except Failure as e:
        say(f"FAIL: power cuts: {e}")
        failed.append(f"power cuts: {e}")
        if t:
            try:
                print(t.m.run(f"journalctl -b --no-pager -n 40 -u {UNIT}", 30)[1])
            except Exception:
                pass
            say(f"the serial console is in {t.m.console}")
            t.m.stop()
    finally:
        os.unlink(fresh)
