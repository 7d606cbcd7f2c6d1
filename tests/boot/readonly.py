"""The card read-only, as kiosks and vehicles run it so that a cut power
cannot harm it: the dashboard must show on a read-only root where it has
never run (its cache folder missing, as on an image made before the
package made it) and where it has (its caches on the card), and under an
overlay root (a tmpfs over the card, as Raspberry Pi OS's overlay file
system), which must write nothing to the card.

Each is a machine of its own, after the main boot's, on its disk: the
kernel's command line says ro (tests/boot/init mounts the card so) and
/etc/fstab keeps it so; boot=overlay puts the tmpfs over it."""

import os
import tempfile
import time

import disk
from context import UNIT, Context, Failure, say
from machine import Machine

RAM_LINE = "caches are kept in RAM"
FSTAB = "/dev/vda / ext4 {},noatime 0 1\n"


def set_fstab(image, mode):
    with tempfile.NamedTemporaryFile("w", suffix=".fstab") as f:
        f.write(FSTAB.format(mode))
        f.flush()
        disk.put_file(image, f.name, "/etc/fstab")


def shows(machine_files, image, work, expected, what, append, in_ram):
    """Boots image with append; the dashboard must show, the root be as
    asked, and the caches be said to be in RAM exactly when in_ram."""
    took = time.monotonic()
    t = Context(Machine(*machine_files[:2], image, work, append=append), work, expected)
    try:
        t.boot(what)
        fstype, options = t.m.sh("findmnt -no FSTYPE,OPTIONS /").split()
        status = t.m.sh(f"systemctl show -P StatusText {UNIT}").strip()
        lines = t.m.sh(f"journalctl -b -o cat _SYSTEMD_UNIT={UNIT}").splitlines()
        ram = [line for line in lines if RAM_LINE in line]
        wanted = "overlay" if "boot=overlay" in append else "ext4"
        if fstype != wanted or (wanted == "ext4") != options.startswith("ro,"):
            raise Failure(f"{what}: the root is {fstype} {options}")
        if not status.startswith("Showing readings"):
            raise Failure(f"{what}: the service's status is '{status}'")
        if len(ram) != (1 if in_ram else 0):
            raise Failure(f"{what}: {len(ram)} lines that the caches are in RAM, expected "
                          f"{1 if in_ram else 0}; the service's journal:\n  " + "\n  ".join(lines))
        caches = t.m.sh("ls /run/dashboard/cache /var/cache/dashboard 2>&1; true").split()
        say(f"{what}: the dashboard on the screen {t.first_picture:.1f} s after power-on; / is {fstype} "
            f"{options.split(',')[0]}; caches: {' '.join(caches)}")
        for line in ram:
            say(f"  {line}")
    except Failure:
        print(t.m.run(f"journalctl -b --no-pager -n 15 -u {UNIT}", 30)[1])
        raise
    finally:
        t.m.power_off()
    say(f"{what}: took {time.monotonic() - took:.0f} s")


def check_readonly(machine_files, fresh, work, expected, failed):
    """fresh: a copy of the disk before its first boot (deleted after);
    machine_files[2], the disk the main boot ran on."""
    image = machine_files[2]
    work = os.path.join(work, "readonly")
    os.makedirs(work, exist_ok=True)

    def check(step, *args):
        try:
            step(*args)
        except Failure as e:
            say(f"FAIL: {e}")
            failed.append(str(e))

    def never_run():
        # The folder that the package makes, gone: an image from before.
        disk.remove_empty_dir(fresh, "/var/cache/dashboard")
        set_fstab(fresh, "ro")
        shows(machine_files, fresh, work, expected, "read-only root, the dashboard never run", "ro", True)

    def has_run():
        set_fstab(image, "ro")
        try:
            shows(machine_files, image, work, expected, "read-only root, the dashboard run before", "ro", True)
        finally:
            set_fstab(image, "rw")

    def overlay():
        before = os.stat(image)
        shows(machine_files, image, work, expected, "overlay root", "boot=overlay", False)
        after = os.stat(image)
        if (after.st_mtime_ns, after.st_size) != (before.st_mtime_ns, before.st_size):
            raise Failure(f"overlay root: the disk image was written to (modified {before.st_mtime_ns} "
                          f"then {after.st_mtime_ns})")
        say("overlay root: nothing written to the disk image (its modification time and size unchanged)")

    try:
        check(never_run)
    finally:
        os.unlink(fresh)
    check(has_run)
    check(overlay)
