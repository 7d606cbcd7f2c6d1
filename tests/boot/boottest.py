#!/usr/bin/env python3
"""Boots the system image and checks, from outside as a user would, that
the dashboard comes up on the screen and behaves under systemd.

usage: boottest.py KERNEL INITRD DISK WORK EXPECTED_JOURNAL [PNG]

Prints each check and its figures; exits 0 when all pass, 1 with the
reason otherwise. PNG, when given, gets the first dashboard picture.

After the checks on the 1280 x 400 panel, the same disk boots on each
screen of BOOT_SCREENS (space-separated WIDTHxHEIGHT, each maybe followed
by ,NAME=VALUE settings for the unit): the fitted dashboard, a tap on
Start, one on Close. WORK/screen-WIDTHxHEIGHT[-VALUE...].png gets each
screen as one sees it, a turned panel turned back.

With BOOT_DESKTOP=yes it boots once more into a desktop (desktop.py);
WORK/desktop.png gets the dashboard in that session."""

import os
import re
import sys
import time

import picture
from machine import Failure, Machine

UNIT = "dashboard.service"
DROPIN = "/etc/systemd/system/dashboard.service.d"
RESTART_SEC = 5
SCREEN_WAIT = "with-screen: no screen ready yet"
GROUPS = {"gpio", "video", "render", "input"}
# The buttons' centres on the form.
START = (1120 + 89 / 2, 130 + 25 / 2)
CLOSE = (1120 + 89 / 2, 180 + 25 / 2)
# The panels people mount, and the settings the README shows for them.
SCREENS = ("400x1280 400x1280,DASHBOARD_ROTATION=270 720x1280 800x480 800x480,QT_QPA_PLATFORM=linuxfb "
           "1920x1080 1920x480")
# Start starts the lamp again, and on this machine it says once more that it cannot.
LAMP = "dashboard: cannot blink header pin 40:"
TOUCHPANEL = "boot-touchpanel.service"
PANEL_NAME = "Boot test 5-point touchscreen"
KEYBOARD_NAME = "QEMU QEMU USB Keyboard"
BOOT_TIMEOUT = 240
# A desktop's stand-in (tests/boot/guest/holdscreen.c): DRM master of the
# screen, which it fills with this colour.
HOLDER = "holdscreen"
HOLDER_PATH = "/usr/local/libexec/boot-test/holdscreen"
HOLDER_COLOUR = (0x2A, 0x7F, 0x62)
STEPPED_ASIDE = "is held by another program"
ASIDE_SECONDS = 20


def say(text):
    print(f"boot-test: {text}", flush=True)


