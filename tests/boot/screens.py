"""The screens: the dashboard fitted to each screen of BOOT_SCREENS on the
main boot's machine, whose screen is changed between them, and eglfs
finding the screen behind a render-only first DRM device."""

import os
import sys
import time

import picture
import service
import touch
import vnc
from context import DROPIN, UNIT, Failure, say

# The virtio GPU's connector, card0's or, behind vgem, card1's.
CONNECTOR = "$(ls -d /sys/class/drm/card*-Virtual-1 | head -n 1)"
VGEM = "/etc/modprobe.d/boot-test-vgem.conf"
# The panels people mount, and the settings the README shows for them.
SCREENS = ("400x1280 400x1280,DASHBOARD_ROTATION=270 720x1280 1366x768,QT_QPA_PLATFORM=linuxfb "
           "1920x1080 1366x768")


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
    if not env:
        # The portrait panels' against the main boot's: three counts each.
        t.note_rate(what, 3 if t.fit.angle else 1)


def say_rates(t):
    """A turned frame that costs what an upright one does shows the same
    rate: the portrait panels' rates against the landscape panel's."""
    upright = t.rates.get("1280 x 400")
    turned = [(size, rate) for size, rate in t.rates.items() if size in ("400 x 1280", "720 x 1280")]
    if upright and turned:
        say("frames a second, turned against upright 1280 x 400 (eglfs): " +
            ", ".join(f"{size} {rate / upright:.2f}x" for size, rate in turned))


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
    while t.m.sh(f"c={CONNECTOR}; echo detect >$c/status; head -n 1 $c/modes").strip() != f"{width}x{height}":
        if time.monotonic() > deadline:
            raise Failure(f"{width} x {height}: the kernel did not report the mode within 30 s "
                          f"(modes: {t.m.sh(f'cat {CONNECTOR}/modes').split()})")
        time.sleep(0.5)
    t.m.sh(f"systemctl restart {touch.TOUCHPANEL}")


def reboot_at(t, width, height, what, vgem=False):
    """The machine rebooted with a width x height screen, as a board
    switched off and on with another monitor: QEMU's display keeps the
    size it was last asked for over the guest's reboot. With vgem, a
    render-only card0 comes first, as a Pi's v3d does; the next reboot
    is without it."""
    vnc.set_desktop_size(t.m.vnc, width, height)
    t.m.sh(f"rm -f {VGEM}" + (f" && echo 'softdep virtio_gpu pre: vgem' >{VGEM}" if vgem else ""))
    t.m.width, t.m.height = width, height
    t.fit = picture.Fit(width, height)
    t.reboot()
    t.boot(what)


def on_each_screen(t, failed, vgem=False):
    """Gives the main boot's running machine each screen of BOOT_SCREENS in
    turn, as a board whose monitor is swapped while it is off: for each,
    the service started anew with the entry's environment in a drop-in, a
    tap on Start, then one on Close. An entry for linuxfb gets a reboot at
    its own size: the kernel sizes the framebuffer linuxfb draws on once,
    at boot. With vgem, the first such reboot (or one at the end) has a
    render-only card0, the reboot's own checks with it."""
    booted = (t.m.width, t.m.height)

    def vgem_reboot(width, height):
        reboot_at(t, width, height, f"after a reboot, vgem as card0, {width} x {height}", vgem=True)
        vgem_is_card0(t)
        service.runs_as_its_user(t)

    for width, height, env in screens():
        what = " ".join([f"{width} x {height}"] + env)
        try:
            if "QT_QPA_PLATFORM=linuxfb" in env and booted != (width, height):
                if vgem:
                    vgem, booted = False, (width, height)
                    vgem_reboot(width, height)
                else:
                    booted = (width, height)
                    reboot_at(t, width, height, what)
            elif (t.m.width, t.m.height) != (width, height):
                t.m.sh(f"systemctl stop {UNIT}")
                change_screen(t, width, height)
            fitted(t, what, width, height, env)
            touch.start_starts_the_lamp(t, what, t.m.touch, restart=False)
            touch.close_ends_it(t, what, t.m.touch, restart=False, stays_down=False)
        except (Failure, vnc.VncError) as e:
            say(f"FAIL: {e}")
            failed.append(str(e))
            try:
                print(t.m.run(f"journalctl -b --no-pager -n 30 -u {UNIT}", 30)[1])
            except Failure:
                pass
        try:
            t.m.run(f"rm -rf {DROPIN} && systemctl daemon-reload")
        except Failure:
            pass
    if vgem:
        try:
            vgem_reboot(t.m.width, t.m.height)
        except (Failure, vnc.VncError) as e:
            say(f"FAIL: {e}")
            failed.append(str(e))
    t.m.sh(f"rm -f {VGEM}")
    say_rates(t)
