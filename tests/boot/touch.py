"""Taps and keys: Close through the tablet and the touchscreen ends the
service for good, Start starts the lamp again, and input devices plugged
in after the dashboard started are taken in."""

import os
import re
import time

from context import CLOSE, RESTART_SEC, START, UNIT, Failure, say

# Start starts the lamp again, and on this machine it says once more that it cannot.
LAMP = "dashboard: cannot blink header pin 40:"
TOUCHPANEL = "boot-touchpanel.service"
PANEL_NAME = "Boot test 5-point touchscreen"
KEYBOARD_NAME = "QEMU QEMU USB Keyboard"


def missed(t, what, error, pid):
    """A tap that did nothing: what the program had open, the panel's
    last words and the screen, for the failure."""
    inputs = t.m.run(f"ls -l /proc/{pid}/fd | grep -o '/dev/input/.*'")[1].split()
    panel = t.m.run(f"journalctl -b -u {TOUCHPANEL} -n 3 -o cat")[1].strip().replace("\n", "; ")
    shot = t.m.screendump(os.path.join(t.work, re.sub(r"[^\w.]+", "-", what) + "-after-tap.png"), "png")
    return Failure(f"{error}\n  the program has these input devices open: {inputs or 'none'}; "
                   f"the touchscreen's last lines: {panel or 'none'}; the screen then: {shot}")


def close_ends_it(t, what, tap=None, before_tap=None, restart=True, stays_down=True):
    """A tap on Close ends the service with status 0, and it stays down.
    (Re)starts the service unless told not to, taps through the tablet
    unless another tap is given; before_tap runs once the dashboard is on
    the screen. Whether systemd starts it again after status 0 is the
    unit's, the same on every screen: stays_down=False leaves that to the
    main boot's checks."""
    tap = tap or t.m.tap
    if restart:
        t.m.sh(f"systemctl restart {UNIT}")
        t.check_shown(f"{what}: after start", 90)
    if before_tap:
        before_tap()
    before = t.state()
    tap(*t.on_screen(CLOSE))
    tapped = time.monotonic()
    try:
        st = t.wait_state(f"{what}: a tap on Close", lambda s: s["ActiveState"] in ("inactive", "failed"), 10)
    except Failure as e:
        raise missed(t, what, e, before["MainPID"])
    took = time.monotonic() - tapped
    if (st["Result"], st["ExecMainCode"], st["ExecMainStatus"]) != ("success", "1", "0"):
        raise Failure(f"{what}: a tap on Close ended it with {st}")
    if not stays_down:
        say(f"{what}: a tap on Close ended it with status 0 in {took:.1f} s")
        return
    time.sleep(RESTART_SEC + 3)
    st = t.state()
    if st["ActiveState"] != "inactive" or st["NRestarts"] != before["NRestarts"]:
        raise Failure(f"{what}: after Close the service came back: {st}")
    say(f"{what}: a tap on Close ended it with status 0 in {took:.1f} s; "
        f"still down {RESTART_SEC + 3} s later")


def lamp_lines(t):
    """How often the running program has said its lamp cannot blink."""
    invocation = t.m.sh(f"systemctl show -p InvocationID --value {UNIT}").strip()
    journal = t.m.sh(f"journalctl -b -o cat _SYSTEMD_INVOCATION_ID={invocation}")
    return sum(line.startswith(LAMP) for line in journal.splitlines())


def start_starts_the_lamp(t, what, tap, restart=True):
    """A tap on Start starts the lamp again (one more line saying it
    cannot) and the program stays, the same process. (Re)starts the
    service first unless told not to."""
    if restart:
        t.m.sh(f"systemctl restart {UNIT}")
        t.check_shown(f"{what}: after start", 90)
    before = t.state()
    lamps = lamp_lines(t)
    tap(*t.on_screen(START))
    deadline = time.monotonic() + 10
    while lamp_lines(t) != lamps + 1:
        if time.monotonic() > deadline:
            raise missed(t, what, Failure(
                f"{what}: a tap on Start did not start the lamp again within 10 s "
                f"({lamp_lines(t) - lamps} more lamp lines, expected 1)"), before["MainPID"])
        time.sleep(0.5)
    time.sleep(3)
    st = t.state()
    if (st["ActiveState"], st["MainPID"], st["NRestarts"]) != ("active", before["MainPID"], before["NRestarts"]):
        raise Failure(f"{what}: after a tap on Start the service is {st}, was {before}{t.recent_journal()}")
    say(f"{what}: a tap on Start started the lamp again; still running 3 s later, same process")


