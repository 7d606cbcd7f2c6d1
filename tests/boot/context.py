"""What every boot check takes: the booted machine, the work folder, where
the form lies on its screen, and the helpers that read the service and the
screen."""

import os
import re
import sys
import time

import picture
from machine import Failure

UNIT = "dashboard.service"
DROPIN = "/etc/systemd/system/dashboard.service.d"
RESTART_SEC = 5
BOOT_TIMEOUT = 240
# The buttons' centres on the form.
START = (1120 + 89 / 2, 130 + 25 / 2)
CLOSE = (1120 + 89 / 2, 180 + 25 / 2)
# A desktop's stand-in (tests/boot/guest/holdscreen.c) and the test
# desktop fill the screen with this colour.
HOLDER_COLOUR = (0x2A, 0x7F, 0x62)


# BOOT_CHECKS: every check (all), or only those that meet the toolkit the
# package is built on (toolkit): a second build of the same program, on
# another Qt, boots once with them; the rest is the same code on both.
CHECK_SETS = ("all", "toolkit")


def checks():
    """The set of checks BOOT_CHECKS names: all unless set."""
    value = os.environ.get("BOOT_CHECKS", "all")
    if value not in CHECK_SETS:
        sys.exit(f"boot-test: BOOT_CHECKS={value}: give one of {', '.join(CHECK_SETS)}")
    return value


# Each line says when it came, so that a slow check shows in the log.
STARTED = time.monotonic()


def say(text):
    print(f"boot-test: [{time.monotonic() - STARTED:5.0f} s] {text}", flush=True)


class Context:
    # Who shows HOLDER_COLOUR while it holds the screen.
    holder = "holdscreen"

    def __init__(self, machine, work, expected_journal):
        self.m, self.work = machine, work
        self.expected_journal = expected_journal
        self.shot = 0
        self.fit = picture.Fit(machine.width, machine.height)
        # Frames a second under eglfs on each screen: "W x H" -> rate.
        self.rates = {}

    def expected_lines(self):
        """The service's usual journal (tests/boot/expected-journal.txt)."""
        with open(self.expected_journal) as f:
            return f.read().splitlines()

    def on_screen(self, point):
        """The screen pixel where a form point is drawn."""
        x, y = self.fit.to_screen(*point)
        return int(x), int(y)

    def release(self):
        """The guest's Debian release: bookworm or trixie."""
        return self.m.sh(". /etc/os-release && echo $VERSION_CODENAME").strip()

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

    def journal_of(self, invocation):
        """What one run of the service wrote, from its start."""
        return self.m.sh(f"journalctl -o cat _SYSTEMD_UNIT={UNIT} _SYSTEMD_INVOCATION_ID={invocation}").splitlines()

    def cpu_ns(self):
        value = self.m.sh(f"systemctl show -P CPUUsageNSec {UNIT}").strip()
        if not value.isdigit():
            raise Failure(f"{UNIT} has no CPU figure ({value}): CPU accounting is off")
        return int(value)

    def frame_rate(self, what, timeout=40):
        """The frames a second the running dashboard says, in its status
        line, it has presented; it counts over 10 s, so a fresh start
        gives its first figure some 10 s after it is up."""
        deadline = time.monotonic() + timeout
        while True:
            status = self.m.sh(f"systemctl show -P StatusText {UNIT}").strip()
            rate = re.search(r"([0-9]+(?:\.[0-9]+)?) frames a second", status)
            if rate:
                return float(rate.group(1))
            if time.monotonic() > deadline:
                raise Failure(f"{what}: no frames a second in the status line within {timeout} s: '{status}'")
            time.sleep(1)

    def note_rate(self, what, windows=1):
        """Keeps and says the frames a second on this screen, the mean of
        that many of the dashboard's 10 s counts: at the emulated
        machine's rate of a frame or two a second, one count is coarse."""
        rates = [self.frame_rate(what)]
        while len(rates) < windows:
            time.sleep(10)
            rates.append(self.frame_rate(what))
        rate = sum(rates) / len(rates)
        self.rates[f"{self.m.width} x {self.m.height}"] = rate
        say(f"{what}: {rate:.2f} frames a second on {self.fit} "
            f"(the dashboard's own counts over 10 s: {', '.join(f'{r:g}' for r in rates)})")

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
        """The dashboard is on the screen and its readout changes."""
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

    def desktop_shown(self, what):
        """The screen is the holder's plain colour, not the dashboard."""
        pic = self.picture()
        got = pic.pixel(pic.width // 2, pic.height // 2)
        if max(abs(a - b) for a, b in zip(got, HOLDER_COLOUR)) > 8 or not picture.problems(pic, self.fit):
            raise Failure(f"{what}: the screen is not {self.holder}'s plain {HOLDER_COLOUR} (its centre is {got})")

    def boot(self, what, png=None):
        """Power-on to the dashboard on the screen, its readout changing."""
        self.wait_dashboard(what, BOOT_TIMEOUT)
        took = self.first_picture = self.m.since_power_on()
        self.m.agent.sync(60)
        if png:
            picture.write_png(picture.turned_back(self.picture(), self.fit.angle), png)
        self.check_shown(what, 30)
        say(f"{what}: dashboard on the screen {took:.1f} s after power-on; the readout changes")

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