class Test:
    def __init__(self, machine, work, expected_journal):
        self.m, self.work = machine, work
        self.expected_journal = expected_journal
        self.shot = 0
        self.fit = picture.Fit(machine.width, machine.height)

    def on_screen(self, point):
        """The screen pixel where a form point is drawn."""
        x, y = self.fit.to_screen(*point)
        return int(x), int(y)

    def state(self):
        out = self.m.sh(f"systemctl show {UNIT} -p ActiveState -p MainPID -p NRestarts "
                        "-p Result -p ExecMainCode -p ExecMainStatus "
                        "-p ExecMainStartTimestampMonotonic -p ExecMainExitTimestampMonotonic "
                        "-p ActiveExitTimestampMonotonic -p InactiveEnterTimestampMonotonic")
        return dict(line.split("=", 1) for line in out.split())

    def recent_journal(self):
        return "\n  " + "\n  ".join(self.m.sh(f"journalctl -b -u {UNIT} -n 6 -o short-monotonic").splitlines())

    def wait_state(self, what, ok, timeout):
        deadline = time.monotonic() + timeout
        while True:
            st = self.state()
            if ok(st):
                return st
            if time.monotonic() > deadline:
                raise Failure(f"{what}: not within {timeout} s; the service is {st}{self.recent_journal()}")
            time.sleep(0.25)

    def picture(self):
        self.shot += 1
        return picture.read_ppm(self.m.screendump(os.path.join(self.work, f"screen-{self.shot % 2}.ppm")))

    def wait_dashboard(self, what, timeout):
        """Waits for the dashboard on the screen; returns its picture."""
        deadline = time.monotonic() + timeout
        last = ["no picture"]
        while time.monotonic() < deadline:
            try:
                pic = self.picture()
                last = picture.problems(pic, self.fit)
                if not last:
                    return pic
            except (Failure, ValueError) as e:
                last = [str(e)]
            time.sleep(1)
        raise Failure(f"{what}: no dashboard on the screen within {timeout} s: {'; '.join(last)}")

    def check_shown(self, what, timeout=BOOT_TIMEOUT):
        first = self.wait_dashboard(what, timeout)
        seen = time.monotonic()
        while True:
            time.sleep(1)
            second = self.picture()
            if picture.readout_changed(first, second, self.fit):
                break
            if time.monotonic() - seen > 10:
                raise Failure(f"{what}: the readout did not change in 10 s")
        problems = picture.problems(second, self.fit)
        if problems:
            raise Failure(f"{what}: the second picture is not the dashboard: {'; '.join(problems)}")

    def boot(self, what, png=None):
        self.wait_dashboard(what, BOOT_TIMEOUT)
        took = self.m.since_power_on()
        self.m.agent.sync(60)
        if png:
            picture.write_png(picture.turned_back(self.picture(), self.fit.angle), png)
        self.check_shown(what, 30)
        say(f"{what}: dashboard on the screen {took:.1f} s after power-on; the readout changes")

    def check_service(self):
        st = self.state()
        if st["ActiveState"] != "active":
            raise Failure(f"{UNIT} is {st['ActiveState']}")
        pid = st["MainPID"]
        user, groups = self.m.sh(f"ps -o user:32=,supgrp:256= -p {pid}").split(None, 1)
        groups = set(groups.strip().split(","))
        if user != "dashboard" or not GROUPS <= groups:
            raise Failure(f"the dashboard runs as {user} in groups {sorted(groups)}, "
                          f"expected dashboard in {sorted(GROUPS)}")
        journal = self.m.sh(f"journalctl -b -o cat _SYSTEMD_UNIT={UNIT}").splitlines()
        filed = self.m.sh(f"journalctl -b -o cat _SYSTEMD_UNIT={UNIT} SYSLOG_IDENTIFIER=dashboard").splitlines()
        if filed != journal:
            raise Failure("the service's lines are not all filed under dashboard: "
                          + self.m.sh(f"journalctl -b -o short _SYSTEMD_UNIT={UNIT} -n 3"))
        # A display driver that loads after the service starts is waited
        # for, with one line saying so.
        waits = [line for line in journal if line.startswith(SCREEN_WAIT)]
        if len(waits) == 1:
            journal.remove(waits[0])
            say("the service waited for the screen once at boot")
        with open(self.expected_journal) as f:
            expected = f.read().splitlines()
        if journal != expected:
            raise Failure("the service's journal is not just the lamp line:\n  "
                          + "\n  ".join(journal))
        say(f"runs as {user} in {','.join(sorted(groups))}; its journal holds only: {expected}")

    def check_sigkill(self):
        before = self.state()
        self.m.sh(f"kill -KILL {before['MainPID']}")
        # systemd's own clock: from the death to the new start.
        died = self.wait_state("death by SIGKILL", lambda s: s["MainPID"] == "0", RESTART_SEC)
        after = self.wait_state("restart after SIGKILL",
                                lambda s: s["ActiveState"] == "active" and s["MainPID"] != "0",
                                RESTART_SEC + 30)
        if int(after["NRestarts"]) != int(before["NRestarts"]) + 1:
            raise Failure(f"restarts went from {before['NRestarts']} to {after['NRestarts']}")
        took = (int(after["ExecMainStartTimestampMonotonic"]) - int(died["ExecMainExitTimestampMonotonic"])) / 1e6
        if not RESTART_SEC <= took <= RESTART_SEC + 1:
            raise Failure(f"SIGKILL: restarted {took:.1f} s after it died; its restart delay is {RESTART_SEC} s")
        say(f"SIGKILL: restarted {took:.1f} s after it died (restart delay {RESTART_SEC} s)")
        self.check_shown("after SIGKILL", 60)

    def check_stop(self):
        self.m.sh(f"systemctl stop {UNIT}")
        st = self.state()
        if (st["Result"], st["ExecMainCode"], st["ExecMainStatus"]) != ("success", "1", "0"):
            raise Failure(f"systemctl stop: the service ended with {st}{self.recent_journal()}")
        # systemd's own clock, from leaving active (SIGTERM) to inactive.
        took = (int(st["InactiveEnterTimestampMonotonic"]) - int(st["ActiveExitTimestampMonotonic"])) / 1e6
        if took > 1.0:
            raise Failure(f"systemctl stop: the service took {took:.2f} s to end")
        say(f"systemctl stop: ended with status 0 in {took:.2f} s")

    def missed(self, what, error, pid):
        """A tap that did nothing: what the program had open, the panel's
        last words and the screen, for the failure."""
        inputs = self.m.run(f"ls -l /proc/{pid}/fd | grep -o '/dev/input/.*'")[1].split()
        panel = self.m.run(f"journalctl -b -u {TOUCHPANEL} -n 3 -o cat")[1].strip().replace("\n", "; ")
        shot = self.m.screendump(os.path.join(self.work, re.sub(r"[^\w.]+", "-", what) + "-after-tap.png"), "png")
        return Failure(f"{error}\n  the program has these input devices open: {inputs or 'none'}; "
                       f"the touchscreen's last lines: {panel or 'none'}; the screen then: {shot}")

    def check_close(self, what, tap=None, before_tap=None, restart=True):
        """(Re)starts the service unless told not to, taps Close (through
        the tablet unless another tap is given), and sees it stay down.
        before_tap runs once the dashboard is on the screen."""
        tap = tap or self.m.tap
        if restart:
            self.m.sh(f"systemctl restart {UNIT}")
            self.check_shown(f"{what}: after start", 90)
        if before_tap:
            before_tap()
        before = self.state()
        tap(*self.on_screen(CLOSE))
        tapped = time.monotonic()
        try:
            st = self.wait_state(f"{what}: a tap on Close", lambda s: s["ActiveState"] in ("inactive", "failed"), 10)
        except Failure as e:
            raise self.missed(what, e, before["MainPID"])
        took = time.monotonic() - tapped
        if (st["Result"], st["ExecMainCode"], st["ExecMainStatus"]) != ("success", "1", "0"):
            raise Failure(f"{what}: a tap on Close ended it with {st}")
        time.sleep(RESTART_SEC + 3)
        st = self.state()
        if st["ActiveState"] != "inactive" or st["NRestarts"] != before["NRestarts"]:
            raise Failure(f"{what}: after Close the service came back: {st}")
        say(f"{what}: a tap on Close ended it with status 0 in {took:.1f} s; "
            f"still down {RESTART_SEC + 3} s later")

    def journal_of(self, invocation):
        """What one run of the service wrote, from its start."""
        return self.m.sh(f"journalctl -o cat _SYSTEMD_UNIT={UNIT} _SYSTEMD_INVOCATION_ID={invocation}").splitlines()

    def cpu_ns(self):
        value = self.m.sh(f"systemctl show -P CPUUsageNSec {UNIT}").strip()
        if not value.isdigit():
            raise Failure(f"{UNIT} has no CPU figure ({value}): CPU accounting is off")
        return int(value)

    # Who shows HOLDER_COLOUR while it holds the screen.
    holder = HOLDER

    def desktop_shown(self, what):
        pic = self.picture()
        got = pic.pixel(pic.width // 2, pic.height // 2)
        if max(abs(a - b) for a, b in zip(got, HOLDER_COLOUR)) > 8 or not picture.problems(pic, self.fit):
            raise Failure(f"{what}: the screen is not {self.holder}'s plain {HOLDER_COLOUR} (its centre is {got})")

    def check_step_aside(self):
        """Another program holds the screen, as a desktop does: the service
        waits, one line and no CPU to speak of, draws nothing, acts on no
        tap; let go, the screen is the dashboard's without a restart."""
        self.m.sh(f"systemctl stop {UNIT}")
        try:
            self.m.sh(f"systemd-run --quiet --unit={HOLDER} {HOLDER_PATH}")
            deadline = time.monotonic() + 20
            while "DRM master" not in (held := self.m.sh(f"journalctl -b -o cat -u {HOLDER}")):
                if time.monotonic() > deadline:
                    raise Failure(f"{HOLDER} did not take the screen in 20 s: {held.strip()}")
                time.sleep(0.5)
            self.desktop_shown(f"{HOLDER} alone")
            self.m.sh(f"systemctl start {UNIT}")
            started = time.monotonic()
            before = self.state()
            run = self.m.sh(f"systemctl show -P InvocationID {UNIT}").strip()
            deadline = started + 15
            while not (journal := self.journal_of(run)):
                if time.monotonic() > deadline:
                    raise Failure(f"held screen: the service said nothing in 15 s; it is {self.state()}")
                time.sleep(0.5)
            line = journal[0]
            if not line.startswith("with-screen: ") or STEPPED_ASIDE not in line:
                raise Failure(f"held screen: the service's first line is not that it steps aside: {line}")
            # Its cost while it waits, from its line to the end of the wait.
            cpu, since = self.cpu_ns(), time.monotonic()
            time.sleep(max(0.0, started + ASIDE_SECONDS - since))
            percent = (self.cpu_ns() - cpu) / 1e9 / (time.monotonic() - since) * 100
            journal = self.journal_of(run)
            if journal != [line]:
                raise Failure(f"held screen: {len(journal)} lines in {ASIDE_SECONDS} s, expected one:\n  "
                              + "\n  ".join(journal))
            if percent >= 1:
                raise Failure(f"held screen: the waiting service used {percent:.2f} % of a core")
            self.desktop_shown("held screen, the service started")
            self.m.tap(*self.on_screen(CLOSE))
            time.sleep(3)
            self.desktop_shown("held screen, Close tapped")
            st = self.state()
            same = ("ActiveState", "MainPID", "NRestarts", "ExecMainStartTimestampMonotonic")
            if st["ActiveState"] != "active" or any(st[k] != before[k] for k in same):
                raise Failure(f"held screen: a tap where Close is changed the service from {before} to {st}")
            say(f"held screen: the service waits with one line in {ASIDE_SECONDS} s, "
                f"{percent:.2f} % of a core; a tap where Close is does nothing")
            say(f"  {line}")

            self.m.sh(f"systemctl stop {HOLDER}")
            freed = time.monotonic()
            self.wait_dashboard("screen let go", 20)
            took = time.monotonic() - freed
            st = self.state()
            if st["ActiveState"] != "active" or any(st[k] != before[k] for k in same[1:]):
                raise Failure(f"screen let go: the service was restarted: {before} then {st}")
            self.check_shown("screen let go", 30)
            with open(self.expected_journal) as f:
                expected = [line] + f.read().splitlines()
            journal = self.journal_of(run)
            if journal != expected:
                raise Failure("screen let go: the service's journal is not that line and the usual ones:\n  "
                              + "\n  ".join(journal))
            say(f"screen let go: the dashboard on it {took:.1f} s later, the same process; "
                f"its journal: that line and the usual {len(expected) - 1}")
        finally:
            self.m.run(f"systemctl stop {HOLDER} {UNIT}; systemctl reset-failed {HOLDER}")

    def lamp_lines(self):
        """How often the running program has said its lamp cannot blink."""
        invocation = self.m.sh(f"systemctl show -p InvocationID --value {UNIT}").strip()
        journal = self.m.sh(f"journalctl -b -o cat _SYSTEMD_INVOCATION_ID={invocation}")
        return sum(line.startswith(LAMP) for line in journal.splitlines())

    def check_start(self, what, tap, restart=True):
        """(Re)starts the service unless told not to and taps Start: the
        program stays, and Start did start the lamp again (one more line
        saying it cannot)."""
        if restart:
            self.m.sh(f"systemctl restart {UNIT}")
            self.check_shown(f"{what}: after start", 90)
        before = self.state()
        lamps = self.lamp_lines()
        tap(*self.on_screen(START))
        deadline = time.monotonic() + 10
        while self.lamp_lines() != lamps + 1:
            if time.monotonic() > deadline:
                raise self.missed(what, Failure(
                    f"{what}: a tap on Start did not start the lamp again within 10 s "
                    f"({self.lamp_lines() - lamps} more lamp lines, expected 1)"), before["MainPID"])
            time.sleep(0.5)
        time.sleep(3)
        st = self.state()
        if (st["ActiveState"], st["MainPID"], st["NRestarts"]) != ("active", before["MainPID"], before["NRestarts"]):
            raise Failure(f"{what}: after a tap on Start the service is {st}, was {before}{self.recent_journal()}")
        say(f"{what}: a tap on Start started the lamp again; still running 3 s later, same process")

    def wait_opened(self, name, what):
        """Waits for the input device called name (its kernel name starts so)
        and for the running program to open it: input sent before that would
        be lost, not missed."""
        pid = self.state()["MainPID"]
        deadline = time.monotonic() + 10
        node = ""
        while not node or self.m.run(f"ls -l /proc/{pid}/fd | grep -q ' {node}$'")[0] != 0:
            if time.monotonic() > deadline:
                raise self.missed(what, Failure(
                    f"the program did not open {node or 'an input device named ' + name} "
                    f"within 10 s of its plugging in"), pid)
            time.sleep(0.25)
            node = node or self.m.sh("for e in /sys/class/input/event*; do "
                                     f"grep -qs '^{name}' $e/device/name && echo /dev/input/${{e##*/}}; done; true").strip()

    def plug_in_touchscreen(self):
        self.m.sh(f"systemctl start {TOUCHPANEL}")
        self.wait_opened(PANEL_NAME, "touchscreen plugged in late")

    def check_late_touch(self):
        """The touchscreen plugged in after the dashboard started: a tap on
        Close through it still ends the program."""
        self.m.sh(f"systemctl stop {TOUCHPANEL}")
        try:
            self.check_close("eglfs, touchscreen plugged in late", self.m.touch, self.plug_in_touchscreen)
        finally:
            self.m.sh(f"systemctl start {TOUCHPANEL}")

    def check_late_keyboard(self):
        """A USB keyboard plugged in after the dashboard started: Tab walks
        the form from its first widget, Space presses the button there, until
        Close ends the program (Start on the way only starts the lamp)."""
        self.m.sh(f"systemctl restart {UNIT}")
        self.check_shown("keyboard plugged in late: after start", 90)
        self.m.plug_keyboard()
        try:
            self.wait_opened(KEYBOARD_NAME, "keyboard plugged in late")
            plugged = time.monotonic()
            for tabs in range(1, 9):
                self.m.press("tab")
                self.m.press("spc")
                time.sleep(1)
                st = self.state()
                if st["ActiveState"] != "active":
                    break
            else:
                raise Failure(f"keyboard plugged in late: 8 times Tab and Space, and the service is {st}")
            if (st["Result"], st["ExecMainCode"], st["ExecMainStatus"]) != ("success", "1", "0"):
                raise Failure(f"keyboard plugged in late: Space on Close ended it with {st}")
            say(f"keyboard plugged in late: opened by the program; Tab {tabs} times and Space on Close "
                f"ended it with status 0, {time.monotonic() - plugged:.1f} s after it was opened")
        finally:
            self.m.unplug_keyboard()

    def reboot(self):
        self.m.start_command("systemctl reboot")
        # The agent goes down with the old system; wait for it to go.
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            try:
                self.m.agent.sync(2)
                time.sleep(1)
            except Failure:
                break
        self.m.rebooted()


def screens():
    """BOOT_SCREENS' entries: (width, height, the unit's extra environment)."""
    entries = os.environ.get("BOOT_SCREENS", SCREENS).split()
    try:
        return [(*(int(n) for n in size.split("x", 1)), env)
                for size, *env in (entry.split(",") for entry in entries)]
    except ValueError:
        sys.exit(f"boot-test: BOOT_SCREENS={' '.join(entries)}: "
                 "give each screen as WIDTHxHEIGHT[,NAME=VALUE...]")


def on_each_screen(machine_files, work, expected, failed):
    """Boots the disk on each screen of BOOT_SCREENS (once for entries of
    one size in a row), sets the entry's environment in a drop-in, and taps
    Start, then Close."""
    t = None
    for width, height, env in screens() + [(0, 0, [])]:
        if t and (t.m.width, t.m.height) != (width, height):
            t.m.power_off()
            t = None
        if not width:
            break
        what = " ".join([f"{width} x {height}"] + env)
        try:
            if not t:
                t = Test(Machine(*machine_files, work, (width, height)), work, expected)
                t.boot(f"{width} x {height}")
            t.m.sh(f"rm -rf {DROPIN} && mkdir -p {DROPIN} && printf '[Service]\\n' >{DROPIN}/screen.conf")
            for setting in env:
                t.m.sh(f"echo 'Environment={setting}' >>{DROPIN}/screen.conf")
            rotation = [int(s.split("=", 1)[1]) for s in env if s.startswith("DASHBOARD_ROTATION=")]
            t.fit = picture.Fit(width, height, *rotation)
            t.m.sh(f"systemctl daemon-reload && systemctl restart {UNIT}")
            t.check_shown(f"{what}: {t.fit}", 90)
            png = os.path.join(work, "-".join([f"screen-{width}x{height}"] +
                                              [s.split("=", 1)[1].lower() for s in env]) + ".png")
            picture.write_png(picture.turned_back(t.picture(), t.fit.angle), png)
            say(f"{what}: the dashboard is on the screen, {t.fit}; picture in {png}")
            t.check_start(what, t.m.touch, restart=False)
            t.check_close(what, t.m.touch, restart=False)
        except Failure as e:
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


def main():
    if len(sys.argv) not in (6, 7):
        sys.exit(__doc__)
    kernel, initrd, disk, work, expected = sys.argv[1:6]
    png = sys.argv[6] if len(sys.argv) == 7 else None
    screens()
    machine = Machine(kernel, initrd, disk, work)
    t = Test(machine, work, expected)
    failed = []

    def check(step, *args):
        """Runs one check; a failed one is reported and the rest still run."""
        try:
            step(*args)
        except Failure as e:
            say(f"FAIL: {e}")
            failed.append(str(e))

    def vgem_is_card0():
        device = t.m.sh("basename $(readlink -f /sys/class/drm/card0/device)").strip()
        cards = t.m.sh("ls /sys/class/drm").split()
        if device != "vgem" or any(c.startswith("card0-") for c in cards):
            raise Failure(f"card0 is {device} with {cards}; expected render-only vgem")
        say(f"card0 is vgem, render only ({' '.join(cards)})")

    try:
        t.boot("eglfs", png)
        check(t.check_service)
        check(t.check_sigkill)
        check(t.check_stop)
        check(t.check_close, "eglfs")
        check(t.check_close, "eglfs, touchscreen", t.m.touch)
        check(t.check_start, "eglfs, touchscreen", t.m.touch)
        check(t.check_late_touch)
        check(t.check_late_keyboard)
        check(t.check_step_aside)

        t.m.sh(f"mkdir -p {DROPIN} && printf '[Service]\\nEnvironment=QT_QPA_PLATFORM=linuxfb\\n' "
               f">{DROPIN}/linuxfb.conf && systemctl daemon-reload")
        check(t.check_close, "linuxfb")
        t.m.sh(f"systemctl start {UNIT}")
        check(t.check_shown, "linuxfb: after start", 90)
        check(t.check_stop)
        t.m.sh(f"rm -r {DROPIN} && systemctl daemon-reload")

        t.reboot()
        t.boot("after a reboot")

        # A render-only card0, as a Pi's v3d: eglfs must still find the screen.
        t.m.sh("echo 'softdep virtio_gpu pre: vgem' >/etc/modprobe.d/boot-test-vgem.conf")
        t.reboot()
        t.boot("vgem as card0")
        check(vgem_is_card0)
        check(t.check_service)
        t.m.sh("rm /etc/modprobe.d/boot-test-vgem.conf")
    except Failure as e:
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
    on_each_screen((kernel, initrd, disk), work, expected, failed)
    if os.environ.get("BOOT_DESKTOP") == "yes":
        import desktop
        desktop.check_desktop((kernel, initrd, disk), work, expected,
                              os.path.join(work, "desktop.png"), failed)
    if failed:
        say(f"FAIL: {len(failed)} check(s) failed")
        return 1
    say("PASS")
    return 0


if __name__ == "__main__":
    sys.exit(main())
