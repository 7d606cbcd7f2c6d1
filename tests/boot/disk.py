"""The boot disk seen from the host while no machine runs: a sparse copy of
it, and small changes to its ext4 through debugfs (no loop device, no
mount)."""

import subprocess

from machine import Failure


def copy(disk, to):
    """A copy that keeps the image's holes: some 1.5 GB of its 4 GiB."""
    subprocess.run(["cp", "--sparse=always", disk, to], check=True)


def debugfs(disk, commands):
    """Runs debugfs commands, one a line, on the image, for writing."""
    run = subprocess.run(["debugfs", "-w", "-f", "-", disk], input=commands, text=True,
                         capture_output=True)
    # debugfs says its version on stderr and ends with 0 even when a
    # command fails; anything else there is a failed command.
    errors = [line for line in run.stderr.splitlines() if line.strip() and not line.startswith("debugfs ")]
    if run.returncode != 0 or errors:
        raise Failure(f"debugfs on {disk}: {'; '.join(errors) or run.returncode}")


def put_file(disk, host_file, path):
    """path on the disk becomes host_file's contents (root's, 0644)."""
    debugfs(disk, f"rm {path}\nwrite {host_file} {path}\nsif {path} mode 0100644\nsif {path} uid 0\nsif {path} gid 0\n")


def remove_empty_dir(disk, path):
    """path gone from the disk; already gone is fine."""
    try:
        debugfs(disk, f"rmdir {path}\n")
    except Failure as e:
        if "File not found" not in str(e):
            raise
