#!/usr/bin/env python3
"""Boots the system image and checks, from outside as a user would, that
the dashboard comes up on the screen and behaves under systemd.

usage: boottest.py KERNEL INITRD DISK WORK EXPECTED_JOURNAL [PNG]

Prints each check and its figures; exits 0 when all pass, 1 with the
reason otherwise. PNG, when given, gets the first dashboard picture.

The main boot's screen is BOOT_PANEL (WIDTHxHEIGHT, 1280x400 unless set).
After its checks, the same machine is given each screen of BOOT_SCREENS
in turn (space-separated WIDTHxHEIGHT, each maybe followed by
,NAME=VALUE settings for the unit): the fitted dashboard, a tap on Start,
one on Close. WORK/screen-WIDTHxHEIGHT[-VALUE...].png gets each screen as
one sees it, a turned panel turned back. Unless BOOT_HOTPLUG=no it is
then rebooted with no screen, and the screen changes under the running
dashboard (hotplug.py).

The main boot is timed and set against a boot to the login prompt with
the dashboard disabled (boottiming.py). On bookworm, machines of their
own then boot a read-only root and an overlay root (readonly.py). With
BOOT_DESKTOP=yes it boots once more into a desktop (desktop.py);
WORK/desktop.png gets the dashboard in that session. On trixie the power
is then pulled eight times over the boot of a copy of the fresh disk
(powercut.py).

This file keeps the order; the checks are in service.py, touch.py,
heldscreen.py, watchdog.py, screens.py, hotplug.py, desktop.py, idle.py,
boottiming.py, readonly.py and powercut.py, each taking a
context.Context.

BOOT_CHECKS=toolkit runs only the checks that meet the Qt the package is
built on, for a second build of the same program on another Qt: the main
boot's picture, readiness, the journal, the console's blanking, SIGKILL,
stop, a touch on Close and one change of the screen under the running
dashboard, then (BOOT_DESKTOP=yes) the desktop's autostarted dashboard as
a Wayland client that holds off blanking. The rest is the launcher's,
systemd's and the kernel's, the same whatever the toolkit."""

import os
import sys

import boottiming
import context
import disk as disks
import heldscreen
import hotplug
import idle
import powercut
import readonly
import screens
import service
import touch
import vnc
import watchdog
from context import DROPIN, UNIT, Context, Failure, say
from machine import Machine


def panel():
    """BOOT_PANEL, the main boot's screen: WIDTHxHEIGHT, 1280x400 unless set."""
    value = os.environ.get("BOOT_PANEL", "1280x400")
    try:
        width, height = (int(n) for n in value.split("x", 1))
        return width, height
    except ValueError:
        sys.exit(f"boot-test: BOOT_PANEL={value}: give the screen as WIDTHxHEIGHT")


def image_release(work):
    """The image's Debian release, from its root beside the disk."""
    with open(os.path.join(work, "root", "etc", "os-release")) as f:
        for line in f:
            if line.startswith("VERSION_CODENAME="):
                return line.split("=", 1)[1].strip()
    sys.exit(f"boot-test: no VERSION_CODENAME in {work}/root/etc/os-release")


def linuxfb(t, on):
    """The unit on Qt's linuxfb back end through a drop-in, or back on eglfs."""
    if on:
        t.m.sh(f"mkdir -p {DROPIN} && printf '[Service]\\nEnvironment=QT_QPA_PLATFORM=linuxfb\\n' "
               f">{DROPIN}/linuxfb.conf && systemctl daemon-reload")
    else:
        t.m.sh(f"rm -r {DROPIN} && systemctl daemon-reload")


