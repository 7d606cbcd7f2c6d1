"""The dashboard on a board that boots into a desktop (tests/boot/desktop):
labwc for the user pi, logged in at boot by greetd on its own console.

First the service, enabled as on a board without a desktop, beside it: it
steps aside and waits, and takes the screen once the desktop ends. Then the
desktop's way: the dashboard started at login through the autostart entry
that the user's one command writes, and ended by a tap on Close."""

import os
import time

import idle
import picture
from context import CLOSE, UNIT, Context, Failure, checks, say
from machine import Machine

DESKTOP = "greetd.service"
# with-screen's line while a display manager runs.
WAITS = f"while its display manager ({DESKTOP}) runs"
USER = "pi"
# Within this the desktop is up and the service has said that it waits.
BOOT_SECONDS = 180
# A handful: the line that it waits, and the usual ones once it runs.
MOST_LINES = 8
WAIT_SECONDS = 20
# The image boots to the console; a desktop board boots to this.
BOOT_DESKTOP = "systemd.unit=graphical.target"
EXIT_STATUS = "/usr/local/libexec/boot-test/exitstatus"
EXIT_LOG = "/run/dashboard-exit.txt"
# The window's own colour (Fusion's), all around the form's edges.
FORM_COLOUR = (0xEF, 0xEF, 0xEF)
# A screen larger than the dashboard, which is a window there.
ON_TOP_SCREEN = (1920, 1080)
# The second window: its colour, its style sheet, the time it has to show.
OTHER_HEX = "c0207a"
OTHER_COLOUR = (0xC0, 0x20, 0x7A)
OTHER_STYLE = "/run/other.qss"
OTHER_PROGRAM = "/run/later"
OTHER_SECONDS = 20


