"""The dashboard on a board that boots into a desktop (tests/boot/desktop):
labwc for the user pi, logged in at boot by greetd on its own console.

First the service, enabled as on a board without a desktop, beside it: it
steps aside and waits, and takes the screen once the desktop ends. Then the
desktop's way: the dashboard started at login through the autostart entry
that the user's one command writes, and ended by a tap on Close."""

import os
import time

import picture
from boottest import CLOSE, HOLDER_COLOUR, STEPPED_ASIDE, UNIT, Failure, Machine, Test, say

DESKTOP = "greetd.service"
USER = "pi"
# Within this the desktop is up and the service has said that it waits.
BOOT_SECONDS = 180
# A handful: the line that it waits, and the usual ones once it runs.
MOST_LINES = 8
WAIT_SECONDS = 20
EXIT_LOG = "/run/dashboard-exit.txt"
# Time for a second window to come up in the session.
OTHER_SECONDS = 20


class Desktop(Test):
    def desktop_shown(self, what):
        pic = self.picture()
        got = pic.pixel(pic.width // 2, pic.height // 2)
        if max(abs(a - b) for a, b in zip(got, HOLDER_COLOUR)) > 8 or not picture.problems(pic, self.fit):
            raise Failure(f"{what}: the screen is not the desktop's plain {HOLDER_COLOUR} (its centre is {got})")

    def wait_desktop(self, what, timeout):
        deadline = time.monotonic() + timeout
        while True:
            try:
                return self.desktop_shown(what)
            except Failure:
                if time.monotonic() > deadline:
                    raise
            time.sleep(1)

    def service_lines(self):
        return self.m.sh(f"journalctl -b -o cat -u {UNIT}").splitlines()

    def check_beside(self):
        """The desktop holds the screen from boot; the service waits with
        one line, costs next to nothing, acts on no tap, and takes the
        screen without a restart once the desktop ends."""
        deadline = time.monotonic() + BOOT_SECONDS
        while True:
            lines = self.service_lines()
            if any(STEPPED_ASIDE in line for line in lines):
                break
            if time.monotonic() > deadline:
                raise Failure(f"beside the desktop: no line that the service waits within {BOOT_SECONDS} s "
                              "of power-on; its journal:\n  " + "\n  ".join(lines))
            time.sleep(2)
        self.wait_desktop("beside the desktop", max(10, deadline - time.monotonic()))
        took = self.m.since_power_on()
        before = self.state()
        cpu, since = self.cpu_ns(), time.monotonic()
        time.sleep(WAIT_SECONDS)
        percent = (self.cpu_ns() - cpu) / 1e9 / (time.monotonic() - since) * 100
        self.m.tap(*self.on_screen(CLOSE))
        time.sleep(3)
        self.desktop_shown("beside the desktop, Close tapped")
        st = self.state()
        same = ("ActiveState", "MainPID", "NRestarts", "ExecMainStartTimestampMonotonic")
        if st["ActiveState"] != "active" or any(st[k] != before[k] for k in same):
            raise Failure(f"beside the desktop: a tap where Close is changed the service from {before} to {st}")
        lines = self.service_lines()
        waits = [line for line in lines if STEPPED_ASIDE in line]
        if len(waits) != 1 or len(lines) > MOST_LINES:
            raise Failure(f"beside the desktop: {len(lines)} lines, {len(waits)} saying it waits, expected "
                          "one such and no more than a handful in all:\n  " + "\n  ".join(lines))
        if percent >= 1:
            raise Failure(f"beside the desktop: the waiting service used {percent:.2f} % of a core")
        say(f"beside the desktop: {took:.0f} s after power-on the desktop is on the screen and the service "
            f"waits; its journal has {len(lines)} lines, one that it waits; {percent:.2f} % of a core "
            f"over {WAIT_SECONDS} s; a tap where Close is does nothing")
        say(f"  {waits[0]}")

        self.m.sh(f"systemctl stop {DESKTOP}")
        ended = time.monotonic()
        self.wait_dashboard("desktop ended", 30)
        took = time.monotonic() - ended
        st = self.state()
        if st["ActiveState"] != "active" or any(st[k] != before[k] for k in same[1:]):
            raise Failure(f"desktop ended: the service was restarted: {before} then {st}")
        self.check_shown("desktop ended", 30)
        say(f"desktop ended: the dashboard on the screen {took:.1f} s later, the same process")

    def session_program(self):
        return self.m.run(f"pgrep -u {USER} -x dashboard")[1].strip()

    def check_autostart(self, png):
        """The service off, the user's one command, a reboot: the dashboard
        covers the session's screen; a tap on Close ends it with status 0
        and leaves the desktop."""
        self.m.sh(f"systemctl disable --now {UNIT}")
        said = self.m.sh(f"runuser -l {USER} -c 'dashboard --autostart'").strip()
        say(f"autostart: {USER} ran 'dashboard --autostart': {said}")
        # greetd logs the user in once a boot.
        self.reboot()
        pic = self.wait_dashboard("autostart: after login", BOOT_SECONDS)
        took = self.m.since_power_on()
        self.m.agent.sync(60)
        pid = self.session_program()
        if not pid.isdigit():
            raise Failure(f"autostart: the dashboard is on the screen, but {USER} runs no single dashboard ({pid})")
        self.check_shown("autostart", 30)
        picture.write_png(pic, png)
        say(f"autostart: after a reboot the dashboard covers the session's screen, {took:.0f} s after "
            f"power-on; picture in {png}")

        # A window opened later stays below it: the same program from the
        # menu entry's command, mirrored by Qt's -reverse to tell them apart.
        env = self.m.sh(f"tr '\\0' '\\n' </proc/{pid}/environ | "
                        "grep -E '^(DISPLAY|XAUTHORITY|WAYLAND_DISPLAY|XDG_RUNTIME_DIR)='").split()
        self.m.start_command(f"runuser -u {USER} -- env {' '.join(env)} QT_QPA_PLATFORM=xcb dashboard -reverse")
        time.sleep(OTHER_SECONDS)
        other = self.m.run(f"pgrep -u {USER} -f 'dashboard -reverse'")[1].strip()
        if not other.isdigit():
            raise Failure(f"autostart: the second dashboard did not start in the session ({other})")
        problems = picture.problems(self.picture(), self.fit)
        if problems:
            raise Failure(f"autostart: a window opened later covers the dashboard: {'; '.join(problems)}")

        # Its exit status, which only its parent would see otherwise.
        self.m.start_command(f"strace -qq -e trace=none -e signal=none -o {EXIT_LOG} -p {pid}")
        deadline = time.monotonic() + 10
        while self.m.sh(f"awk '/^TracerPid/ {{ print $2 }}' /proc/{pid}/status").strip() == "0":
            if time.monotonic() > deadline:
                raise Failure("autostart: strace did not attach to the dashboard in 10 s")
            time.sleep(0.25)
        self.m.tap(*self.on_screen(CLOSE))
        tapped = time.monotonic()
        while self.m.run(f"kill -0 {pid}")[0] == 0:
            if time.monotonic() - tapped > 10:
                raise Failure("autostart: a tap on Close did not end the dashboard within 10 s")
            time.sleep(0.25)
        took = time.monotonic() - tapped
        time.sleep(1)
        ended = self.m.sh(f"cat {EXIT_LOG}").strip()
        if ended != "+++ exited with 0 +++":
            raise Failure(f"autostart: a tap on Close ended the dashboard so: {ended}")
        # The later window was there all along, under it.
        pic = self.picture()
        centre = pic.pixel(pic.width // 2, pic.height // 2)
        if self.m.run(f"kill -0 {other}")[0] != 0 or not picture.problems(pic, self.fit) \
                or max(abs(a - b) for a, b in zip(centre, HOLDER_COLOUR)) <= 8:
            raise Failure("autostart: after Close the mirrored dashboard opened later is not on the screen")
        self.m.sh(f"kill {other}")
        self.wait_desktop("autostart: after Close", 10)
        if self.m.run(f"pgrep -u {USER} -x labwc")[0] != 0:
            raise Failure("autostart: after Close the desktop's labwc is gone")
        say(f"autostart: a window opened later stayed below it; a tap on Close ended it with status 0 "
            f"in {took:.1f} s, and the desktop stays")


def check_desktop(machine_files, work, expected, png, failed):
    machine = Machine(*machine_files, work, append=f"systemd.wants={DESKTOP}")
    t = Desktop(machine, work, expected)
    for step, *args in ((t.check_beside,), (t.check_autostart, png)):
        try:
            step(*args)
        except Failure as e:
            say(f"FAIL: {e}")
            failed.append(str(e))
            try:
                print(t.m.run(f"journalctl -b --no-pager -n 40 -u {UNIT} -u {DESKTOP} -u 'session-*'", 30)[1])
            except Failure:
                pass
    machine.power_off()
