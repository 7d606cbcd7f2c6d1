"""The emulated arm64 machine of the boot test: QEMU's virt board with a
virtio-gpu screen (1280 x 400 unless asked otherwise), a virtio tablet and keyboard, the root disk,
QMP for the screen and the tablet, and the QEMU guest agent for commands
inside, the guest's multitouch touchscreen among them."""

import base64
import json
import os
import random
import socket
import subprocess
import time

ABS_MAX = 0x7FFF
# Where the guest's touchscreen takes its commands (tests/boot/guest/touchpanel.c).
TOUCHPANEL = "/run/touchpanel"


class Failure(Exception):
    pass


class _Channel:
    """Newline-delimited JSON over a Unix socket."""

    def __init__(self, path, deadline):
        while True:
            try:
                self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                self.sock.connect(path)
                break
            except OSError:
                if time.monotonic() > deadline:
                    raise Failure(f"QEMU never opened {path}")
                time.sleep(0.1)
        self.buf = b""

    def send(self, obj):
        self.sock.sendall(json.dumps(obj).encode() + b"\n")

    def receive(self, timeout):
        self.sock.settimeout(timeout)
        while b"\n" not in self.buf:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise Failure("QEMU closed its socket")
            self.buf += chunk
        line, self.buf = self.buf.split(b"\n", 1)
        return json.loads(line) if line.strip() else None


class Qmp(_Channel):
    def __init__(self, path, deadline):
        super().__init__(path, deadline)
        self.receive(30)  # greeting
        self.call("qmp_capabilities")

    def call(self, name, **args):
        self.send({"execute": name, "arguments": args})
        while True:
            reply = self.receive(60)
            if reply is None or "event" in reply:
                continue
            if "error" in reply:
                raise Failure(f"QMP {name}: {reply['error'].get('desc')}")
            return reply["return"]


class Agent(_Channel):
    """The QEMU guest agent. It restarts with the guest, so every
    conversation starts with a sync that skips whatever came before."""

    def sync(self, timeout):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            token = random.randrange(1, 1 << 30)
            try:
                # Until the agent runs nobody reads the port, and a send
                # can block once the socket's buffer is full.
                self.sock.settimeout(3)
                # 0xFF first resets the agent's parser after a cut request.
                self.sock.sendall(b"\xff" + json.dumps(
                    {"execute": "guest-sync-delimited", "arguments": {"id": token}}).encode() + b"\n")
                end = time.monotonic() + 3
                while time.monotonic() < end:
                    self.sock.settimeout(1)
                    self.buf += self.sock.recv(65536)
                    if b"\xff" in self.buf:
                        self.buf = self.buf[self.buf.rindex(b"\xff") + 1:]
                    if b"\n" in self.buf:
                        reply = self.receive(1)
                        if reply and reply.get("return") == token:
                            return
            except (TimeoutError, json.JSONDecodeError, UnicodeDecodeError):
                self.buf = b""
        raise Failure(f"the guest agent did not answer within {timeout} s")

    def call(self, name, **args):
        self.send({"execute": name, "arguments": args})
        reply = self.receive(60)
        if "error" in reply:
            raise Failure(f"guest agent {name}: {reply['error'].get('desc')}")
        return reply["return"]


