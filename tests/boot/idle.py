"""The desktop's blanking around the dashboard in the labwc session.
swayidle runs there as Raspberry Pi OS starts it for screen blanking
(tests/boot/desktop/labwc-autostart), with a short timeout, and each time
the session falls idle it leaves a mark where this reads it. While the
dashboard is shown, the session never falls idle and the screen keeps
showing it; once Close has ended it, the mark comes within the timeout.
The same dashboard started with DASHBOARD_ALLOW_BLANKING=1 (no inhibitor)
lets the mark come while shown: what the check sees without one.

On the console the service's dashboard needs nothing of the kind: the
console's own blanking (consoleblank, set short on the main boot) leaves
it on the screen under eglfs and linuxfb alike."""

import time

from context import UNIT, Failure, say

USER = "pi"
# swayidle's timeout in the session's autostart.
TIMEOUT = 15
# Four timeouts without input; Raspberry Pi OS's own default is ten minutes.
HELD_SECONDS = 60
# swayidle under emulation: the mark comes within this after the timeout.
MARGIN = 15
# A tap here, on the readout, is input that acts on nothing.
READOUT = (770 + 251 / 2, 120 + 101 / 2)


class Idle:
    def __init__(self, t):
        self.t, self.m = t, t.m
        uid = self.m.sh(f"id -u {USER}").strip()
        self.marks_file = f"/run/user/{uid}/idle-marks"

    def marks(self):
        return len(self.m.run(f"cat {self.marks_file}")[1].split())

    def wait_mark(self, what, before, since):
        deadline = since + TIMEOUT + MARGIN
        while self.marks() == before:
            if time.monotonic() > deadline:
                raise Failure(f"{what}: swayidle did not mark the session idle within {TIMEOUT + MARGIN} s "
                              f"(its timeout {TIMEOUT} s)")
            time.sleep(0.5)
        return time.monotonic() - since

    def check_held(self, what, pid):
        """With the dashboard shown and no input for HELD_SECONDS, the
        session never falls idle, and the screen still shows the
        dashboard. Keeps the session's environment for later."""
        if self.m.run(f"pgrep -u {USER} -x swayidle")[0] != 0:
            raise Failure(f"{what}: no swayidle in the session")
        self.env = self.m.sh(f"tr '\\0' '\\n' </proc/{pid}/environ | "
                             "grep -E '^(WAYLAND_DISPLAY|XDG_RUNTIME_DIR|XDG_SESSION_TYPE)='").split()
        self.m.tap(*self.t.on_screen(READOUT))
        since = time.monotonic()
        before = self.marks()
        while time.monotonic() - since < HELD_SECONDS:
            self.t.check_shown(f"{what}, no input for {time.monotonic() - since:.0f} s", 10)
            if self.marks() != before:
                raise Failure(f"{what}: swayidle marked the session idle within {time.monotonic() - since:.0f} s "
                              "without input while the dashboard was shown")
            time.sleep(5)
        say(f"{what}: {HELD_SECONDS} s without input, four times swayidle's timeout, and the session never "
            "fell idle; the screen showed the dashboard throughout")
        return before

    def check_released(self, what, before, closed):
        """Once the dashboard has ended, the session falls idle within the
        timeout."""
        took = self.wait_mark(what, before, closed)
        say(f"{what}: swayidle marked the session idle {took:.0f} s after Close (timeout {TIMEOUT} s)")

    def check_allowed(self, what):
        """Started with DASHBOARD_ALLOW_BLANKING=1, the dashboard holds
        nothing: the session falls idle while it is shown."""
        self.m.start_command(f"runuser -u {USER} -- env {' '.join(self.env)} DASHBOARD_ALLOW_BLANKING=1 "
                             "dashboard >/dev/null 2>&1")
        try:
            self.t.wait_dashboard(what, 60)
            self.m.tap(*self.t.on_screen(READOUT))
            since = time.monotonic()
            before = self.marks()
            took = self.wait_mark(what, before, since)
            self.t.wait_dashboard(f"{what}, once idle", 10)
        finally:
            self.m.run(f"pkill -u {USER} -x dashboard")
        say(f"{what}: swayidle marked the session idle {took:.0f} s after the last input, the dashboard "
            "on the screen")


# Seconds: consoleblank= on the main boot's kernel command line.
CONSOLE_BLANK = 5
CONSOLE_BLANK_ARG = f"consoleblank={CONSOLE_BLANK}"


def console_blank(t):
    return t.m.sh("cat /sys/module/kernel/parameters/consoleblank").strip()


def stays_lit(t, what):
    """Booted with consoleblank=5, the service's dashboard stays on the
    screen four blank intervals without input."""
    wait = 4 * CONSOLE_BLANK
    interval = console_blank(t)
    time.sleep(wait)
    t.check_shown(f"console blanking, {what}, {wait} s without input", 10)
    say(f"console blanking, {what}: booted with {CONSOLE_BLANK_ARG}, the dashboard stayed on the screen "
        f"{wait} s without input; the console's blank interval while it runs: {interval} s")


def blank_set_anew(t):
    """The interval set again on the console (one minute, as setterm
    --blank 1 sets it) with the service stopped, then the service started
    anew: what is left of it, and the dashboard on the screen."""
    t.m.sh(f"systemctl stop {UNIT} && printf '\\033[9;1]' >/dev/tty1")
    stopped = console_blank(t)
    t.m.sh(f"systemctl start {UNIT}")
    t.check_shown("console blanking, started again", 90)
    say(f"console blanking: set to {stopped} s with the service stopped, {console_blank(t)} s once it "
        "has started again")
