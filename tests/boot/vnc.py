"""Just enough of a VNC (RFB 3.8) client to tell QEMU that the viewer's
screen has another size, as a viewer's window resize does: QEMU passes it
to the guest's virtio GPU as its display's new mode, and 0 x 0 as no
display at all."""

import socket
import struct
import time

EXTENDED_DESKTOP_SIZE = -308
SET_DESKTOP_SIZE = 251


class VncError(Exception):
    pass


def _read(sock, n):
    data = b""
    while len(data) < n:
        chunk = sock.recv(n - len(data))
        if not chunk:
            raise VncError("QEMU's VNC server closed the connection")
        data += chunk
    return data


def _connect(path, deadline):
    while True:
        try:
            sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            sock.connect(path)
            return sock
        except OSError:
            sock.close()
            if time.monotonic() > deadline:
                raise VncError(f"QEMU never opened its VNC socket {path}")
            time.sleep(0.1)


def set_desktop_size(path, width, height, timeout=10):
    """Asks the VNC server on Unix socket path for a width x height screen."""
    sock = _connect(path, time.monotonic() + timeout)
    try:
        sock.settimeout(timeout)
        if not _read(sock, 12).startswith(b"RFB 003."):
            raise VncError("not a VNC server")
        sock.sendall(b"RFB 003.008\n")
        types = _read(sock, _read(sock, 1)[0])
        if 1 not in types:
            raise VncError(f"the VNC server wants authentication ({list(types)}), not none")
        sock.sendall(b"\x01")
        if struct.unpack(">I", _read(sock, 4))[0] != 0:
            raise VncError("the VNC server refused the connection")
        sock.sendall(b"\x01")  # shared
        name_length = struct.unpack(">20xI", _read(sock, 24))[0]
        _read(sock, name_length)
        # Raw, and the extended desktop size, which makes the server answer.
        sock.sendall(struct.pack(">BxHii", 2, 2, 0, EXTENDED_DESKTOP_SIZE))
        screen = struct.pack(">IHHHHI", 0, 0, 0, width, height, 0)
        sock.sendall(struct.pack(">BxHHBx", SET_DESKTOP_SIZE, width, height, 1) + screen)
        # The answer: a framebuffer update whose extended desktop size
        # rectangle says whether the request went on to the guest.
        while True:
            kind = _read(sock, 1)[0]
            if kind != 0:
                raise VncError(f"unexpected VNC message {kind} before the answer")
            for _ in range(struct.unpack(">xH", _read(sock, 3))[0]):
                x, y, w, h, encoding = struct.unpack(">HHHHi", _read(sock, 12))
                if encoding != EXTENDED_DESKTOP_SIZE:
                    raise VncError(f"unexpected VNC rectangle with encoding {encoding}")
                screens = _read(sock, 4)[0]
                _read(sock, 16 * screens)
                # y carries the result: 4 is "forwarded", as QEMU has no
                # screen of its own to resize.
                if x == 1 and y not in (0, 4):
                    raise VncError(f"the VNC server did not take {width} x {height} (error {y})")
                if x == 1:
                    return
    finally:
        sock.close()