def wait_opened(t, name, what):
    """Waits for the input device called name (its kernel name starts so)
    and for the running program to open it: input sent before that would
    be lost, not missed. The program's part is bound: it opens the device
    once udev has announced it (its entry in udev's database), within 10 s.
    Until then the emulated machine's kernel and udev take what they take
    (seen up to some 10 s with another boot test on the same two cores)."""
    pid = t.state()["MainPID"]
    plugged = time.monotonic()
    deadline = plugged + 60
    node = number = ""
    announced = None
    while True:
        now = time.monotonic()
        if not node:
            found = t.m.sh("for e in /sys/class/input/event*; do "
                           f"grep -qs '^{name}' $e/device/name && echo /dev/input/${{e##*/}} $(cat $e/dev); done; true").split()
            if found:
                node, number = found[0], found[1]
        if node and announced is None and t.m.run(f"test -e /run/udev/data/c{number}")[0] == 0:
            announced = now
        if node and t.m.run(f"ls -l /proc/{pid}/fd | grep -q ' {node}$'")[0] == 0:
            break
        if now > deadline or (announced is not None and now > announced + 10):
            late = (f"within 10 s of udev announcing it ({announced - plugged:.1f} s after its plugging in)"
                    if announced is not None else f"nor did udev announce it, within 60 s of its plugging in")
            raise missed(t, what, Failure(
                f"the program did not open {node or 'an input device named ' + name} {late}"), pid)
        time.sleep(0.25)
    opened = time.monotonic()
    after = (f"{opened - announced:.1f} s after udev announced it" if announced is not None
             else "before its entry in udev's database was seen")
    say(f"{what}: {node} opened {opened - plugged:.1f} s after its plugging in, {after}")


def late_touchscreen(t):
    """The touchscreen plugged in after the dashboard started: the program
    opens it, and a tap on Close through it still ends the program."""
    def plug_in():
        t.m.sh(f"systemctl start {TOUCHPANEL}")
        wait_opened(t, PANEL_NAME, "touchscreen plugged in late")

    t.m.sh(f"systemctl stop {TOUCHPANEL}")
    try:
        close_ends_it(t, "eglfs, touchscreen plugged in late", t.m.touch, plug_in)
    finally:
        t.m.sh(f"systemctl start {TOUCHPANEL}")


def late_keyboard(t):
    """A USB keyboard plugged in after the dashboard started: Tab walks
    the form from its first widget, Space presses the button there, until
    Close ends the program (Start on the way only starts the lamp)."""
    t.m.sh(f"systemctl restart {UNIT}")
    t.check_shown("keyboard plugged in late: after start", 90)
    t.m.plug_keyboard()
    try:
        wait_opened(t, KEYBOARD_NAME, "keyboard plugged in late")
        plugged = time.monotonic()
        for tabs in range(1, 9):
            t.m.press("tab")
            t.m.press("spc")
            time.sleep(1)
            st = t.state()
            if st["ActiveState"] != "active":
                break
        else:
            raise Failure(f"keyboard plugged in late: 8 times Tab and Space, and the service is {st}")
        if (st["Result"], st["ExecMainCode"], st["ExecMainStatus"]) != ("success", "1", "0"):
            raise Failure(f"keyboard plugged in late: Space on Close ended it with {st}")
        say(f"keyboard plugged in late: opened by the program; Tab {tabs} times and Space on Close "
            f"ended it with status 0, {time.monotonic() - plugged:.1f} s after it was opened")
    finally:
        t.m.unplug_keyboard()