class Desktop(Context):
    holder = "the desktop"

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
        self.m.agent.sync(BOOT_SECONDS)
        while True:
            lines = self.service_lines()
            if any(WAITS in line for line in lines):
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
        # Waiting, the launcher has said the start is done.
        if st["ActiveState"] != "active" or any(st[k] != before[k] for k in same):
            raise Failure(f"beside the desktop: a tap where Close is changed the service from {before} to {st}")
        lines = self.service_lines()
        waits = [line for line in lines if WAITS in line]
        if len(waits) != 1 or len(lines) > MOST_LINES:
            raise Failure(f"beside the desktop: {len(lines)} lines, {len(waits)} saying it waits, expected "
                          "one such and no more than a handful in all:\n  " + "\n  ".join(lines))
        if percent >= 1:
            raise Failure(f"beside the desktop: the waiting service used {percent:.2f} % of a core")
        say(f"beside the desktop: {took:.0f} s after power-on the desktop is on the screen and the service "
            f"waits; its journal has {len(lines)} lines, one that it waits; {percent:.2f} % of a core "
            f"over {WAIT_SECONDS} s; a tap where Close is does nothing")
        say(f"  {waits[0]}")

        # greetd leaves the session running when it stops: it ends first.
        self.m.sh(f"loginctl terminate-user {USER} && systemctl stop {DESKTOP}")
        ended = time.monotonic()
        self.wait_dashboard("desktop ended", 30)
        took = time.monotonic() - ended
        st = self.wait_state("desktop ended", lambda s: s["ActiveState"] == "active", 10)
        if st["ActiveState"] != "active" or any(st[k] != before[k] for k in same[1:]):
            raise Failure(f"desktop ended: the service was restarted: {before} then {st}")
        self.check_shown("desktop ended", 30)
        say(f"desktop ended: the dashboard on the screen {took:.1f} s later, the same process")

    def session_program(self):
        return self.m.run(f"pgrep -u {USER} -x dashboard")[1].strip()

    def wait_session_program(self, what):
        """Waits for the dashboard that the session started: its pid."""
        deadline = time.monotonic() + 30
        while not (pid := self.session_program()).isdigit():
            if time.monotonic() > deadline:
                raise Failure(f"{what}: {USER} runs no single dashboard ({pid})")
            time.sleep(1)
        return pid

    def wayland_client(self, what, pid):
        """The session's dashboard must run on Qt's Wayland back end: as an
        X client, XWayland stacks it under windows opened later and hands
        them the taps meant for it."""
        plugins = self.m.sh(f"grep -o 'platforms/libq[a-z-]*' /proc/{pid}/maps | sort -u").split()
        if plugins != ["platforms/libqwayland-generic"]:
            raise Failure(f"{what}: the dashboard is not a Wayland client; Qt's back end: {plugins}")

    def watch_exit(self, pid):
        """Starts watching how pid ends (tests/boot/guest/exitstatus.c)."""
        self.m.start_command(f"{EXIT_STATUS} {pid} >{EXIT_LOG} 2>&1")
        deadline = time.monotonic() + 10
        while self.m.run(f"grep -qx attached {EXIT_LOG}")[0] != 0:
            if time.monotonic() > deadline:
                raise Failure(f"exitstatus did not attach to the dashboard in 10 s: {self.m.run(f'cat {EXIT_LOG}')[1]}")
            time.sleep(0.25)

    def close_session_program(self, what, pid, at):
        """Taps Close at screen point at: the session's dashboard must end
        with status 0, and the desktop stay. Returns how long it took."""
        self.watch_exit(pid)
        self.m.tap(*at)
        tapped = time.monotonic()
        while self.m.run(f"kill -0 {pid}")[0] == 0:
            if time.monotonic() - tapped > 10:
                raise Failure(f"{what}: a tap on Close did not end the dashboard within 10 s")
            time.sleep(0.25)
        took = time.monotonic() - tapped
        time.sleep(1)
        ended = self.m.sh(f"cat {EXIT_LOG}").split("\n", 1)[1].strip()
        if ended != "exited with 0":
            raise Failure(f"{what}: a tap on Close ended the dashboard so: {ended}")
        if self.m.run(f"pgrep -u {USER} -x labwc")[0] != 0:
            raise Failure(f"{what}: after Close the desktop's labwc is gone")
        return took

    def check_autostart(self, png):
        """The service off, the user's one command, a reboot: the dashboard
        covers the session's 1280 x 400 screen; a tap on Close ends it with
        status 0 and leaves the desktop."""
        self.m.sh(f"systemctl disable --now {UNIT}")
        said = self.m.sh(f"runuser -l {USER} -c 'dashboard --autostart'").strip()
        say(f"autostart: {USER} ran 'dashboard --autostart': {said}")
        self.reboot()
        pic = self.wait_dashboard("autostart: after login", BOOT_SECONDS)
        took = self.m.since_power_on()
        self.m.agent.sync(60)
        pid = self.wait_session_program("autostart")
        self.wayland_client("autostart", pid)
        self.check_shown("autostart", 30)
        picture.write_png(pic, png)
        say(f"autostart: after a reboot the dashboard, a Wayland client, covers the session's screen, "
            f"{took:.0f} s after power-on; picture in {png}")
        blanking = idle.Idle(self)
        marks = blanking.check_held("autostart, blanking", pid)
        tapped = time.monotonic()
        took = self.close_session_program("autostart", pid, self.on_screen(CLOSE))
        self.wait_desktop("autostart: after Close", 10)
        say(f"autostart: a tap on Close ended it with status 0 in {took:.1f} s; the desktop stays")
        blanking.check_released("autostart, blanking", marks, tapped + took)
        blanking.check_allowed("blanking allowed")


def window_on(pic):
    """The bounding box (x, y, width, height) of the rows and columns that
    hold much of the form's own background colour (the pointer is too
    small to count); None when there are none."""
    form = [[max(abs(a - b) for a, b in zip(pic.pixel(x, y), FORM_COLOUR)) <= 2 for x in range(pic.width)]
            for y in range(pic.height)]
    rows = [y for y in range(pic.height) if sum(form[y]) > 100]
    cols = [x for x in range(pic.width) if sum(form[y][x] for y in range(pic.height)) > 100]
    if not rows or not cols:
        return None
    return cols[0], rows[0], cols[-1] - cols[0] + 1, rows[-1] - rows[0] + 1


class WindowAt(picture.Fit):
    """The form as a window at its own size, its corner at (x, y)."""

    def __init__(self, width, height, x, y):
        super().__init__(picture.WIDTH, picture.HEIGHT)
        self.width, self.height = width, height
        self.corner = (x, y)


def other_colour(pic, box):
    """How many pixels in box are the other window's colour."""
    x0, y0, w, h = box
    return sum(max(abs(a - b) for a, b in zip(pic.pixel(x, y), OTHER_COLOUR)) <= 8
               for y in range(y0, y0 + h, 4) for x in range(x0, x0 + w, 4))