def every_check(t, check, failed, png):
    """The main boot's checks and the screens' on its machine."""
    t.boot("eglfs", png)
    check(boottiming.dashboard_boot, t)
    check(watchdog.ready_when_shown, t)
    check(idle.stays_lit, t, "eglfs")
    check(t.note_rate, "eglfs", 3)
    check(service.runs_as_its_user, t)
    check(service.restarts_after_sigkill, t)
    check(service.stops_at_once, t)
    check(touch.close_ends_it, t, "eglfs")
    check(touch.close_ends_it, t, "eglfs, touchscreen", t.m.touch, stays_down=False)
    check(touch.start_starts_the_lamp, t, "eglfs, touchscreen", t.m.touch)
    check(touch.late_touchscreen, t)
    check(touch.late_keyboard, t)
    release = t.release()
    # The launcher's own care while the screen is held (one line, no
    # CPU, no tap taken) is the same code on both releases; trixie's
    # systemd and kernel meet the held screen in the start-timeout
    # check below, and its desktop in desktop.py.
    if release == "bookworm":
        check(heldscreen.steps_aside, t)
    watchdog.checks(t, check, release)

    linuxfb(t, True)
    check(touch.close_ends_it, t, "linuxfb", stays_down=False)
    t.m.sh(f"systemctl start {UNIT}")
    check(t.check_shown, "linuxfb: after start", 90)
    check(idle.stays_lit, t, "linuxfb")
    check(service.stops_at_once, t)
    linuxfb(t, False)
    check(idle.blank_set_anew, t)

    # A render-only card0, as a Pi's v3d: eglfs must still find the
    # screen; it is the reboot's check too (the service back at boot,
    # its journal the usual lines). The reboot loader, the probe of
    # render-only devices and the fit are the same code on both
    # releases: bookworm's boot has it, with the screens.
    check(boottiming.login_prompt, t)
    screens.on_each_screen(t, failed, vgem=release == "bookworm")
    if os.environ.get("BOOT_HOTPLUG", "yes") == "yes":
        hotplug.check_hotplug(t, failed)


def toolkit_checks(t, check, png):
    """What meets Qt in the main boot: eglfs, its input and its console,
    linuxfb, the program's own way out, and Qt started again on a new mode in the
    same process (hotplug.py's change; a screen of screens.py starts a new
    process, as the SIGKILL check does)."""
    t.boot("eglfs", png)
    check(watchdog.ready_when_shown, t)
    check(service.runs_as_its_user, t)
    check(idle.stays_lit, t, "eglfs")
    check(t.note_rate, "eglfs", 3)
    check(service.restarts_after_sigkill, t)
    check(service.stops_at_once, t)
    check(touch.close_ends_it, t, "eglfs, touchscreen", t.m.touch)
    # linuxfb is Qt's back end too (libqt6gui6's on Qt 6).
    linuxfb(t, True)
    check(touch.close_ends_it, t, "linuxfb")
    linuxfb(t, False)
    watchdog.shown(t, "before the screen changes")
    check(hotplug.mode_change, t, (hotplug.OTHER,))


def main():
    if len(sys.argv) not in (6, 7):
        sys.exit(__doc__)
    kernel, initrd, disk, work, expected = sys.argv[1:6]
    png = sys.argv[6] if len(sys.argv) == 7 else None
    screens.screens()
    everything = context.checks() == "all"
    # The disk before its first boot, for the checks that need one where
    # the dashboard has never run: power cuts from its first boot on
    # (trixie, whose run is the shorter), a read-only root (bookworm).
    fresh = os.path.join(work, "fresh.img")
    if everything:
        disks.copy(disk, fresh)
    # Every check of the main boot runs with the console's blanking short.
    # Its VNC server lets the screens and the hotplug checks change the
    # screen on the same machine.
    machine = Machine(kernel, initrd, disk, work, panel(), append=idle.CONSOLE_BLANK_ARG, vnc=True)
    t = Context(machine, work, expected)
    failed = []

    def check(step, *args, **kwargs):
        """Runs one check; a failed one is reported and the rest still run."""
        try:
            step(*args, **kwargs)
        except (Failure, vnc.VncError) as e:
            say(f"FAIL: {e}")
            failed.append(str(e))

    try:
        if not everything:
            toolkit_checks(t, check, png)
        else:
            every_check(t, check, failed, png)
    except (Failure, vnc.VncError) as e:
        say(f"FAIL: {e}")
        failed.append(str(e))
    finally:
        if failed:
            try:
                print(t.m.run(f"journalctl -b --no-pager -n 60 -u {UNIT}", 30)[1])
            except Exception:
                pass
            say(f"the serial console is in {machine.console}")
        machine.power_off()
    if everything and image_release(work) == "bookworm":
        readonly.check_readonly((kernel, initrd, disk), fresh, work, expected, failed)
    if os.environ.get("BOOT_DESKTOP") == "yes":
        import desktop
        desktop.check_desktop((kernel, initrd, disk), work, expected,
                              os.path.join(work, "desktop.png"), failed)
    if everything and image_release(work) != "bookworm":
        powercut.check_power_cuts((kernel, initrd, disk), fresh, work, expected, failed)
    if failed:
        say(f"FAIL: {len(failed)} check(s) failed")
        return 1
    say("PASS")
    return 0


if __name__ == "__main__":
    sys.exit(main())
