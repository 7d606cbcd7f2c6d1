"""The screens: the dashboard fitted to each screen of BOOT_SCREENS, in
one boot whose screen is changed between them, and eglfs finding the
screen behind a render-only first DRM device."""

import os
import sys
import time

import picture
import touch
import vnc
from context import DROPIN, UNIT, Context, Failure, say
from machine import Machine

# The connector's modes, the preferred first, and its status.
MODES = "/sys/class/drm/card0-Virtual-1/modes"
STATUS = "/sys/class/drm/card0-Virtual-1/status"
# The panels people mount, and the settings the README shows for them.
SCREENS = ("400x1280 400x1280,DASHBOARD_ROTATION=270 720x1280 800x480 800x480,QT_QPA_PLATFORM=linuxfb "
           "1920x1080 1920x480 1366x768 1366x768,QT_QPA_PLATFORM=linuxfb")


def screens():
    """BOOT_SCREENS' entries: (width, height, the unit's extra environment)."""
    entries = os.environ.get("BOOT_SCREENS", SCREENS).split()
    try:
        return [(*(int(n) for n in size.split("x", 1)), env)
                for size, *env in (entry.split(",") for entry in entries)]
    except ValueError:
        sys.exit(f"boot-test: BOOT_SCREENS={' '.join(entries)}: "
                 "give each screen as WIDTHxHEIGHT[,NAME=VALUE...]")


def vgem_is_card0(t):
    """card0 is vgem, a render-only device as a Pi's v3d is."""
    device = t.m.sh("basename $(readlink -f /sys/class/drm/card0/device)").strip()
    cards = t.m.sh("ls /sys/class/drm").split()
    if device != "vgem" or any(c.startswith("card0-") for c in cards):
        raise Failure(f"card0 is {device} with {cards}; expected render-only vgem")
    say(f"card0 is vgem, render only ({' '.join(cards)})")


def fitted(t, what, width, height, env):
    """With env in a drop-in, the dashboard is on the screen where the fit
    puts it; the screen, turned back as one sees it, goes into a PNG."""
    t.m.sh(f"rm -rf {DROPIN} && mkdir -p {DROPIN} && printf '[Service]\\n' >{DROPIN}/screen.conf")
    for setting in env:
        t.m.sh(f"echo 'Environment={setting}' >>{DROPIN}/screen.conf")
    rotation = [int(s.split("=", 1)[1]) for s in env if s.startswith("DASHBOARD_ROTATION=")]
    t.fit = picture.Fit(width, height, *rotation)
    t.m.sh(f"systemctl daemon-reload && systemctl restart {UNIT}")
    t.check_shown(f"{what}: {t.fit}", 90)
    png = os.path.join(t.work, "-".join([f"screen-{width}x{height}"] +
                                        [s.split("=", 1)[1].lower() for s in env]) + ".png")
    picture.write_png(picture.turned_back(t.picture(), t.fit.angle), png)
    say(f"{what}: the dashboard is on the screen, {t.fit}; picture in {png}")


def change_screen(t, width, height):
    """The running machine's screen becomes width x height, as another
    monitor's: QEMU's display asked through its VNC server; once the
    kernel reports the new mode, the touchscreen is plugged in again with
    the new glass's size."""
    vnc.set_desktop_size(t.m.vnc, width, height)
    t.m.width, t.m.height = width, height
    t.fit = picture.Fit(width, height)
    deadline = time.monotonic() + 30
    # The console's own probe keeps only the modes that fit its first
    # framebuffer; "detect" probes the connector as a program's does.
    while t.m.sh(f"echo detect >{STATUS}; head -n 1 {MODES}").strip() != f"{width}x{height}":
        if time.monotonic() > deadline:
            raise Failure(f"{width} x {height}: the kernel did not report the mode within 30 s "
                          f"(modes: {t.m.sh(f'cat {MODES}').split()})")
        time.sleep(0.5)
    t.m.sh(f"systemctl restart {touch.TOUCHPANEL}")


def on_each_screen(machine_files, work, expected, failed):
    """Boots the disk on the first screen of BOOT_SCREENS and gives the
    running machine each of the others in turn, as a board whose monitor
    is swapped while it is off: for each, the service started anew with
    the entry's environment in a drop-in, a tap on Start, then one on
    Close. An entry for linuxfb gets a boot at its own size: the kernel
    sizes the framebuffer linuxfb draws on once, at boot."""
    t, booted = None, None
    for width, height, env in screens():
        what = " ".join([f"{width} x {height}"] + env)
        try:
            if t and "QT_QPA_PLATFORM=linuxfb" in env and booted != (width, height):
                t.m.power_off()
                t = None
            if not t:
                booted = (width, height)
                t = Context(Machine(*machine_files, work, booted, vnc=True), work, expected)
                t.boot(f"{width} x {height}")
            elif (t.m.width, t.m.height) != (width, height):
                t.m.sh(f"systemctl stop {UNIT}")
                change_screen(t, width, height)
            fitted(t, what, width, height, env)
            touch.start_starts_the_lamp(t, what, t.m.touch, restart=False)
            touch.close_ends_it(t, what, t.m.touch, restart=False, stays_down=False)
        except (Failure, vnc.VncError) as e:
            say(f"FAIL: {e}")
            failed.append(str(e))
            if t:
                try:
                    print(t.m.run(f"journalctl -b --no-pager -n 30 -u {UNIT}", 30)[1])
                except Failure:
                    pass
        if t:
            try:
                t.m.run(f"rm -rf {DROPIN} && systemctl daemon-reload")
            except Failure:
                pass
    if t:
        t.m.power_off()