def check_on_top(machine_files, work, expected, failed):
    """On a larger screen the autostarted dashboard is a frameless
    1280 x 400 window, and one opened later stays below it."""
    t = Desktop(Machine(*machine_files, work, ON_TOP_SCREEN, append=BOOT_DESKTOP), work, expected)
    try:
        t.fit = picture.Fit(*ON_TOP_SCREEN)
        what = f"on top, {ON_TOP_SCREEN[0]} x {ON_TOP_SCREEN[1]}"
        deadline = time.monotonic() + BOOT_SECONDS
        while True:
            pic = t.picture()
            box = window_on(pic)
            if box and box[2:] == (picture.WIDTH, picture.HEIGHT):
                fit = WindowAt(pic.width, pic.height, box[0], box[1])
                # The desktop picture around it need not be one colour.
                if not picture.form_problems(pic, fit):
                    break
            if time.monotonic() > deadline:
                raise Failure(f"{what}: no frameless {picture.WIDTH} x {picture.HEIGHT} dashboard on the "
                              f"desktop within {BOOT_SECONDS} s (what is not the desktop: {box})")
            time.sleep(2)
        picture.write_png(pic, os.path.join(work, f"desktop-{ON_TOP_SCREEN[0]}x{ON_TOP_SCREEN[1]}.png"))
        t.m.agent.sync(60)
        pid = t.wait_session_program(what)
        t.wayland_client(what, pid)
        say(f"{what}: the dashboard is a frameless {picture.WIDTH} x {picture.HEIGHT} window at "
            f"{box[0]},{box[1]}, {t.m.since_power_on():.0f} s after power-on")

        # Another program opened later, where the desktop put the first:
        # the dashboard's own under another name (the rule is for the
        # dashboard's alone) and in another colour, to tell them apart, and
        # an X client, which XWayland stacks by its own order.
        env = t.m.sh(f"tr '\\0' '\\n' </proc/{pid}/environ | "
                     "grep -E '^(DISPLAY|XAUTHORITY|WAYLAND_DISPLAY|XDG_RUNTIME_DIR)='").split()
        t.m.sh(f"printf 'QMainWindow {{ background: #{OTHER_HEX} }}\\n' >{OTHER_STYLE}; chmod 644 {OTHER_STYLE}; "
               f"ln -sf /usr/bin/dashboard {OTHER_PROGRAM}")
        t.m.start_command(f"runuser -u {USER} -- env {' '.join(env)} QT_QPA_PLATFORM=xcb "
                          f"{OTHER_PROGRAM} -stylesheet {OTHER_STYLE}")
        time.sleep(OTHER_SECONDS)
        other = t.m.run(f"pgrep -u {USER} -f '^{OTHER_PROGRAM} '")[1].strip()
        if not other.isdigit():
            raise Failure(f"{what}: the other program did not start in the session ({other})")
        pic = t.picture()
        problems = picture.form_problems(pic, fit)
        if problems or other_colour(pic, box):
            raise Failure(f"{what}: a window opened later covers the dashboard: "
                          f"{other_colour(pic, box)} pixels of its colour; {'; '.join(problems)}")
        took = t.close_session_program(what, pid, tuple(int(c) for c in fit.to_screen(*CLOSE)))
        # The later window was there all along, under it.
        time.sleep(2)
        seen = other_colour(t.picture(), box)
        if seen < 100:
            raise Failure(f"{what}: after Close the window opened later is not on the screen "
                          f"({seen} pixels of its colour)")
        t.m.sh(f"kill {other}")
        say(f"{what}: a window opened later stayed below it, and showed once a tap on Close had ended "
            f"it with status 0 in {took:.1f} s")
    except Failure as e:
        say(f"FAIL: {e}")
        failed.append(str(e))
    finally:
        t.m.power_off()


def check_desktop(machine_files, work, expected, png, failed):
    """With BOOT_CHECKS=toolkit only the autostarted dashboard, a Wayland
    client that holds off blanking: the service beside the desktop is the
    launcher's, the same on any Qt. The window kept on top, labwc's rule
    for the program's name, costs a boot of its own and is left out too."""
    everything = checks() == "all"
    machine = Machine(*machine_files, work, append=BOOT_DESKTOP)
    try:
        t = Desktop(machine, work, expected)
        steps = ((t.check_beside,), (t.check_autostart, png)) if everything else ((t.check_autostart, png),)
        for step, *args in steps:
            try:
                step(*args)
            except Failure as e:
                say(f"FAIL: {e}")
                failed.append(str(e))
                try:
                    print(t.m.run(f"journalctl -b --no-pager -n 40 -u {UNIT} -u {DESKTOP} -u 'session-*'", 30)[1])
                except Failure:
                    pass
    finally:
        machine.power_off()
    if everything:
        check_on_top(machine_files, work, expected, failed)
