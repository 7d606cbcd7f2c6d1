#!/usr/bin/env python3
"""The real program under a stand-in for systemd's notification socket, in
its own Xvfb: it says READY=1 once a reading is on the screen and pings
WATCHDOG=1; the pings stop while the process is stopped; the GUI thread
stopped alone through ptrace is named on stderr and its pings stop; one
sensor's thread stopped alone is named, triggers the watchdog and ends the
pings for good; SIGTERM still ends it with 0.

usage: e2e_watchdog.py DASHBOARD"""
import ctypes
import os
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

PTRACE_DETACH, PTRACE_SEIZE, PTRACE_INTERRUPT = 17, 0x4206, 0x4207
WALL = 0x40000000
WATCHDOG_S = 8  # pings every 2 s, the event loop named after 4 s

libc = ctypes.CDLL(None, use_errno=True)
libc.ptrace.argtypes = [ctypes.c_long, ctypes.c_long, ctypes.c_void_p, ctypes.c_void_p]


def fail(why, stderr_path=None):
    print("FAIL:", why, file=sys.stderr)
    if stderr_path and os.path.exists(stderr_path):
        for line in open(stderr_path, errors="replace"):
            print("  stderr:", line.rstrip(), file=sys.stderr)
    sys.exit(1)


class Listener:
    """Every datagram received, with the time it came."""

    def __init__(self, path):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
        self.sock.bind(path)
        self.sock.settimeout(0.2)
        self.notes = []
        self.lock = threading.Lock()
        self.done = False
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        while not self.done:
            try:
                data = self.sock.recv(4096)
            except socket.timeout:
                continue
            with self.lock:
                self.notes.append((time.monotonic(), data.decode()))

    def since(self, t, part):
        with self.lock:
            return [n for n in self.notes if n[0] >= t and part in n[1]]

    def wait_for(self, part, seconds, after=0.0):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            found = self.since(after, part)
            if found:
                return found[0]
            time.sleep(0.05)
        return None


def stop_thread(tid):
    if libc.ptrace(PTRACE_SEIZE, tid, None, None) != 0:
        fail("cannot trace thread %d: %s" % (tid, os.strerror(ctypes.get_errno())))
    libc.ptrace(PTRACE_INTERRUPT, tid, None, None)
    os.waitpid(tid, WALL)


def resume_thread(tid):
    libc.ptrace(PTRACE_DETACH, tid, None, None)


def thread_named(pid, name):
    for tid in os.listdir("/proc/%d/task" % pid):
        with open("/proc/%d/task/%s/comm" % (pid, tid)) as f:
            if f.read().strip() == name:
                return int(tid)
    fail("no thread %s in %d" % (name, pid))


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    binary = sys.argv[1]
    work = tempfile.mkdtemp()
    err = os.path.join(work, "stderr")
    display_r, display_w = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(display_w), "-screen", "0", "1280x400x24", "-nolisten", "tcp"],
                            pass_fds=[display_w], stderr=subprocess.DEVNULL)
    os.close(display_w)
    display = os.read(display_r, 64).decode().strip()
    app = None
    try:
        if not display:
            fail("Xvfb did not start")
        runtime = os.path.join(work, "runtime")
        os.mkdir(runtime, 0o700)
        listener = Listener(os.path.join(work, "notify"))
        env = {k: v for k, v in os.environ.items()
               if k not in ("QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE", "WATCHDOG_PID")}
        env.update(DISPLAY=":" + display, XDG_RUNTIME_DIR=runtime, NOTIFY_SOCKET=os.path.join(work, "notify"),
                   WATCHDOG_USEC=str(WATCHDOG_S * 1000000))
        started = time.monotonic()
        app = subprocess.Popen([binary], env=env, stderr=open(err, "w"))

        ready = listener.wait_for("READY=1", 20)
        if not ready:
            fail("no READY=1 within 20 s", err)
        print("ready %.2f s after start" % (ready[0] - started))
        if not listener.wait_for("WATCHDOG=1", 5, after=ready[0]):
            fail("no WATCHDOG=1 after READY=1", err)

        # A window of 3 s holds a ping of one every 2 s, but none while
        # the whole process is stopped.
        os.kill(app.pid, signal.SIGSTOP)
        stopped = time.monotonic()
        time.sleep(3)
        if listener.since(stopped + 0.1, "WATCHDOG=1"):
            fail("WATCHDOG=1 while the process was stopped", err)
        os.kill(app.pid, signal.SIGCONT)
        if not listener.wait_for("WATCHDOG=1", 5, after=time.monotonic()):
            fail("no WATCHDOG=1 after SIGCONT", err)
        print("no ping while stopped 3 s; pings again after SIGCONT")

        # The GUI thread alone: the sensors' threads run on.
        stop_thread(app.pid)
        gui_stopped = time.monotonic()
        deadline = gui_stopped + WATCHDOG_S / 2 + 3
        while time.monotonic() < deadline and "event loop has not turned" not in open(err).read():
            time.sleep(0.1)
        named = time.monotonic()
        pinged = listener.since(gui_stopped + 0.1, "WATCHDOG=1")
        resume_thread(app.pid)
        if "event loop has not turned" not in open(err).read():
            fail("a stopped GUI thread was not named within %d s" % (deadline - gui_stopped), err)
        if pinged:
            fail("WATCHDOG=1 while the GUI thread was stopped", err)
        print("GUI thread stopped: named after %.1f s, no ping" % (named - gui_stopped))
        if not listener.wait_for("WATCHDOG=1", 5, after=time.monotonic()):
            fail("no WATCHDOG=1 once the GUI thread runs again", err)

        # One sensor's thread: the other sensor and the picture go on.
        sensor = thread_named(app.pid, "SpeedSensor1")
        stop_thread(sensor)
        sensor_stopped = time.monotonic()
        trigger = listener.wait_for("WATCHDOG=trigger", 16, after=sensor_stopped)
        time.sleep(WATCHDOG_S / 2 + 0.5)
        resume_thread(sensor)
        if not trigger:
            fail("no WATCHDOG=trigger within 16 s of a sensor stopped", err)
        if listener.since(trigger[0], "WATCHDOG=1"):
            fail("WATCHDOG=1 after the trigger", err)
        lines = [l for l in open(err) if "sensor 1 has given no reading" in l]
        if len(lines) != 1:
            fail("%d lines naming sensor 1, not 1" % len(lines), err)
        print("sensor 1 stopped: named and triggered after %.1f s, no ping after" % (trigger[0] - sensor_stopped))

        app.send_signal(signal.SIGTERM)
        status = app.wait(10)
        if status != 0:
            fail("status %d after SIGTERM" % status, err)
        app = None
        listener.done = True
        print("SIGTERM: status 0")
        # Nothing else on stderr but the blinker's line, however it went.
        for line in open(err):
            if not any(part in line for part in ("event loop has not turned", "sensor 1 has given no reading",
                                                 "dashboard: cannot blink header pin 40: ")):
                fail("unexpected stderr: " + line.rstrip(), err)
        return 0
    finally:
        if app:
            app.kill()
            app.wait()
        xvfb.terminate()
        xvfb.wait()
        subprocess.run(["rm", "-rf", work])


if __name__ == "__main__":
    sys.exit(main())