class Machine:
    def __init__(self, kernel, initrd, disk, work, screen=(1280, 400), append="", vnc=False):
        """vnc: QEMU's display also gets a VNC server on WORK/vnc.sock
        (self.vnc), through which a viewer asks for another screen size."""
        self.made = (kernel, initrd, disk, work, screen, append, vnc)
        self.work = work
        self.width, self.height = screen
        self.console = os.path.join(work, "console.log")
        qmp_path = os.path.join(work, "qmp.sock")
        agent_path = os.path.join(work, "agent.sock")
        self.vnc = os.path.join(work, "vnc.sock") if vnc else None
        for p in (qmp_path, agent_path, self.vnc):
            if p and os.path.exists(p):
                os.unlink(p)
        self.powered_on = time.monotonic()
        self.process = subprocess.Popen([
            "qemu-system-aarch64", "-M", "virt", "-cpu", "cortex-a72", "-smp", "2", "-m", "1024",
            "-kernel", kernel, "-initrd", initrd,
            "-append", f"console=ttyAMA0 loglevel=4 {append}".strip(),
            "-drive", f"if=none,id=root,file={disk},format=raw",
            "-device", "virtio-blk-pci,drive=root",
            "-device", f"virtio-gpu-pci,id=gpu,xres={self.width},yres={self.height}",
            "-device", "virtio-tablet-pci", "-device", "virtio-keyboard-pci",
            # An empty USB bus, for a keyboard plugged in later.
            "-device", "qemu-xhci,id=usb",
            "-device", "virtio-serial-pci",
            "-chardev", f"socket,id=agent,path={agent_path},server=on,wait=off",
            "-device", "virtserialport,chardev=agent,name=org.qemu.guest_agent.0",
            "-qmp", f"unix:{qmp_path},server=on,wait=off",
            "-serial", f"file:{self.console}",
            "-display", "none", "-monitor", "none", "-nic", "none",
        ] + (["-vnc", f"unix:{self.vnc}"] if vnc else []), stdin=subprocess.DEVNULL)
        deadline = time.monotonic() + 30
        self.qmp = Qmp(qmp_path, deadline)
        self.agent = Agent(agent_path, deadline)

    def since_power_on(self):
        return time.monotonic() - self.powered_on

    def screendump(self, path, fmt="ppm"):
        if os.path.exists(path):
            os.unlink(path)
        args = {"filename": path}
        if fmt != "ppm":
            args["format"] = fmt
        self.qmp.call("screendump", **args)
        return path

    def tap(self, x, y):
        """A touch at screen pixel (x, y), through the tablet."""
        def at(px, py):
            return [{"type": "abs", "data": {"axis": "x", "value": px * ABS_MAX // (self.width - 1)}},
                    {"type": "abs", "data": {"axis": "y", "value": py * ABS_MAX // (self.height - 1)}}]
        # The kernel drops an absolute value equal to the device's last one,
        # and a program started since has never heard of that position: a
        # second tap on the same spot would arrive as a bare button at the
        # program's (0, 0). So the finger arrives from a pixel away, as a
        # real one slides in, then presses where it came to rest.
        for pos in (at(x + 1, y + 1), at(x, y)):
            self.qmp.call("input-send-event", events=pos)
            time.sleep(0.1)
        for down in (True, False):
            self.qmp.call("input-send-event", events=at(x, y) + [
                {"type": "btn", "data": {"button": "left", "down": down}}])
            time.sleep(0.1)

    def plug_keyboard(self):
        """Plugs a USB keyboard in, as a user does into a running board."""
        # Bound to the screen's console: keys sent there reach it alone, not
        # the virtio keyboard, which takes the rest.
        self.qmp.call("device_add", driver="usb-kbd", id="late-keyboard", bus="usb.0", display="gpu")

    def unplug_keyboard(self):
        self.qmp.call("device_del", id="late-keyboard")

    def press(self, key):
        """A key (QEMU's name, e.g. "tab") pressed and let go on that keyboard."""
        for down in (True, False):
            self.qmp.call("input-send-event", device="gpu", events=[
                {"type": "key", "data": {"down": down, "key": {"type": "qcode", "data": key}}}])
            time.sleep(0.1)

    def touch(self, x, y):
        """A one-finger tap at (x, y) of the touchscreen, in the panel's own
        pixels: the screen's mode as the kernel reports it, so 400 x 1280 on
        a portrait panel. boot-touchpanel.service must be running."""
        self.sh(f"[ -p {TOUCHPANEL} ] || {{ echo 'no touchscreen: boot-touchpanel.service is not running'; exit 1; }}; "
                f"timeout 5 sh -c 'echo tap {x} {y} >{TOUCHPANEL}'")
        # The finger is down for 100 ms.
        time.sleep(0.2)

    def run(self, command, timeout=60):
        """Runs a shell command in the guest as root: (status, output)."""
        pid = self.agent.call("guest-exec", path="/bin/sh", arg=["-c", command],
                              **{"capture-output": True})["pid"]
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            st = self.agent.call("guest-exec-status", pid=pid)
            if st["exited"]:
                out = base64.b64decode(st.get("out-data", "")).decode(errors="replace")
                err = base64.b64decode(st.get("err-data", "")).decode(errors="replace")
                return st.get("exitcode", -1), out + err
            time.sleep(0.2)
        raise Failure(f"'{command}' did not end within {timeout} s in the guest")

    def sh(self, command, timeout=60):
        status, out = self.run(command, timeout)
        if status != 0:
            raise Failure(f"'{command}' failed in the guest ({status}): {out.strip()}")
        return out

    def start_command(self, command):
        """Starts a command in the guest without waiting for it (a reboot)."""
        self.agent.call("guest-exec", path="/bin/sh", arg=["-c", command])

    def rebooted(self):
        self.powered_on = time.monotonic()

    def power_off(self, timeout=90):
        """Shuts the guest down as a user would, so the next boot finds a
        clean disk; pulls the plug if it does not go in time."""
        try:
            self.start_command("systemctl poweroff")
            self.process.wait(timeout)
        except (Failure, OSError, subprocess.TimeoutExpired):
            pass
        self.stop()

    def power_cycle(self):
        """Shut down, then powered on again: the same machine from cold, with
        the screen it has now."""
        kernel, initrd, disk, work, _, append, vnc = self.made
        self.power_off()
        self.__init__(kernel, initrd, disk, work, (self.width, self.height), append, vnc)

    def pull_power(self):
        """The plug pulled: QEMU killed at once, nothing flushed or shut
        down inside; what the guest had not written is lost, as on a board
        whose supply is cut."""
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()

    def stop(self):
        if self.process.poll() is None:
            try:
                self.qmp.call("quit")
            except (Failure, OSError):
                pass
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
